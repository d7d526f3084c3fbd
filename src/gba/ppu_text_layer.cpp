// Text BGs: a scrolling map of 8 x 8 tiles, drawn one map entry and one
// tile row per 8 pixels.

#include <algorithm>
#include <cstring>

#include "gba/ppu_line.hpp"
#include "gba/ppu_spans.hpp"
#include "gba/ppu_text_rows.hpp"

namespace gba::render {

namespace {

// A text BG's registers as this line sees them, as plain values so that
// the drawing loops keep them in registers.
struct TextLayer {
  const std::uint8_t* vram;
  const std::uint8_t* palette;
  std::uint32_t char_base;
  bool colors256;
  std::uint32_t x_mask; // layer width - 1
  std::uint32_t hofs;
  bool mosaic;
  int mosaic_width;
  std::uint32_t tile_row; // row within the tiles of this line
  std::uint32_t map_row;  // map address of this line's tiles in the left block
  std::uint32_t tag;
  std::uint32_t layer_row; // the layer's row of pixels this line shows
  std::uint32_t height;    // the layer's height
};

TextLayer text_layer(const LineContext& L, int n) {
  const auto layer = static_cast<std::uint32_t>(n);
  const std::uint16_t cnt = L.reg(0x8 + 2 * layer);
  const bool wide = (cnt >> 14) & 1;
  const bool tall = (cnt >> 15) & 1;
  const bool mosaic = ((cnt >> 6) & 1) && !L.margins;
  const int mosaic_height = ((L.reg(0x4C) >> 4) & 0xF) + 1;
  const int line = mosaic ? L.line - L.line % mosaic_height : L.line;
  const std::uint32_t vofs = L.reg(0x12 + 4 * layer) & 0x1FF;
  const std::uint32_t ty = (static_cast<std::uint32_t>(line) + vofs) & (tall ? 511 : 255);
  const std::uint32_t screen_base = ((cnt >> 8) & 0x1Fu) * 0x800u;
  return {L.src.vram,
          L.src.palette,
          ((cnt >> 2) & 3u) * 0x4000u,
          static_cast<bool>((cnt >> 7) & 1),
          wide ? 511u : 255u,
          L.reg(0x10 + 4 * layer) & 0x1FFu,
          mosaic,
          mosaic ? (L.reg(0x4C) & 0xF) + 1 : 1,
          ty % 8,
          screen_base + 2 * ((ty / 256) * (wide ? 2 : 1) * 1024 + ((ty / 8) % 32) * 32),
          key_tag((cnt & 3u) * 256u + 128u + layer, layer),
          ty,
          tall ? 512u : 256u};
}

// Eight transparent pixels.
template <Put how> void put_transparent(std::uint32_t* dst) {
  if constexpr (how == Put::Store) {
    std::fill_n(dst, 8, kNoPixel);
  }
}

// Whether none of eight 4-bit texels is 0.
constexpr bool no_zero_nibble(std::uint32_t v) { return ((v - 0x11111111u) & ~v & 0x88888888u) == 0; }
// Whether none of eight 8-bit texels is 0.
constexpr bool no_zero_byte(std::uint64_t v) {
  return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) == 0;
}

// Puts eight keys `tag | colour of texel` at dst[0..7], texels of `bits`
// bits taken lowest first; a texel 0 puts kNoPixel unless the caller knows
// there is none.
template <Put how, bool opaque, std::uint32_t bits, typename Texels>
void put_texels(Texels texels, const std::uint8_t* colors, std::uint32_t tag, std::uint32_t* dst) {
  constexpr auto mask = static_cast<std::uint32_t>((1u << bits) - 1);
  for (int i = 0; i < 8; ++i, texels >>= bits) {
    const auto index = static_cast<std::uint32_t>(texels) & mask;
    const std::uint32_t key = tag | rd16(colors, index * 2);
    if constexpr (opaque) {
      put<how>(dst[i], key);
    } else {
      put<how>(dst[i], index == 0 ? kNoPixel : key);
    }
  }
}

// Puts the line's row of tile column `tile_x` (0-63) at dst[0..7]; true
// when all eight texels are opaque. A row with transparent texels reads
// the colour of those too, so that choosing needs no branch.
template <Put how>
[[gnu::always_inline]] inline bool put_tile_row(const TextLayer& t, std::uint32_t tile_x,
                                                std::uint32_t* dst) {
  const std::uint32_t entry = rd16(t.vram, t.map_row + 2 * ((tile_x / 32) * 1024 + tile_x % 32));
  const std::uint32_t tile = entry & 0x3FF;
  const std::uint32_t row = (entry & 0x800) ? 7 - t.tile_row : t.tile_row;
  const bool flip = entry & 0x400;
  if (t.colors256) {
    const std::uint32_t address = t.char_base + tile * 64 + row * 8;
    if (address >= kVramReadLimit) {
      put_transparent<how>(dst);
      return false;
    }
    std::uint64_t texels = std::uint64_t{rd32(t.vram, address)} | std::uint64_t{rd32(t.vram, address + 4)}
                                                                      << 32;
    if (texels == 0) {
      put_transparent<how>(dst);
      return false;
    }
    if (flip) {
      texels = reverse_bytes(texels);
    }
    if (no_zero_byte(texels)) {
      put_texels<how, true, 8>(texels, t.palette, t.tag, dst);
      return true;
    }
    put_texels<how, false, 8>(texels, t.palette, t.tag, dst);
    return false;
  }
  const std::uint32_t address = t.char_base + tile * 32 + row * 4;
  std::uint32_t nibbles = address < kVramReadLimit ? rd32(t.vram, address) : 0;
  if (nibbles == 0) {
    put_transparent<how>(dst);
    return false;
  }
  if (flip) {
    nibbles = reverse_nibbles(nibbles);
  }
  const std::uint8_t* colors = t.palette + (entry >> 12) * 32;
  if (no_zero_nibble(nibbles)) {
    put_texels<how, true, 4>(nibbles, colors, t.tag, dst);
    return true;
  }
  put_texels<how, false, 4>(nibbles, colors, t.tag, dst);
  return false;
}

// Whole tiles from the one under column 0; the row's padding takes the
// parts outside the line.
template <Put how> void draw_tiles(const TextLayer t, int x0, int width, std::uint32_t* row) {
  const std::uint32_t tx = (static_cast<std::uint32_t>(x0) + t.hofs) & t.x_mask;
  const std::uint32_t tile_mask = t.x_mask / 8;
  std::uint32_t tile_x = tx / 8;
  for (int column = -static_cast<int>(tx % 8); column < width; column += 8) {
    put_tile_row<how>(t, tile_x, row + column);
    tile_x = (tile_x + 1) & tile_mask;
  }
}

bool all_covered(const std::uint8_t* covered) {
  std::uint64_t bytes;
  std::memcpy(&bytes, covered, 8);
  return bytes == ~std::uint64_t{0};
}

// The same, nearest layer first: eight columns a nearer layer already
// covers are passed over, and an opaque tile row covers its own.
void draw_tiles_over(const TextLayer t, int x0, int width, std::uint32_t* row, std::uint8_t* covered) {
  const std::uint32_t tx = (static_cast<std::uint32_t>(x0) + t.hofs) & t.x_mask;
  const std::uint32_t tile_mask = t.x_mask / 8;
  std::uint32_t tile_x = tx / 8;
  for (int column = -static_cast<int>(tx % 8); column < width; column += 8) {
    if (!all_covered(covered + column) && put_tile_row<Put::KeepNearest>(t, tile_x, row + column)) {
      std::memset(covered + column, 0xFF, 8);
    }
    tile_x = (tile_x + 1) & tile_mask;
  }
}

// Mosaic repeats the pixel at the start of each block of `mosaic_width`.
template <Put how> void draw_mosaic(const TextLayer t, int x0, int width, std::uint32_t* row) {
  std::uint32_t keys[8];
  std::uint32_t cached_tile = ~0u;
  for (int column = 0; column < width; ++column) {
    int x = x0 + column;
    x -= x % t.mosaic_width;
    const std::uint32_t tx = (static_cast<std::uint32_t>(x) + t.hofs) & t.x_mask;
    if (tx / 8 != cached_tile) {
      cached_tile = tx / 8;
      put_tile_row<Put::Store>(t, cached_tile, keys);
    }
    put<how>(row[column], keys[tx % 8]);
  }
}

template <Put how> void draw(const TextLayer& layer, const LineContext& L, std::uint32_t* row) {
  if (layer.mosaic) {
    draw_mosaic<how>(layer, L.x0, L.width, row);
  } else {
    draw_tiles<how>(layer, L.x0, L.width, row);
  }
}

// Keys from one of the layer's whole rows.
void put_span(Put how, const std::uint32_t* keys, std::uint32_t* dst, int count) {
  if (how == Put::Store) {
    std::memcpy(dst, keys, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
  } else if (how == Put::KeepNearest) {
    keep_nearest_span(keys, dst, count);
  } else {
    keep_two_nearest_span(keys, dst, dst + kBehindRow, count);
  }
}

// The same over `count` columns from column `start` of the row, wrapping at
// the layer's width.
void put_from_row(Put how, const std::uint32_t* keys, std::uint32_t width, std::uint32_t start, int count,
                  std::uint32_t* dst) {
  for (int column = 0; column < count;) {
    const int n = std::min(count - column, static_cast<int>(width - start));
    put_span(how, keys + start, dst + column, n);
    column += n;
    start = 0;
  }
}

// Draws the line out of the layer's whole row in `cache`, drawing that row
// first when palette, VRAM or the control changed since it was drawn.
void draw_from_cache(const TextLayer& t, const LineContext& L, int n, Put how, std::uint32_t* row,
                     TextRowCache& cache) {
  TextRowCache::Layer& c = cache.layers[static_cast<std::size_t>(n)];
  const std::uint16_t control = L.reg(0x8 + 2 * static_cast<std::uint32_t>(n));
  const std::uint32_t width = t.x_mask + 1;
  if (!c.keyed || c.background_changes != L.src.background_changes || c.control != control) {
    c.keyed = true;
    c.background_changes = L.src.background_changes;
    c.control = control;
    c.keys.resize(std::size_t{width} * t.height);
    c.drawn.assign(t.height, 0);
  }
  std::uint32_t* keys = c.keys.data() + std::size_t{t.layer_row} * width;
  if (c.drawn[t.layer_row] == 0) {
    for (std::uint32_t tile_x = 0; tile_x < width / 8; ++tile_x) {
      put_tile_row<Put::Store>(t, tile_x, keys + 8 * tile_x);
    }
    c.drawn[t.layer_row] = 1;
  }
  const std::uint32_t start = (static_cast<std::uint32_t>(L.x0) + t.hofs) & t.x_mask;
  put_from_row(how, keys, width, start, L.width, row);
}

} // namespace

void draw_text_layer(const LineContext& L, int n, Put how, std::uint32_t* row, std::uint8_t* covered) {
  const TextLayer layer = text_layer(L, n);
  if (L.src.text_rows != nullptr && !layer.mosaic) {
    draw_from_cache(layer, L, n, how, row, *L.src.text_rows);
    return;
  }
  if (covered != nullptr && how == Put::KeepNearest && !layer.mosaic) {
    draw_tiles_over(layer, L.x0, L.width, row, covered);
    return;
  }
  if (how == Put::KeepTwoNearest) {
    draw<Put::KeepTwoNearest>(layer, L, row);
  } else if (how == Put::Store) {
    draw<Put::Store>(layer, L, row);
  } else {
    draw<Put::KeepNearest>(layer, L, row);
  }
}

} // namespace gba::render
