#pragma once
// Small TrueType files built in the tests: the tables the UI font loader
// reads (head, hhea, hmtx, cmap with a format-4 subtable, loca, glyf and an
// optional kern table), with glyphs given as contours or components.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

struct TinyPoint {
  int x = 0, y = 0;
  bool on = true;
};

struct TinyComponent {
  std::uint16_t glyph = 0;
  int dx = 0, dy = 0;
  std::uint16_t flags = 0x0003; // word arguments, x/y offsets
  std::vector<double> matrix;   // 1 (uniform), 2 (x, y) or 4 values
};

struct TinyGlyph {
  std::vector<std::vector<TinyPoint>> contours;
  std::vector<TinyComponent> components; // a composite glyph when not empty
  std::vector<std::uint8_t> raw;         // the glyph's bytes as given, when not empty
  std::uint16_t advance = 500;
};

struct TinyCmap {
  std::uint16_t platform = 3, encoding = 1, format = 4;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> codes; // code -> glyph
};

struct TinyFont {
  std::uint16_t units_per_em = 1000;
  std::vector<TinyGlyph> glyphs = {TinyGlyph{}}; // glyph 0: empty
  std::vector<TinyCmap> cmaps = {TinyCmap{}};
  std::vector<std::tuple<std::uint16_t, std::uint16_t, std::int16_t>> kerning;
  std::uint16_t metrics = 0xFFFF;     // hhea's metric count; all glyphs when 0xFFFF
  std::vector<std::string> leave_out; // tables not written
  // Changes the tables' bytes before they are put together.
  std::function<void(std::map<std::string, std::vector<std::uint8_t>>&)> patch;

  // Adds a glyph and maps `code` to it; returns its id.
  std::uint16_t add(std::uint16_t code, TinyGlyph glyph);
  std::vector<std::uint8_t> build() const;
};

inline TinyComponent tiny_component(std::uint16_t glyph, int dx = 0, int dy = 0,
                                    std::vector<double> matrix = {}, std::uint16_t flags = 0x0003) {
  return TinyComponent{glyph, dx, dy, flags, std::move(matrix)};
}

// A w x h rectangle from (x, y), counter-clockwise.
TinyGlyph tiny_box(int x, int y, int w, int h, std::uint16_t advance = 500);

} // namespace velmora::test
