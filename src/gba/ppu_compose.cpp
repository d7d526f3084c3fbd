// Composition into RGB24: the nearest pixel of each column, the one behind
// it for alpha blending, the window's layer and effect bits, colour effects.

#include <algorithm>
#include <array>
#include <cstring>

#include "gba/ppu_line.hpp"
#include "gba/ppu_spans.hpp"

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

// A colour with one channel per 16 bits, so that the three channels of a
// blend are computed together: red and blue in 5 bits, green in 6 with bit
// 15 as its extra low bit. No channel's sum of two weighted values (at most
// 63 x 16 x 2 + 8) reaches the next. The fields fall in either byte of the
// colour, so the packed colour is the sum of one entry per byte.
struct PackTables {
  std::array<std::uint64_t, 256> low{}, high{};
  static constexpr std::uint64_t packed(std::uint32_t c) {
    return (c & 0x1F) | (std::uint64_t{((c >> 5) & 0x1F) * 2 + (c >> 15)} << 16) |
           (std::uint64_t{(c >> 10) & 0x1F} << 32);
  }
  PackTables() {
    for (std::uint32_t v = 0; v < 256; ++v) {
      low[v] = packed(v);
      high[v] = packed(v << 8);
    }
  }
  std::uint64_t operator()(std::uint32_t color) const {
    return low[color & 0xFF] + high[(color >> 8) & 0xFF];
  }
};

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

// The output bytes of brightening (mode 2) and darkening (mode 3) for every
// coefficient 0-16 and channel value, so that a pixel is three look-ups.
struct BrightnessTables {
  struct Channels {
    std::array<std::uint8_t, 32> five;
    std::array<std::uint8_t, 64> six;
  };
  std::array<std::array<Channels, 17>, 2> by_mode{};
  BrightnessTables() {
    for (std::uint32_t evy = 0; evy <= 16; ++evy) {
      Channels& up = by_mode[0][evy];
      Channels& down = by_mode[1][evy];
      for (std::uint32_t v = 0; v < 32; ++v) {
        up.five[v] = widen5(std::min(v + (((31 - v) * evy + 8) >> 4), 31u));
        down.five[v] = widen5(std::min(v - ((v * evy + 7) >> 4), 31u));
      }
      for (std::uint32_t v = 0; v < 64; ++v) {
        up.six[v] = widen5(std::min(v + (((63 - v) * evy + 8) >> 4), 63u) >> 1);
        down.six[v] = widen5(std::min(v - ((v * evy + 7) >> 4), 63u) >> 1);
      }
    }
  }
};

struct EffectTables {
  PackTables pack;
  ClampTables clamp;
  BrightnessTables brightness;
};

const EffectTables& effect_tables() {
  static const EffectTables tables;
  return tables;
}

// BLDCNT, BLDALPHA and BLDY of the line, with what they decide for a pair
// of layers worked out once per line.
struct Effects {
  explicit Effects(const LineContext& L)
      : bldcnt(L.reg(0x50)), mode((bldcnt >> 6) & 3u), eva(std::min<std::uint32_t>(L.reg(0x52) & 0x1F, 16)),
        evb(std::min<std::uint32_t>((L.reg(0x52) >> 8) & 0x1F, 16)),
        evy(std::min<std::uint32_t>(L.reg(0x54) & 0x1F, 16)) {
    // The layers a front pixel blends with, by its key bits 16-19 (semi
    // bit, then layer): a semi-transparent OBJ blends without the alpha mode
    // or a first target, and an OBJ never blends with another.
    const std::uint32_t seconds = (bldcnt >> 8) & 0x3F;
    const std::uint32_t obj_bit = 1u << kLayerObj;
    for (std::uint32_t layer = 0; layer < 8; ++layer) {
      const std::uint32_t others = layer == kLayerObj ? seconds & ~obj_bit : seconds;
      blends_with[2 * layer] = mode == 1 && layer < 6 && first_target(layer) ? others : 0;
      blends_with[2 * layer + 1] = layer == kLayerObj ? others : 0;
    }
    brightened = brightness() ? bldcnt & 0x3F : 0;
    if (brightened != 0) {
      bright = &tables.brightness.by_mode[mode - 2][evy];
    }
  }

  bool first_target(std::uint32_t layer) const { return (bldcnt >> layer) & 1; }
  bool any_first() const { return (bldcnt & 0x3F) != 0; }
  bool any_second() const { return (bldcnt & 0x3F00) != 0; }
  bool brightness() const { return (mode == 2 || mode == 3) && evy != 0; }
  // Whether no column of the line takes an effect.
  bool none() const {
    std::uint32_t any = brightened;
    for (const std::uint32_t with : blends_with) {
      any |= with;
    }
    return any == 0;
  }

  // Whether some column can blend two layers: a semi-transparent OBJ
  // blends without the alpha mode or a first target.
  bool alpha_possible(bool any_semi_obj) const {
    return any_second() && ((mode == 1 && any_first()) || any_semi_obj);
  }

  // One column where the window allows effects; writes four bytes, the
  // next pixel overwrites the fourth.
  void write4(std::uint8_t* px, const ColorTable& table, std::uint32_t front, std::uint32_t behind) const {
    const std::uint32_t with = blends_with[(front >> 16) & 0xF];
    if ((with >> key_layer(behind)) & 1) { // kNoPixel is layer 7, never a target
      // (front x eva + behind x evb + 8) >> 4 in each channel.
      const std::uint64_t sum =
          tables.pack(front) * eva + tables.pack(behind) * evb + 0x0000'0008'0008'0008ull;
      px[0] = tables.clamp.five[(sum >> 4) & 0x7F];
      px[1] = tables.clamp.six[(sum >> 20) & 0x7F];
      px[2] = tables.clamp.five[(sum >> 36) & 0x7F];
    } else if ((brightened >> key_layer(front)) & 1) {
      const std::uint32_t c = key_color(front);
      px[0] = bright->five[c & 0x1F];
      px[1] = bright->six[((c >> 5) & 0x1F) * 2 + (c >> 15)];
      px[2] = bright->five[(c >> 10) & 0x1F];
    } else {
      write_plain4(px, table, front);
    }
  }

  std::uint16_t bldcnt;
  std::uint32_t mode, eva, evb, evy;
  std::uint32_t blends_with[16];
  std::uint32_t brightened;
  const EffectTables& tables = effect_tables();
  const BrightnessTables::Channels* bright = nullptr;
};

// Adds a layer's columns [first, end) to the nearest pixels and the ones
// behind them. The loops are plain enough to be vectorised.
void add_layer(int first, int end, const std::uint32_t* row, std::uint32_t* front, std::uint32_t* behind) {
  for (int column = first; column < end; ++column) {
    const std::uint32_t key = row[column];
    const std::uint32_t nearest = front[column];
    behind[column] = std::min(behind[column], std::max(nearest, key));
    front[column] = std::min(nearest, key);
  }
}

// The same where the window shows layer bit `bit`.
void add_shown_layer(int first, int end, const std::uint32_t* row, const WindowMask& window, int bit,
                     std::uint32_t* front, std::uint32_t* behind) {
  for (int column = first; column < end; ++column) {
    const std::uint32_t hidden = ((window[static_cast<std::size_t>(column)] >> bit) & 1u) - 1u; // all ones
    const std::uint32_t key = row[column] | hidden;
    const std::uint32_t nearest = front[column];
    behind[column] = std::min(behind[column], std::max(nearest, key));
    front[column] = std::min(nearest, key);
  }
}

// Writes columns [0, width) with `write4(px, column)`, which may write a
// fourth byte: the last column goes through a scratch pixel.
template <typename Write4> void write_columns(int width, std::uint8_t* out, Write4 write4) {
  for (int column = 0; column < width - 1; ++column) {
    write4(out + 3 * column, column);
  }
  std::uint8_t last[4];
  write4(last, width - 1);
  std::memcpy(out + 3 * (width - 1), last, 3);
}

} // namespace

bool blending_possible(const LineContext& L, bool any_semi_obj) {
  return Effects(L).alpha_possible(any_semi_obj);
}

std::uint32_t backdrop_key(const LineContext& L) {
  return key_tag(kBackdropDepth, kLayerBackdrop) | L.color(0);
}

WindowSummary summarize_window(const WindowMask& window, int width) {
  std::uint8_t any = 0, all = 0xFF;
  for (int column = 0; column < width; ++column) {
    any |= window[static_cast<std::size_t>(column)];
    all &= window[static_cast<std::size_t>(column)];
  }
  return {any, all};
}

void write_nearest_line(const LineContext& L, const std::uint32_t* front, std::uint8_t* out) {
  const ColorTable& table = color_table();
  const Effects effects(L);
  if (effects.brightened != 0) {
    write_columns(L.width, out,
                  [&](std::uint8_t* px, int column) { effects.write4(px, table, front[column], kNoPixel); });
    return;
  }
  keys_to_rgb24(front, out, L.width);
}

void write_layered_line(const LineContext& L, const LayerRows& layers, const WindowMask* window,
                        WindowSummary shown, std::uint32_t* front, std::uint8_t* out) {
  std::uint32_t* behind = front + kBehindRow;
  for (int i = 0; i < layers.count; ++i) {
    const int bit = layers.window_bit[i];
    if (window == nullptr || ((shown.all >> bit) & 1)) {
      add_layer(layers.first[i], layers.end[i], layers.row[i], front, behind);
    } else if ((shown.any >> bit) & 1) {
      add_shown_layer(layers.first[i], layers.end[i], layers.row[i], *window, bit, front, behind);
    }
  }
  const ColorTable& table = color_table();
  const Effects effects(L);
  const auto plain = [&](std::uint8_t* px, int column) { write_plain4(px, table, front[column]); };
  constexpr int kEffectsBit = 5;
  if (effects.none() || (window != nullptr && !((shown.any >> kEffectsBit) & 1))) {
    keys_to_rgb24(front, out, L.width);
  } else if (window == nullptr || ((shown.all >> kEffectsBit) & 1)) {
    // Flat areas give runs of the same two pixels: a column like the one
    // before takes that one's colour.
    std::uint32_t last_front = kNoPixel, last_behind = kNoPixel;
    std::uint8_t last_px[4] = {};
    write_columns(L.width, out, [&](std::uint8_t* px, int column) {
      const std::uint32_t f = front[column], b = behind[column];
      if (f != last_front || b != last_behind) {
        effects.write4(last_px, table, f, b);
        last_front = f;
        last_behind = b;
      }
      std::memcpy(px, last_px, 4);
    });
  } else {
    write_columns(L.width, out, [&](std::uint8_t* px, int column) {
      if (((*window)[static_cast<std::size_t>(column)] >> kEffectsBit) & 1) {
        effects.write4(px, table, front[column], behind[column]);
      } else {
        plain(px, column);
      }
    });
  }
}

} // namespace gba::render
