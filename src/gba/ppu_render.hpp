#pragma once
// The scanline renderer: one line of the picture from the register page,
// VRAM, OAM and palette RAM, as RGB24.

#include <array>
#include <cstdint>

namespace gba {

using ObjLines = std::array<std::array<std::uint64_t, 2>, 160>;

// Counts of the changes of video memory contents, kept by the bus: every
// change of palette, VRAM or OAM, and those of the palette and VRAM alone
// (what the backgrounds are drawn from).
struct VideoChanges {
  std::uint64_t any = 0;
  std::uint64_t backgrounds = 0;
};

struct TextRowCache;

// Fills `lines` for the OBJs in `oam`.
void index_obj_lines(const std::uint8_t* oam, ObjLines& lines);

struct ScanlineSources {
  std::uint16_t dispcnt;
  const std::uint8_t* io; // register page
  const std::uint8_t* vram;
  const std::uint8_t* oam;
  const std::uint8_t* palette;
  // BG2X, BG2Y, BG3X, BG3Y in register form, standing for the point of
  // line 0 (the renderer adds line x PB and line x PD); null to read them
  // from the register page.
  const std::uint32_t* affine_origins = nullptr;
  // For each visible line, which OBJs' boxes cross it (bit n of word n / 64),
  // built from this OAM; null to test all 128 OBJs on every line.
  const ObjLines* obj_lines = nullptr;
  // Text BG rows drawn whole, for palette and VRAM as counted by
  // `background_changes`; null to draw every row from the tiles.
  TextRowCache* text_rows = nullptr;
  std::uint64_t background_changes = 0;
};

// Renders GBA line `line` (0-159) into `out` (width x 3 bytes), columns
// -margin_left .. width - margin_left - 1 of the GBA screen. With a margin
// mosaic is not applied.
void render_line(std::uint8_t* out, int line, const ScanlineSources& src, int width, int margin_left,
                 bool margins);

// The line of a 240-pixel frame without margins.
inline void render_scanline(std::uint8_t* out, int line, const ScanlineSources& src) {
  render_line(out, line, src, 240, 0, false);
}

// BGR555 to RGB24 channel widening.
constexpr std::uint8_t widen5(std::uint32_t c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); }

} // namespace gba
