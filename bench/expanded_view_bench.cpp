// The expanded view's cost on the fixture game: one guest frame with the
// view off and on while the camera scrolls, so the difference is the
// view's work per frame (snapshot, margin tile map, margins, composition).
// With layering, the separation camera smoothing needs; with a walking unit,
// also the unit lifted out of the frame. A whole frame must stay under 4 ms
// for 4x fast-forward.

#include <benchmark/benchmark.h>

#include "bench_machine.hpp"
#include "fixture_game.hpp"
#include "game/tessaly_view.hpp"

namespace {

void run_frames(velmora::bench::BenchMachine& m, benchmark::State& state, bool view_on, bool layering = false,
                bool unit_walks = false) {
  velmora::TessalyView view(velmora::GuestMemory{m.bus->iwram(), m.bus->ewram(), m.rom.data(),
                                                 static_cast<std::uint32_t>(m.rom.size())});
  view.set_enabled(view_on);
  view.set_layering(layering);
  m.ppu.set_observer(&view);
  m.frames_ahead(20); // start-up
  int frame = 0;
  for (auto _ : state) {
    // Across the map and back: new tiles come into the margins.
    std::uint16_t keys = (frame / 120) % 2 == 0 ? 0x090 : 0x060; // right+down, left+up
    keys |= unit_walks ? 0x001 : 0;                              // A: unit 1 walks
    m.bus->io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
    m.frames_ahead(1);
    ++frame;
  }
  m.ppu.set_observer(nullptr);
  state.counters["fallbacks"] = static_cast<double>(view.fallbacks());
}

void BM_FixtureFrameViewOff(benchmark::State& state) {
  velmora::bench::BenchMachine m(fixture_game);
  run_frames(m, state, false);
}
BENCHMARK(BM_FixtureFrameViewOff)->Unit(benchmark::kMicrosecond);

void BM_FixtureFrameViewOn(benchmark::State& state) {
  velmora::bench::BenchMachine m(fixture_game);
  run_frames(m, state, true);
}
BENCHMARK(BM_FixtureFrameViewOn)->Unit(benchmark::kMicrosecond);

void BM_FixtureFrameViewLayered(benchmark::State& state) {
  velmora::bench::BenchMachine m(fixture_game);
  run_frames(m, state, true, true);
}
BENCHMARK(BM_FixtureFrameViewLayered)->Unit(benchmark::kMicrosecond);

void BM_FixtureFrameViewLayeredUnitWalking(benchmark::State& state) {
  velmora::bench::BenchMachine m(fixture_game);
  run_frames(m, state, true, true, true);
}
BENCHMARK(BM_FixtureFrameViewLayeredUnitWalking)->Unit(benchmark::kMicrosecond);

} // namespace
