// Guest instructions per second on the machine's bus: the run loop the
// machine uses (machine_run), one interpret_one call per instruction, and
// the reference interpreter's bare step.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "armv4t/execute.hpp"
#include "gba/gba_bus.hpp"
#include "instruction_mix.hpp"
#include "runtime/clock.hpp"
#include "runtime/interpret.hpp"
#include "runtime/machine_step.hpp"

namespace {

// Builds a fresh cartridge machine for each benchmark and times three ways of running the same
// instruction mix on it. The constructor attaches the bus and sets the global CPU state;
// machine_run and interpret_one then run without being passed either. The bare step is instead
// handed a CPU state and the bus. No picture unit is attached.
struct Machine {
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::vector<std::uint8_t> rom{instruction_mix.begin(), instruction_mix.end()};

  Machine() {
    // Resizing comes before set_rom because it can move the vector's storage, and the bus is given
    // the raw pointer.
    rom.resize(4096);
    bus->set_rom(rom.data(), rom.size());
    velmora::runtime_attach(bus.get(), nullptr);
    armv4t::g_cpu = armv4t::CpuState{};
    armv4t::g_cpu.cpsr = armv4t::kModeSystem;
    armv4t::g_cpu.R[13] = 0x03007F00;
    armv4t::g_cpu.R[15] = 0x08000000;
  }
  ~Machine() { gba::set_active(nullptr); }
};

void BM_MachineRun(benchmark::State& state) {
  Machine m;
  constexpr std::uint64_t kBatch = 4096;
  std::uint64_t steps = 0;
  for (auto _ : state) {
    // The returned step count, not kBatch times the iterations, feeds the rate and the cycle
    // average.
    steps += velmora::machine_run(kBatch);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(steps));
  state.counters["guest_cycles_per_insn"] =
      static_cast<double>(velmora::g_runtime_clock.cycles_elapsed) / static_cast<double>(steps);
}
BENCHMARK(BM_MachineRun);

void BM_InterpretOne(benchmark::State& state) {
  Machine m;
  for (auto _ : state) {
    velmora::interpret_one();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["guest_cycles_per_insn"] =
      static_cast<double>(velmora::g_runtime_clock.cycles_elapsed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_InterpretOne);

void BM_InterpreterStep(benchmark::State& state) {
  Machine m;
  // The step is given this copy and a local cycle count, so no cycles-per-instruction counter is
  // reported here.
  armv4t::CpuState s = armv4t::g_cpu;
  std::uint32_t cycles = 0;
  for (auto _ : state) {
    armv4t::step(s, *m.bus, &cycles);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InterpreterStep);

} // namespace
