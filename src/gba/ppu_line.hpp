#pragma once
// The parts of the scanline renderer and what they share: the line's
// decoded registers and the per-line rows the layers draw into.
//
// Every layer draws a row of keys, one per output column. A key holds the
// pixel's depth, layer and colour so that the nearer of two pixels is simply
// the smaller key:
//   bits 20-30 depth: priority x 256, then OBJ number or 128 + BG number
//   bits 17-19 layer: BG 0-3, kLayerObj, kLayerBackdrop
//   bit  16    semi-transparent OBJ
//   bits  0-15 BGR555 colour as stored (bit 15 is kept: blending uses it)
// A transparent pixel is kNoPixel, farther than the backdrop.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "gba/ppu_render.hpp"

namespace gba::render {

inline constexpr int kMaxLineWidth = 896;
// Tiles are drawn whole, so a row has room for a partial tile either side.
inline constexpr int kRowPad = 8;

inline constexpr std::uint32_t kLayerObj = 4;
inline constexpr std::uint32_t kLayerBackdrop = 5;
inline constexpr std::uint32_t kNoPixel = 0xFFFFFFFFu;
inline constexpr std::uint32_t kSemiBit = 1u << 16;
inline constexpr std::uint32_t kBackdropDepth = 0x400; // beyond every layer

// The VRAM reads of tiles stop here: higher addresses read as zero.
inline constexpr std::uint32_t kVramReadLimit = 0x18000;

constexpr std::uint32_t key_tag(std::uint32_t depth, std::uint32_t layer) {
  return depth << 20 | layer << 17;
}
constexpr std::uint32_t key_layer(std::uint32_t key) { return (key >> 17) & 7; }
constexpr std::uint16_t key_color(std::uint32_t key) { return static_cast<std::uint16_t>(key); }

// Little-endian reads; from one pointer so that they become single loads.
inline std::uint16_t rd16(const std::uint8_t* p, std::uint32_t offset) {
  const std::uint8_t* at = p + offset;
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t rd32(const std::uint8_t* p, std::uint32_t offset) {
  const std::uint8_t* at = p + offset;
  return at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t{at[3]} << 24);
}
// Mirror a tile row: eight 4-bit or 8-bit texels, texel 0 in the low bits.
inline std::uint32_t reverse_nibbles(std::uint32_t v) {
  v = (v >> 16) | (v << 16);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  return ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
}
inline std::uint64_t reverse_bytes(std::uint64_t v) {
  v = (v >> 32) | (v << 32);
  v = ((v >> 16) & 0x0000FFFF0000FFFFull) | ((v & 0x0000FFFF0000FFFFull) << 16);
  return ((v >> 8) & 0x00FF00FF00FF00FFull) | ((v & 0x00FF00FF00FF00FFull) << 8);
}

inline std::int32_t sext28(std::uint32_t v) { return static_cast<std::int32_t>(v << 4) >> 4; }

// The registers and memories of one line, with the output geometry.
struct LineContext {
  const ScanlineSources& src;
  int line;
  int width; // output columns, at most kMaxLineWidth
  int x0;    // screen column of output column 0
  bool margins;

  std::uint16_t reg(std::uint32_t offset) const { return rd16(src.io, offset); }
  std::uint16_t dispcnt() const { return src.dispcnt; }
  std::uint16_t color(std::uint32_t palette_index) const { return rd16(src.palette, palette_index * 2); }
  // BG2X, BG2Y, BG3X, BG3Y (index 0-3) in register form.
  std::uint32_t affine_origin(int index) const {
    const auto i = static_cast<std::uint32_t>(index);
    return src.affine_origins != nullptr ? src.affine_origins[i]
                                         : rd32(src.io, 0x28 + 0x10 * (i / 2) + 4 * (i % 2));
  }
};

// One layer's keys; data() + kRowPad is output column 0.
using LayerRow = std::array<std::uint32_t, kRowPad + kMaxLineWidth + kRowPad>;
inline std::uint32_t* columns(LayerRow& row) { return row.data() + kRowPad; }

// How a layer puts its pixels: into a row of its own; into the shared row
// of nearest pixels, where the nearer (smaller) key stays; or into the
// shared rows of nearest pixels and of the pixels behind them (NearestRows),
// where the two nearest keys stay.
enum class Put { Store, KeepNearest, KeepTwoNearest };

// The row of nearest pixels with, one LayerRow further on, the row of the
// pixels behind them: a layer's put reaches both from one pointer.
using NearestRows = std::array<std::uint32_t, 2 * (kRowPad + kMaxLineWidth + kRowPad)>;
inline constexpr std::ptrdiff_t kBehindRow = kRowPad + kMaxLineWidth + kRowPad;
inline std::uint32_t* columns(NearestRows& rows) { return rows.data() + kRowPad; }

template <Put how> void put(std::uint32_t& dst, std::uint32_t key) {
  if constexpr (how == Put::Store) {
    dst = key;
  } else if constexpr (how == Put::KeepNearest) {
    dst = std::min(dst, key);
  } else {
    std::uint32_t& behind = (&dst)[kBehindRow];
    behind = std::min(behind, std::max(dst, key));
    dst = std::min(dst, key);
  }
}

// Each draws its layer over all output columns (a text layer also into the
// row's padding); the window applies later.
//
// Coverage: one byte per column of a row (with its padding), 0xFF where a
// layer drawn earlier put an opaque pixel. Layers drawn nearest first into
// one row of nearest pixels may pass over covered columns: nothing behind
// such a pixel can show. A text layer given `covered` does so and marks the
// columns its opaque tile rows cover.
using CoverageRow = std::array<std::uint8_t, kRowPad + kMaxLineWidth + kRowPad>;
inline std::uint8_t* columns(CoverageRow& row) { return row.data() + kRowPad; }

void draw_text_layer(const LineContext& L, int n, Put how, std::uint32_t* row,
                     std::uint8_t* covered = nullptr);
void draw_affine_layer(const LineContext& L, int n, Put how, std::uint32_t* row);
void draw_bitmap_layer(const LineContext& L, Put how, std::uint32_t* row);

// Per-column window bits: 0-3 BGs, 4 OBJ, 5 colour effects.
using WindowMask = std::array<std::uint8_t, kMaxLineWidth>;

// Fills `mask` for a line with at least one window enabled.
void build_window_mask(const LineContext& L, WindowMask& mask);

// Whether some column of the line can blend two layers.
bool blending_possible(const LineContext& L, bool any_semi_obj);

// The backdrop as a key: palette entry 0, behind every layer.
std::uint32_t backdrop_key(const LineContext& L);

// RGB24 of a row of nearest pixels (with the backdrop where no layer
// shows), for a line without windows or blending.
void write_nearest_line(const LineContext& L, const std::uint32_t* front, std::uint8_t* out);

// Which window bits some column of the line has, and which every column.
struct WindowSummary {
  std::uint8_t any = 0x3F, all = 0x3F;
};
WindowSummary summarize_window(const WindowMask& window, int width);

// The layers' own rows, each with its window bit and the columns
// [first, end) outside which it holds only kNoPixel.
struct LayerRows {
  const std::uint32_t* row[6];
  int window_bit[6];
  int first[6], end[6];
  int count = 0;

  void add(const std::uint32_t* layer_row, int bit, int first_column, int end_column) {
    row[count] = layer_row;
    window_bit[count] = bit;
    first[count] = first_column;
    end[count] = end_column;
    ++count;
  }
};

// RGB24 of the layers' rows, clipped by `window` (null when no window is
// enabled; `shown` summarises it), with the nearest pixel of each column
// blending with the one behind it. The layers join `front` (NearestRows:
// the pixels behind follow at kBehindRow), which holds what was put there
// already: at least the backdrop and nothing behind it.
void write_layered_line(const LineContext& L, const LayerRows& layers, const WindowMask* window,
                        WindowSummary shown, std::uint32_t* front, std::uint8_t* out);

} // namespace gba::render
