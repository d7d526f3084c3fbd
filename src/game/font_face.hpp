#pragma once
// The one TrueType font every menu, panel and label is drawn with, loaded
// without a font library: the file is validated, and the outlines of 96
// glyphs (printable ASCII and the code 251) become straight edges in font
// units. Every read is bounds-checked and the work is bounded, so a
// hostile file fails with a reason instead of crashing or stalling.

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmora {

inline constexpr int kFontSlots = 96;
// The loader's budget: glyph loads, composite components, outline points,
// edges and kerning pairs each cost one unit.
inline constexpr std::uint32_t kFontWorkLimit = 2'000'000;
inline constexpr std::size_t kSmallestFont = 12, kLargestFont = 8'388'608;

// One straight piece of an outline in font units (y up).
struct OutlineEdge {
  std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct GlyphSlot {
  std::uint32_t first_edge = 0, edge_count = 0;
  std::uint16_t advance = 0; // font units
};

struct FontTables {
  std::uint32_t head = 0, loca = 0, glyf = 0, cmap = 0, hmtx = 0, hhea = 0;
};

struct FontFace {
  std::vector<std::uint8_t> bytes;
  std::uint32_t work = 0;
  FontTables tables; // offsets; `cmap` is the chosen subtable
  std::array<std::uint16_t, kFontSlots> glyph_ids{};
  std::unordered_map<std::uint32_t, std::int16_t> kerning; // left << 16 | right
  std::vector<OutlineEdge> edges;
  std::array<GlyphSlot, kFontSlots> slots{};
  std::uint16_t units_per_em = 0;

  // The kerning between two glyphs, font units.
  std::int16_t kern(std::uint16_t left, std::uint16_t right) const;
};

// The slot of a text byte: 32..126 are slots 0..94, 251 is slot 95; other
// bytes have none.
std::optional<int> font_slot(std::uint8_t byte);

// Parses a font image. Throws std::runtime_error with the reason ("Font
// bounds", "Font work limit", ...).
FontFace load_font(std::vector<std::uint8_t> bytes);

} // namespace velmora
