// Text in the UI font (the system's, as a fresh machine finds it): one
// 40-character line at 16 and at 32 pixels, rasterized from the edges on
// every call, with and without the one-pixel outline the labels use. A menu
// frame draws a few dozen such lines.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "game/text_draw.hpp"
#include "game/ui_font.hpp"
#include "system_font.hpp"
#include "ui/labels.hpp"

namespace {

using velmora::bench::system_face;

void BM_DrawTextLine(benchmark::State& state) {
  const velmora::FontFace* face = system_face();
  if (face == nullptr) {
    state.SkipWithError("no system TrueType font");
    return;
  }
  const double size = static_cast<double>(state.range(0));
  const int outline = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> pixels(720 * 64);
  const velmora::CanvasPixels canvas{pixels.data(), 720, 64};
  for (auto _ : state) {
    velmora::draw_text(canvas, *face, "VIDEO: EXPANDED VIEW ON, SMOOTHING 120HZ", 4, 40,
                       {size, 0x00F0DEB4, 0x0010130C, outline});
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_DrawTextLine)
    ->Args({16, 0})
    ->Args({16, 1})
    ->Args({32, 0})
    ->Args({32, 1})
    ->Unit(benchmark::kMicrosecond);

// A menu frame's labels: two dozen rows looked up in the label cache; only
// the first frame after a change rasterizes them.
void BM_MenuFrameLabels(benchmark::State& state) {
  const velmora::FontFace* face = system_face();
  if (face == nullptr) {
    state.SkipWithError("no system TrueType font");
    return;
  }
  velmora::LabelCache cache(384);
  std::vector<std::string> rows;
  for (int i = 0; i < 24; ++i) {
    rows.push_back("SETTINGS ROW " + std::to_string(i) + ": VALUE ON");
  }
  for (auto _ : state) {
    for (const std::string& row : rows) {
      benchmark::DoNotOptimize(&cache.menu_label(*face, row, 24));
    }
  }
}
BENCHMARK(BM_MenuFrameLabels)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
