// The UI font loader on arbitrary files (a player can point TESSALY_FONT at
// anything), and the text renderer on whatever a file that loads gives: it
// may refuse a file with a reason, never crash, run past its budget or
// draw outside the canvas.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "game/text_draw.hpp"
#include "tiny_font.hpp"

namespace {

// A seed with a box, a curve, a composite and a kerning pair.
void write_seed(const char* path) {
  velmora::test::TinyFont font;
  const std::uint16_t box = font.add('A', velmora::test::tiny_box(10, 0, 400, 600, 500));
  velmora::test::TinyGlyph curve;
  curve.contours = {{{0, 0, true}, {250, 700, false}, {500, 0, true}, {250, -100, false}}};
  const std::uint16_t round = font.add('C', curve);
  velmora::test::TinyGlyph both;
  both.components = {velmora::test::tiny_component(box, 0, 0, {0.5}),
                     velmora::test::tiny_component(round, 300, 100, {0.8, 0.1, -0.1, 0.8})};
  font.add('B', both);
  font.kerning = {{box, round, -40}};
  const std::vector<std::uint8_t> bytes = font.build();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("TESSALY_FUZZ_WRITE_SEED")) {
    write_seed(seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::FontFace face;
  try {
    face = velmora::load_font(std::vector<std::uint8_t>(data, data + size));
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (face.work > velmora::kFontWorkLimit) {
    std::abort();
  }
  std::vector<std::uint32_t> pixels(64 * 24);
  const velmora::CanvasPixels canvas{pixels.data(), 64, 24};
  velmora::draw_text(canvas, face, "ABC Ab\x01~", 1.5, 18, {14, 0x00FFFFFF, 0x00101010, 1});
  (void)velmora::measure_text(face, "AVC", 20);
  return 0;
}
