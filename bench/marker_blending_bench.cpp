// What the sprite cache saves. The two OAM tables of one line, derived
// afresh or reused (a full OAM and a list of eight markers, the line
// repeating as most lines of a frame do), and whole frames of the fixture
// game's flickering markers (situation 18) with the view blending them,
// the camera scrolling, with the cache off and on.

#include <benchmark/benchmark.h>

#include "bench_machine.hpp"
#include "fixture_game.hpp"
#include "game/marker_blending.hpp"
#include "game/tessaly_view.hpp"

namespace {

void BM_MarkerTablesOfALine(benchmark::State& state) {
  velmora::OamTable oam{};
  for (std::size_t i = 0; i < 128; ++i) {
    const auto a0 = static_cast<std::uint16_t>(i), a1 = static_cast<std::uint16_t>(0x4000 | i),
               a2 = static_cast<std::uint16_t>(0x1000 | i);
    oam[i * 8] = static_cast<std::uint8_t>(a0);
    oam[i * 8 + 1] = static_cast<std::uint8_t>(a0 >> 8);
    oam[i * 8 + 2] = static_cast<std::uint8_t>(a1);
    oam[i * 8 + 3] = static_cast<std::uint8_t>(a1 >> 8);
    oam[i * 8 + 4] = static_cast<std::uint8_t>(a2);
    oam[i * 8 + 5] = static_cast<std::uint8_t>(a2 >> 8);
  }
  std::vector<velmora::FlickerEntry> list;
  for (std::uint16_t i = 100; i < 108; ++i) {
    list.push_back({i, static_cast<std::uint16_t>(0x4000 | i), static_cast<std::uint16_t>(0x1000 | i)});
  }
  velmora::MarkerTables tables;
  tables.set_cache(state.range(0) != 0);
  for (auto _ : state) {
    tables.update(oam.data(), list);
    benchmark::DoNotOptimize(tables.hidden().data());
  }
  state.counters["hits"] = static_cast<double>(tables.statistics().hits);
}
BENCHMARK(BM_MarkerTablesOfALine)->ArgName("cache")->Arg(0)->Arg(1);

void BM_FixtureFrameMarkersBlended(benchmark::State& state) {
  velmora::bench::BenchMachine m(fixture_game);
  velmora::TessalyView view(velmora::GuestMemory{m.bus->iwram(), m.bus->ewram(), m.rom.data(),
                                                 static_cast<std::uint32_t>(m.rom.size())});
  view.set_enabled(true);
  view.set_marker_switches({true, state.range(0) != 0});
  m.ppu.set_observer(&view);
  m.frames_ahead(20);            // start-up
  for (int i = 0; i < 18; ++i) { // R to situation 18
    m.bus->io.set_host_keys(static_cast<std::uint16_t>(~0x100u & 0x3FF));
    m.frames_ahead(1);
    m.bus->io.set_host_keys(0x3FF);
    m.frames_ahead(1);
  }
  m.frames_ahead(3);
  int frame = 0;
  for (auto _ : state) {
    const std::uint16_t keys = (frame / 60) % 2 == 0 ? 0x010 : 0x020; // right, then left
    m.bus->io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
    m.frames_ahead(1);
    ++frame;
  }
  m.ppu.set_observer(nullptr);
  state.counters["blended"] = view.blended() ? 1 : 0;
  state.counters["hits"] = static_cast<double>(view.marker_tables().statistics().hits);
  state.counters["calls"] = static_cast<double>(view.marker_tables().statistics().calls);
}
BENCHMARK(BM_FixtureFrameMarkersBlended)->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
