// Finding the game's portraits in the picture each present, on the fixture
// game's expanded view with its five portraits on screen (situation 14):
// an unchanged frame (every cell compared, none searched) and a full
// search (each time a frame of another size first, so the whole frame is
// searched). Targets: under 0.5 ms and under 2 ms. Also the start-up work:
// decoding every portrait and building the index.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_machine.hpp"
#include "fixture_game.hpp"
#include "game/portrait_observer.hpp"
#include "game/portrait_signature.hpp"
#include "game/tessaly_view.hpp"

namespace {

std::span<const std::uint8_t> rom() { return {fixture_game.data(), fixture_game.size()}; }

velmora::PortraitIndex fixture_index() {
  std::vector<velmora::PortraitSignature> all;
  std::string error;
  velmora::decode_all_portraits(rom(), all, error);
  return velmora::build_portrait_index(std::move(all));
}

// The view's canvas in situation 14 (B from situation 0).
std::vector<std::uint8_t> fixture_canvas() {
  velmora::bench::BenchMachine m(fixture_game);
  velmora::TessalyView view(velmora::GuestMemory{m.bus->iwram(), m.bus->ewram(), m.rom.data(),
                                                 static_cast<std::uint32_t>(m.rom.size())});
  view.set_enabled(true);
  m.ppu.set_observer(&view);
  m.frames_ahead(20);
  m.bus->io.set_host_keys(static_cast<std::uint16_t>(~0x002 & 0x3FF));
  m.frames_ahead(1);
  m.bus->io.set_host_keys(0x3FF);
  m.frames_ahead(4);
  m.ppu.set_observer(nullptr);
  return view.canvas();
}

void BM_ObserveUnchangedFrame(benchmark::State& state) {
  const velmora::PortraitIndex index = fixture_index();
  const std::vector<std::uint8_t> canvas = fixture_canvas();
  velmora::PortraitObserver observer(index);
  observer.observe(canvas.data(), 320, 180, true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(observer.observe(canvas.data(), 320, 180, true).size());
  }
  state.counters["found"] = static_cast<double>(observer.detections().size());
  state.counters["searched"] = observer.cells_searched();
}
BENCHMARK(BM_ObserveUnchangedFrame)->Unit(benchmark::kMicrosecond);

void BM_ObserveFullSearch(benchmark::State& state) {
  const velmora::PortraitIndex index = fixture_index();
  const std::vector<std::uint8_t> canvas = fixture_canvas();
  velmora::PortraitObserver observer(index);
  for (auto _ : state) {
    state.PauseTiming();
    observer.observe(canvas.data(), 320, 176, true); // another size: the next frame is searched whole
    state.ResumeTiming();
    benchmark::DoNotOptimize(observer.observe(canvas.data(), 320, 180, true).size());
  }
  state.counters["found"] = static_cast<double>(observer.detections().size());
  state.counters["searched"] = observer.cells_searched();
}
BENCHMARK(BM_ObserveFullSearch)->Unit(benchmark::kMicrosecond);

void BM_DecodeAndIndexEveryPortrait(benchmark::State& state) {
  std::size_t entries = 0;
  for (auto _ : state) {
    entries = fixture_index().entries();
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_DecodeAndIndexEveryPortrait)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
