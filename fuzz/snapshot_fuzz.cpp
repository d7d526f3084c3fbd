// Snapshot files from anywhere: reading one must never crash or read out
// of bounds, and a machine restored from one that passes must run.
//
// With TESSALY_FUZZ_WRITE_SEED=PATH the target writes a real snapshot of
// the busy ROM to PATH and exits, to seed the corpus.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "busy_game.hpp"
#include "gba/gba_bus.hpp"
#include "gba/gba_ppu.hpp"
#include "persist/replace_file.hpp"
#include "persist/snapshot.hpp"
#include "runtime/clock.hpp"
#include "runtime/machine_step.hpp"
#include "runtime/minimal_bios.hpp"

namespace {

struct Machine {
  std::vector<std::uint8_t> rom{busy_game.begin(), busy_game.end()};
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  gba::GbaPpu ppu;
  velmora::SnapshotContext context;
  std::uint64_t steps = 0, frames = 0;
  std::vector<std::uint8_t> pristine; // every input starts from this machine

  Machine() {
    bus->set_bios(&velmora::minimal_bios_image());
    bus->set_rom(rom.data(), rom.size());
    bus->backup.configure_flash(0x10000);
    velmora::runtime_attach(bus.get(), &ppu);
    armv4t::g_cpu = armv4t::CpuState{}; // from the BIOS's reset vector, as the machine starts
    armv4t::g_cpu.cpsr = armv4t::kModeSupervisor | armv4t::CPSR_I_BIT | armv4t::CPSR_F_BIT;
    context.bus = bus.get();
    context.ppu = &ppu;
    context.steps = &steps;
    context.cycles = &velmora::g_runtime_clock.cycles_elapsed;
    context.frames = &frames;
    std::string error;
    velmora::write_snapshot(context, &pristine, error);
  }
};

Machine& machine() {
  static Machine m;
  return m;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Machine& m = machine();
  if (const char* seed = std::getenv("TESSALY_FUZZ_WRITE_SEED")) {
    velmora::machine_run(200'000);
    std::string error;
    if (!velmora::save_snapshot_file(seed, m.context, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Machine& m = machine();
  std::string error;
  velmora::read_snapshot(m.pristine.data(), m.pristine.size(), m.context, error);
  if (velmora::read_snapshot(data, size, m.context, error)) {
    velmora::machine_run(2'000); // whatever was restored must run
  }
  return 0;
}
