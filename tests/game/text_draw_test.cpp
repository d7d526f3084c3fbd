// Drawing text in the UI font: coverage with anti-aliased edges, the round
// outline, kerning and the icon byte in the pen's walk, clipping, a
// reference image of a short string, and the system font at real sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/canvas_icons.hpp"
#include "game/text_draw.hpp"
#include "game/ui_font.hpp"
#include "text_reference.hpp"
#include "tiny_font.hpp"

namespace velmora {
namespace {

using test::tiny_box;
using test::TinyFont;

// 'A' a 500-unit box with a 600-unit advance, 'V' likewise, kerned by -100;
// 'C' a curve; units per em 1000.
FontFace tiny_face() {
  TinyFont f;
  const std::uint16_t a = f.add('A', tiny_box(0, 0, 500, 500, 600));
  const std::uint16_t v = f.add('V', tiny_box(100, 0, 400, 700, 600));
  test::TinyGlyph curve;
  curve.contours = {{{0, 0, true}, {250, 800, false}, {500, 0, true}}};
  curve.advance = 550;
  f.add('C', curve);
  f.kerning = {{a, v, -100}};
  return load_font(f.build());
}

struct Canvas {
  int width, height;
  std::vector<std::uint32_t> pixels;
  Canvas(int w, int h, std::uint32_t fill = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  CanvasPixels view() { return {pixels.data(), width, height}; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

TEST(TextDraw, MeasuresThePensWalk) {
  const FontFace face = tiny_face();
  struct Case {
    const char* text;
    double size;
    double width;
  };
  const Case cases[] = {
      {"A", 20, 12},                // 600 units at 20 px per 1000
      {"AV", 20, 12 + 12 - 2},      // kerned
      {"A\x01V", 20, 12 + 20 + 12}, // the icon is one em wide and breaks the pair
      {"A\x80V", 20, 24},           // no glyph, no advance, no kerning across it
      {"", 20, 0},
      {"AV", 40, 2 * 22},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(measure_text(face, c.text, c.size), c.width) << c.text << " at " << c.size;
  }
}

TEST(TextDraw, FillsCoverageWithAntiAliasedEdges) {
  const FontFace face = tiny_face();
  Canvas canvas(32, 24);
  // A 10 x 10 pixel box from x 2.5: its first and last columns half covered.
  draw_text(canvas.view(), face, "A", 2.5, 15, {20, 0x00C08040, 0, 0});
  EXPECT_EQ(canvas.at(7, 10), 0xFFC08040u); // inside
  EXPECT_EQ(canvas.at(2, 10), 0x80C08040u); // half covered: half alpha, the fill colour
  EXPECT_EQ(canvas.at(12, 10), 0x80C08040u);
  EXPECT_EQ(canvas.at(7, 4), 0u); // above the glyph
  EXPECT_EQ(canvas.at(1, 10), 0u);
  // Over an opaque background the edge mixes the two colours.
  Canvas dark(32, 24, 0xFF000000u);
  draw_text(dark.view(), face, "A", 2.5, 15, {20, 0x00FFFFFF, 0, 0});
  const std::uint32_t edge = dark.at(2, 10) & 0xFF;
  EXPECT_GT(edge, 0u);
  EXPECT_LT(edge, 255u);
}

TEST(TextDraw, TheOutlineReachesDirectNeighboursOnly) {
  const FontFace face = tiny_face();
  Canvas plain(32, 24), outlined(32, 24);
  draw_text(plain.view(), face, "A", 2, 15, {20, 0x00FFFFFF, 0x000000FF, 0});
  draw_text(outlined.view(), face, "A", 2, 15, {20, 0x00FFFFFF, 0x000000FF, 1});
  // The box covers x 2..11, y 5..14 exactly.
  EXPECT_EQ(plain.at(1, 5), 0u);
  EXPECT_EQ(outlined.at(1, 5), 0xFF0000FFu); // beside the corner
  EXPECT_EQ(outlined.at(2, 4), 0xFF0000FFu); // above it
  EXPECT_EQ(outlined.at(1, 4), 0u);          // diagonal: 1 + 1 > 1
  EXPECT_EQ(outlined.at(5, 8), 0xFFFFFFFFu); // the fill on top of the outline
}

TEST(TextDraw, IconByteAndClipping) {
  const FontFace face = tiny_face();
  Canvas canvas(64, 32);
  draw_text(canvas.view(), face, "A\x01", 0, 24, {20, 0x00FFFFFF, 0, 0});
  // The star sits after the 12-pixel letter, its top at 24 - 0.82 * 20.
  EXPECT_TRUE(icon_covers(CanvasIcon::Star, 12, 12));
  EXPECT_EQ(canvas.at(12 + 10, 8 + 10) >> 24, 0xFFu);
  EXPECT_EQ(canvas.at(12 + 1, 8 + 1), 0u); // the star's corner is empty
  // Text running off the canvas is cut, not wrapped, and nothing else changes.
  Canvas small(8, 8);
  draw_text(small.view(), face, "AVAVAV", -5, 30, {40, 0x00FFFFFF, 0, 2});
  draw_text(small.view(), face, "AVAVAV", 4, 6, {40, 0x00FFFFFF, 0, 2});
  EXPECT_EQ(small.at(0, 0), 0u);
  EXPECT_NE(small.at(7, 5), 0u);
}

TEST(TextDraw, CentredLabelsScaleAndCentre) {
  const FontFace face = tiny_face();
  Canvas canvas(64, 32);
  // "A" at 10 units, scale 2: a 20-pixel em, 12 pixels wide, centred on x 32.
  draw_centred_label(canvas.view(), face, "A", 16, 13, 10, 0x00FFFFFF, 2, 0);
  EXPECT_EQ(canvas.at(26, 20), 0xFFFFFFFFu); // the box starts at 32 - 6
  EXPECT_EQ(canvas.at(25, 20), 0xFF10130Cu); // the labels' outline beside it, at least one pixel
  EXPECT_EQ(canvas.at(24, 20), 0u);
}

// The tiny font's box, curve and the star over a dark background at 24 px
// with an outline, against the stored image (PPM).
TEST(TextDraw, MatchesTheReferenceImage) {
  const FontFace face = tiny_face();
  Canvas canvas(96, 32, 0xFF181C24u);
  draw_text(canvas.view(), face, "AC\x01V", 3.25, 25, {24, 0x00F0DEB4, 0x0010130C, 1});
  std::string image = "P6\n96 32\n255\n";
  for (const std::uint32_t p : canvas.pixels) {
    image += static_cast<char>((p >> 16) & 0xFF);
    image += static_cast<char>((p >> 8) & 0xFF);
    image += static_cast<char>(p & 0xFF);
  }
  if (std::getenv("TESSALY_WRITE_REFERENCE") != nullptr) { // after a deliberate change: look at it first
    std::ofstream(std::filesystem::path(TESSALY_TEST_DATA) / "text_reference.ppm", std::ios::binary) << image;
  }
  const std::string stored(text_reference.begin(), text_reference.end());
  EXPECT_TRUE(stored == image) << "differs from tests/game/data/text_reference.ppm";
}

// The installed system font, as the program finds it on a fresh machine.
class SystemFont : public ::testing::Test {
protected:
  void SetUp() override {
    for (const std::string& path : ui_font_candidates("")) {
      try {
        font_ = load_first_font({path}, true);
        return;
      } catch (const std::runtime_error&) {
      }
    }
    GTEST_SKIP() << "no system TrueType font";
  }
  UiFont font_;
};

TEST_F(SystemFont, CapitalsAreAboutThreeQuartersOfTheEm) {
  Canvas canvas(160, 160);
  draw_text(canvas.view(), font_.face, "H", 10, 120, {100, 0x00FFFFFF, 0, 0});
  int top = 160, bottom = -1, right = -1;
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 160; ++x) {
      if ((canvas.at(x, y) >> 24) > 127) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        right = std::max(right, x);
      }
    }
  }
  EXPECT_NEAR(bottom - top + 1, 72, 4) << font_.path;
  EXPECT_EQ(bottom, 119); // standing on the baseline
  EXPECT_LT(right, 10 + measure_text(font_.face, "H", 100));
}

TEST_F(SystemFont, OutlineOnlyWithARadius) {
  for (const int radius : {0, 2}) {
    Canvas canvas(200, 48);
    draw_text(canvas.view(), font_.face, "Tessaly", 4, 36, {32, 0x00FFFFFF, 0x000000FF, radius});
    int outline = 0, partial = 0;
    for (const std::uint32_t p : canvas.pixels) {
      outline += (p & 0x00FFFFFF) == 0x000000FF ? 1 : 0;
      partial += (p >> 24) > 0 && (p >> 24) < 255 ? 1 : 0;
    }
    EXPECT_EQ(outline > 0, radius > 0) << radius;
    EXPECT_GT(partial, 20) << radius; // anti-aliased edges
  }
}

} // namespace
} // namespace velmora
