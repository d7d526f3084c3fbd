// Composition into RGB24: the nearest pixel of each column, the one behind
// it for alpha blending, the window's layer and effect bits, colour effects.

#include <algorithm>
#include <array>
#include <cstring>

#include "gba/ppu_line.hpp"

namespace gba::render {

namespace {

// RGB24 of every BGR555 colour, for pixels without colour effects, with a
// fourth byte so that a pixel is one 4-byte copy.
struct ColorTable {
  std::array<std::array<std::uint8_t, 4>, 32768> rgb;
  ColorTable() {
    for (std::uint32_t c = 0; c < 32768; ++c) {
      rgb[c] = {widen5(c & 0x1F), widen5((c >> 5) & 0x1F), widen5((c >> 10) & 0x1F), 0};
    }
  }
};

const ColorTable& color_table() {
  static const ColorTable table;
  return table;
}

// Writes four bytes: the next pixel overwrites the fourth.
void write_plain4(std::uint8_t* px, const ColorTable& table, std::uint32_t key) {
  std::memcpy(px, table.rgb[key_color(key) & 0x7FFF].data(), 4);
}

void write_plain(std::uint8_t* px, const ColorTable& table, std::uint32_t key) {
  std::memcpy(px, table.rgb[key_color(key) & 0x7FFF].data(), 3);
}

struct Rgb6 {
  std::uint32_t r, g, b;
};

// A colour as split() has it, one channel per 16 bits, so that the three
// channels of a blend are computed together: no channel's sum of two
// weighted values (at most 63 x 16 x 2 + 8) reaches the next.
constexpr std::uint64_t packed(std::uint16_t color) {
  const std::uint64_t c = color;
  return (c & 0x1F) | ((((c >> 5) & 0x1F) * 2 + (c >> 15)) << 16) | (((c >> 10) & 0x1F) << 32);
}

// widen5(min(v, 31)) and widen5(min(v, 63) >> 1) for every blended channel
// value (below 128).
struct ClampTables {
  std::array<std::uint8_t, 128> five{}, six{};
  ClampTables() {
    for (std::uint32_t v = 0; v < 128; ++v) {
      five[v] = widen5(std::min(v, 31u));
      six[v] = widen5(std::min(v, 63u) >> 1);
    }
  }
};

const ClampTables& clamp_tables() {
  static const ClampTables tables;
  return tables;
}

// Red and blue in 5 bits, green in 6 (with bit 15 as the extra low bit).
Rgb6 split(std::uint16_t color) {
  const std::uint32_t c = color;
  return {c & 0x1F, ((c >> 5) & 0x1F) * 2 + (c >> 15), (c >> 10) & 0x1F};
}

void write_rgb(std::uint8_t* out, std::uint32_t r, std::uint32_t g6, std::uint32_t b) {
  out[0] = widen5(std::min(r, 31u));
  out[1] = widen5(std::min(g6, 63u) >> 1);
  out[2] = widen5(std::min(b, 31u));
}

// BLDCNT, BLDALPHA and BLDY of the line.
struct Effects {
  explicit Effects(const LineContext& L)
      : bldcnt(L.reg(0x50)), mode((bldcnt >> 6) & 3u), eva(std::min<std::uint32_t>(L.reg(0x52) & 0x1F, 16)),
        evb(std::min<std::uint32_t>((L.reg(0x52) >> 8) & 0x1F, 16)),
        evy(std::min<std::uint32_t>(L.reg(0x54) & 0x1F, 16)) {}

  bool first_target(std::uint32_t layer) const { return (bldcnt >> layer) & 1; }
  bool second_target(std::uint32_t layer) const { return (bldcnt >> (8 + layer)) & 1; }
  bool any_first() const { return (bldcnt & 0x3F) != 0; }
  bool any_second() const { return (bldcnt & 0x3F00) != 0; }
  bool brightness() const { return (mode == 2 || mode == 3) && evy != 0; }

  // Whether some column can blend two layers: a semi-transparent OBJ
  // blends without the alpha mode or a first target.
  bool alpha_possible(bool any_semi_obj) const {
    return any_second() && ((mode == 1 && any_first()) || any_semi_obj);
  }

  // One column: `effects` is the window's colour-effect bit.
  void write(std::uint8_t* px, const ColorTable& table, std::uint32_t front, std::uint32_t behind,
             bool effects) const {
    const std::uint32_t layer = key_layer(front);
    const bool semi = front & kSemiBit;
    const bool first = effects && (first_target(layer) || semi);
    const Rgb6 fc = split(key_color(front));
    if ((mode == 1 || semi) && first && behind != kNoPixel && second_target(key_layer(behind)) &&
        !(layer == kLayerObj && key_layer(behind) == kLayerObj)) {
      // (front x eva + behind x evb + 8) >> 4 in each channel.
      const std::uint64_t sum =
          packed(key_color(front)) * eva + packed(key_color(behind)) * evb + 0x0000'0008'0008'0008ull;
      px[0] = clamp.five[(sum >> 4) & 0x7F];
      px[1] = clamp.six[(sum >> 20) & 0x7F];
      px[2] = clamp.five[(sum >> 36) & 0x7F];
    } else if (brightness() && first && first_target(layer)) {
      if (mode == 2) {
        write_rgb(px, fc.r + (((31 - fc.r) * evy + 8) >> 4), fc.g + (((63 - fc.g) * evy + 8) >> 4),
                  fc.b + (((31 - fc.b) * evy + 8) >> 4));
      } else {
        write_rgb(px, fc.r - ((fc.r * evy + 7) >> 4), fc.g - ((fc.g * evy + 7) >> 4),
                  fc.b - ((fc.b * evy + 7) >> 4));
      }
    } else {
      write_plain(px, table, front);
    }
  }

  std::uint16_t bldcnt;
  std::uint32_t mode, eva, evb, evy;
  const ClampTables& clamp = clamp_tables();
};

// Adds a layer to the nearest pixels and the ones behind them. The loops
// are plain enough to be vectorised.
void add_layer(int width, const std::uint32_t* row, std::uint32_t* front, std::uint32_t* behind) {
  for (int column = 0; column < width; ++column) {
    const std::uint32_t key = row[column];
    const std::uint32_t nearest = front[column];
    behind[column] = std::min(behind[column], std::max(nearest, key));
    front[column] = std::min(nearest, key);
  }
}

// The same where the window shows layer bit `bit`.
void add_shown_layer(int width, const std::uint32_t* row, const WindowMask& window, int bit,
                     std::uint32_t* front, std::uint32_t* behind) {
  for (int column = 0; column < width; ++column) {
    const std::uint32_t hidden = ((window[static_cast<std::size_t>(column)] >> bit) & 1u) - 1u; // all ones
    const std::uint32_t key = row[column] | hidden;
    const std::uint32_t nearest = front[column];
    behind[column] = std::min(behind[column], std::max(nearest, key));
    front[column] = std::min(nearest, key);
  }
}

} // namespace

bool blending_possible(const LineContext& L, bool any_semi_obj) {
  return Effects(L).alpha_possible(any_semi_obj);
}

std::uint32_t backdrop_key(const LineContext& L) {
  return key_tag(kBackdropDepth, kLayerBackdrop) | L.color(0);
}

void write_nearest_line(const LineContext& L, const std::uint32_t* front, std::uint8_t* out) {
  const ColorTable& table = color_table();
  const Effects effects(L);
  if (effects.brightness() && effects.any_first()) {
    for (int column = 0; column < L.width; ++column) {
      effects.write(out + 3 * column, table, front[column], kNoPixel, true);
    }
    return;
  }
  for (int column = 0; column < L.width - 1; ++column) {
    write_plain4(out + 3 * column, table, front[column]);
  }
  write_plain(out + 3 * (L.width - 1), table, front[L.width - 1]);
}

void write_layered_line(const LineContext& L, const LayerRows& layers, const WindowMask* window,
                        std::uint8_t* out) {
  std::array<std::uint32_t, kMaxLineWidth> front, behind;
  std::fill_n(front.begin(), L.width, backdrop_key(L));
  std::fill_n(behind.begin(), L.width, kNoPixel);
  for (int i = 0; i < layers.count; ++i) {
    if (window != nullptr) {
      add_shown_layer(L.width, layers.row[i], *window, layers.window_bit[i], front.data(), behind.data());
    } else {
      add_layer(L.width, layers.row[i], front.data(), behind.data());
    }
  }
  const ColorTable& table = color_table();
  const Effects effects(L);
  for (int column = 0; column < L.width; ++column) {
    const auto at = static_cast<std::size_t>(column);
    const bool effects_shown = window == nullptr || (((*window)[at] >> 5) & 1);
    effects.write(out + 3 * column, table, front[at], behind[at], effects_shown);
  }
}

} // namespace gba::render
