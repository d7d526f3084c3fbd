// The native fast paths against the guest routines, on the fixture game's
// situation 19: each routine from its first instruction to its return,
// run by the interpreter (guest) and natively, from the same machine
// state each time (the guest runs as the machine runs guest code: as many
// instructions at once as the routine takes). Host time per call is the
// benchmark's time; the guest cycles the call cost the machine are the
// counter "guest_cycles"; "returned" is 1 when the last call ended at the
// routine's return.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_machine.hpp"
#include "fixture_game.hpp"
#include "game/native_fast_paths.hpp"

namespace {

using velmora::bench::BenchMachine;

// The machine stopped at a routine's first instruction, kept to start
// every call from.
struct RoutineEntry {
  BenchMachine m{fixture_game};
  velmora::NativeFastPaths paths{velmora::kFixtureTileDecoderDigest};
  armv4t::CpuState cpu{};
  std::vector<std::uint8_t> ewram, iwram, vram;
  std::uint64_t steps = 0;

  explicit RoutineEntry(std::uint32_t address) {
    m.frames_ahead(10);
    m.bus->io.set_host_keys(0x3FF & ~0x002); // B: to situation 19
    m.frames_ahead(1);
    m.bus->io.set_host_keys(0x3FF);
    m.frames_ahead(2);
    while (armv4t::g_cpu.R[15] != address) {
      velmora::machine_step();
    }
    cpu = armv4t::g_cpu;
    ewram.assign(m.bus->ewram(), m.bus->ewram() + 0x40000);
    iwram.assign(m.bus->iwram(), m.bus->iwram() + 0x8000);
    const gba::GbaBus& video = *m.bus;
    vram.assign(video.vram(), video.vram() + 0x18000);
    // The routine's length in instructions, for the guest runs.
    while (armv4t::g_cpu.R[15] != (cpu.R[14] & ~1u)) {
      velmora::machine_step();
      ++steps;
    }
    restore();
    paths.set_switches({true, true, true});
  }
  void restore() {
    std::memcpy(m.bus->ewram(), ewram.data(), ewram.size());
    std::memcpy(m.bus->iwram(), iwram.data(), iwram.size());
    std::memcpy(m.bus->vram(), vram.data(), vram.size());
    armv4t::g_cpu = cpu;
  }
};

void run_calls(benchmark::State& state, std::uint32_t address, bool native) {
  RoutineEntry entry(address);
  std::uint64_t cycles = 0, calls = 0;
  entry.restore();
  for (auto _ : state) {
    // The routines read nothing they write before writing it, so each call
    // starts from the entry registers alone.
    armv4t::g_cpu = entry.cpu;
    const std::uint64_t start = velmora::g_runtime_clock.cycles_elapsed;
    if (native) {
      // (An offer that hands the step to the host first runs nothing.)
      while (armv4t::g_cpu.R[15] == address && entry.paths.offer(address)) {
      }
    } else {
      for (std::uint64_t left = entry.steps; left > 0;) {
        left -= velmora::machine_run(left);
      }
    }
    cycles += velmora::g_runtime_clock.cycles_elapsed - start;
    ++calls;
  }
  const velmora::FastPathCounters& c = entry.paths.counters();
  state.counters["guest_cycles"] = static_cast<double>(cycles) / static_cast<double>(calls);
  state.counters["returned"] = armv4t::g_cpu.R[15] == (entry.cpu.R[14] & ~1u) ? 1 : 0;
  state.counters["fallbacks"] = static_cast<double>(c.path_fallback + c.graphics_fallback + c.ai_fallback);
}

void BM_PathSearchGuest(benchmark::State& state) { run_calls(state, velmora::kGuestPathSearch, false); }
void BM_PathSearchNative(benchmark::State& state) { run_calls(state, velmora::kGuestPathSearch, true); }
void BM_TileDecoderGuest(benchmark::State& state) { run_calls(state, velmora::kGuestTileDecoder, false); }
void BM_TileDecoderNative(benchmark::State& state) { run_calls(state, velmora::kGuestTileDecoder, true); }
void BM_AiLookupGuest(benchmark::State& state) { run_calls(state, velmora::kGuestAiLookup, false); }
void BM_AiLookupNative(benchmark::State& state) { run_calls(state, velmora::kGuestAiLookup, true); }
BENCHMARK(BM_PathSearchGuest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathSearchNative)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TileDecoderGuest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TileDecoderNative)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AiLookupGuest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AiLookupNative)->Unit(benchmark::kMicrosecond);

} // namespace
