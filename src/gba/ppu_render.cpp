#include "gba/ppu_render.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace gba {

namespace {

constexpr int kMaxWidth = 896;
constexpr std::uint32_t kBackdropDepth = 0x70000000u;
constexpr std::uint32_t kEmptyDepth = 0xFFFFFFFFu;
constexpr std::uint8_t kLayerObj = 4;
constexpr std::uint8_t kLayerBackdrop = 5;

// A trivial record, so that the per-line arrays cost nothing to create.
struct Pixel {
  std::uint16_t color;
  std::uint32_t depth;
  std::uint8_t layer;
  bool first;
  bool second;
  bool semi;
  bool valid;
};

constexpr Pixel kNoPixel{0, kEmptyDepth, 0, false, false, false, false};

std::uint16_t rd16(const std::uint8_t* p, std::uint32_t offset) {
  return static_cast<std::uint16_t>(p[offset] | (p[offset + 1] << 8));
}
std::uint32_t rd32(const std::uint8_t* p, std::uint32_t offset) {
  return rd16(p, offset) | (std::uint32_t{rd16(p, offset + 2)} << 16);
}
std::int32_t sext28(std::uint32_t v) { return static_cast<std::int32_t>(v << 4) >> 4; }

// Everything one line needs, decoded once.
struct Line {
  Line(const ScanlineSources& sources, int line_number, int line_width, int first_column, bool with_margins)
      : src(sources), line(line_number), width(line_width), x0(first_column), margins(with_margins),
        bldcnt(rd16(sources.io, 0x50)) {}

  const ScanlineSources& src;
  int line;
  int width;
  int x0; // GBA column of the first output column
  bool margins;
  std::uint16_t bldcnt;
  // Only the first `width` entries are used; they are set before use.
  std::array<std::uint8_t, kMaxWidth> mask; // bits 0-3 BGs, 4 OBJ, 5 effects
  std::array<Pixel, kMaxWidth> front;
  std::array<Pixel, kMaxWidth> behind;
  std::array<bool, kMaxWidth> obj_window;

  std::uint16_t reg(std::uint32_t offset) const { return rd16(src.io, offset); }
  bool enabled(int column, int layer_bit) const {
    return (mask[static_cast<std::size_t>(column)] >> layer_bit) & 1;
  }

  void insert(int column, std::uint16_t color, std::uint32_t depth, std::uint8_t layer, bool first,
              bool second, bool semi) {
    Pixel p{color, depth, layer, first, second, semi, true};
    Pixel& f = front[static_cast<std::size_t>(column)];
    Pixel& b = behind[static_cast<std::size_t>(column)];
    if (depth < f.depth) {
      b = f;
      f = p;
    } else if (depth < b.depth) {
      b = p;
    }
  }
};

bool in_window_range(int v, int lo, int hi_raw, int limit) {
  const int hi = (hi_raw > limit || hi_raw < lo) ? limit : hi_raw;
  return v >= lo && v < hi;
}

void bg_pixel(Line& L, int column, int n, std::uint16_t color) {
  const bool effects = L.enabled(column, 5);
  const std::uint32_t depth =
      (L.reg(0x8 + 2 * static_cast<std::uint32_t>(n)) & 3u) * 256u + 128u + static_cast<std::uint32_t>(n);
  L.insert(column, color, depth, static_cast<std::uint8_t>(n), effects && ((L.bldcnt >> n) & 1),
           (L.bldcnt >> (8 + n)) & 1, false);
}

std::uint16_t palette_raw(const ScanlineSources& s, std::uint32_t index) {
  return rd16(s.palette, index * 2);
}

void text_layer(Line& L, int n) {
  const std::uint16_t cnt = L.reg(0x8 + 2 * static_cast<std::uint32_t>(n));
  const std::uint32_t char_base = ((cnt >> 2) & 3u) * 0x4000u;
  const std::uint32_t screen_base = ((cnt >> 8) & 0x1Fu) * 0x800u;
  const bool colors256 = (cnt >> 7) & 1;
  const bool wide = (cnt >> 14) & 1;
  const bool tall = (cnt >> 15) & 1;
  const std::uint32_t w = wide ? 512 : 256;
  const std::uint32_t h = tall ? 512 : 256;
  const std::uint32_t hofs = L.reg(0x10 + 4 * static_cast<std::uint32_t>(n)) & 0x1FF;
  const std::uint32_t vofs = L.reg(0x12 + 4 * static_cast<std::uint32_t>(n)) & 0x1FF;
  const bool mosaic = ((cnt >> 6) & 1) && !L.margins;
  const int mh = mosaic ? (L.reg(0x4C) & 0xF) + 1 : 1;
  const int mv = mosaic ? ((L.reg(0x4C) >> 4) & 0xF) + 1 : 1;
  const int line = L.line - L.line % mv;
  const std::uint32_t ty = (static_cast<std::uint32_t>(line) + vofs) & (h - 1);
  for (int column = 0; column < L.width; ++column) {
    if (!L.enabled(column, n)) {
      continue;
    }
    int x = L.x0 + column;
    if (mosaic) {
      x -= x % mh;
    }
    const std::uint32_t tx = (static_cast<std::uint32_t>(x) + hofs) & (w - 1);
    const std::uint32_t block = (ty / 8 / 32) * (wide ? 2 : 1) + tx / 8 / 32;
    const std::uint32_t entry =
        rd16(L.src.vram, screen_base + 2 * (block * 1024 + ((ty / 8) % 32) * 32 + (tx / 8) % 32));
    std::uint32_t row = ty % 8, col = tx % 8;
    if (entry & 0x400) {
      col = 7 - col;
    }
    if (entry & 0x800) {
      row = 7 - row;
    }
    const std::uint32_t tile = entry & 0x3FF;
    std::uint32_t index;
    if (colors256) {
      const std::uint32_t address = char_base + tile * 64 + row * 8 + col;
      index = address < 0x18000 ? L.src.vram[address] : 0;
    } else {
      const std::uint32_t address = char_base + tile * 32 + row * 4 + col / 2;
      const std::uint32_t byte = address < 0x18000 ? L.src.vram[address] : 0;
      const std::uint32_t nibble = (col & 1) ? byte >> 4 : byte & 0xF;
      index = nibble == 0 ? 0 : (entry >> 12) * 16 + nibble;
    }
    if (index != 0) {
      bg_pixel(L, column, n, palette_raw(L.src, index));
    }
  }
}

// The point of an affine layer at output column 0 and its per-column step.
struct AffineStart {
  std::int32_t x, y, pa, pc;
};

AffineStart affine_start(const Line& L, int n) {
  const std::uint32_t base = n == 2 ? 0x20 : 0x30;
  const auto pa = static_cast<std::int16_t>(L.reg(base));
  const auto pb = static_cast<std::int16_t>(L.reg(base + 2));
  const auto pc = static_cast<std::int16_t>(L.reg(base + 4));
  const auto pd = static_cast<std::int16_t>(L.reg(base + 6));
  const std::uint32_t* origins = L.src.affine_origins;
  const std::size_t first = n == 2 ? 0 : 2;
  const std::uint32_t origin_x = origins != nullptr ? origins[first] : rd32(L.src.io, base + 8);
  const std::uint32_t origin_y = origins != nullptr ? origins[first + 1] : rd32(L.src.io, base + 12);
  const std::int32_t ref_x = sext28(origin_x) + L.line * pb;
  const std::int32_t ref_y = sext28(origin_y) + L.line * pd;
  return {ref_x + L.x0 * pa, ref_y + L.x0 * pc, pa, pc};
}

void affine_layer(Line& L, int n) {
  const std::uint16_t cnt = L.reg(0x8 + 2 * static_cast<std::uint32_t>(n));
  const std::uint32_t char_base = ((cnt >> 2) & 3u) * 0x4000u;
  const std::uint32_t screen_base = ((cnt >> 8) & 0x1Fu) * 0x800u;
  const std::int32_t size = 128 << ((cnt >> 14) & 3);
  const bool wrap = (cnt >> 13) & 1;
  const AffineStart a = affine_start(L, n);
  for (int column = 0; column < L.width; ++column) {
    if (!L.enabled(column, n)) {
      continue;
    }
    std::int32_t x = (a.x + column * a.pa) >> 8;
    std::int32_t y = (a.y + column * a.pc) >> 8;
    if (wrap) {
      x &= size - 1;
      y &= size - 1;
    } else if (x < 0 || y < 0 || x >= size || y >= size) {
      continue;
    }
    const std::uint32_t map = screen_base + static_cast<std::uint32_t>((y / 8) * (size / 8) + x / 8);
    const std::uint32_t tile = map < 0x18000 ? L.src.vram[map] : 0;
    const std::uint32_t address = char_base + tile * 64 + static_cast<std::uint32_t>((y % 8) * 8 + x % 8);
    const std::uint32_t index = address < 0x18000 ? L.src.vram[address] : 0;
    if (index != 0) {
      bg_pixel(L, column, n, palette_raw(L.src, index));
    }
  }
}

void bitmap_layer(Line& L, int mode) {
  const AffineStart a = affine_start(L, 2);
  const int bw = mode == 5 ? 160 : 240;
  const int bh = mode == 5 ? 128 : 160;
  const std::uint32_t page = (mode != 3 && (L.src.dispcnt & 0x10)) ? 0xA000 : 0;
  for (int column = 0; column < L.width; ++column) {
    if (!L.enabled(column, 2)) {
      continue;
    }
    const std::int32_t x = (a.x + column * a.pa) >> 8;
    const std::int32_t y = (a.y + column * a.pc) >> 8;
    if (x < 0 || y < 0 || x >= bw || y >= bh) {
      continue;
    }
    const auto pixel = static_cast<std::uint32_t>(y * bw + x);
    if (mode == 4) {
      const std::uint32_t index = L.src.vram[page + pixel];
      if (index != 0) {
        bg_pixel(L, column, 2, palette_raw(L.src, index));
      }
    } else {
      bg_pixel(L, column, 2, rd16(L.src.vram, page + pixel * 2));
    }
  }
}

struct ObjShape {
  int w, h;
};

constexpr ObjShape kObjSizes[3][4] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},
};

// The palette index of OBJ texel (tx, ty), 0 when transparent.
std::uint32_t obj_texel(const Line& L, std::uint16_t attr0, std::uint16_t attr2, int w, int tx, int ty) {
  const bool colors256 = (attr0 >> 13) & 1;
  const std::uint32_t base = attr2 & 0x3FF;
  const auto col = static_cast<std::uint32_t>(tx), row = static_cast<std::uint32_t>(ty);
  std::uint32_t offset;
  if (L.src.dispcnt & 0x40) { // one-dimensional mapping
    offset = (col / 8 + (row / 8) * static_cast<std::uint32_t>(w / 8)) * (colors256 ? 2 : 1);
  } else {
    offset = (row / 8) * 32 + (col / 8) * (colors256 ? 2 : 1);
  }
  const std::uint32_t tile = 0x10000 + ((base + offset) & 0x3FF) * 32;
  if (colors256) {
    const std::uint32_t address = tile + (row % 8) * 8 + col % 8;
    const std::uint32_t index = address < 0x18000 ? L.src.vram[address] : 0;
    return index == 0 ? 0 : 256 + index;
  }
  const std::uint32_t address = tile + (row % 8) * 4 + (col % 8) / 2;
  const std::uint32_t byte = address < 0x18000 ? L.src.vram[address] : 0;
  const std::uint32_t nibble = (col & 1) ? byte >> 4 : byte & 0xF;
  return nibble == 0 ? 0 : 256 + (attr2 >> 12) * 16 + nibble;
}

// Walks the OBJs that cover this line; `draw` receives the output column,
// the palette index and the OBJ's attributes.
template <typename Draw> void for_each_obj_pixel(const Line& L, bool window_objs, Draw draw) {
  const bool bitmap_mode = (L.src.dispcnt & 7) >= 3;
  for (int number = 127; number >= 0; --number) {
    const std::uint32_t entry = static_cast<std::uint32_t>(number) * 8;
    const std::uint16_t attr0 = rd16(L.src.oam, entry);
    const std::uint16_t attr1 = rd16(L.src.oam, entry + 2);
    const std::uint16_t attr2 = rd16(L.src.oam, entry + 4);
    const bool affine = (attr0 >> 8) & 1;
    const bool double_size = (attr0 >> 9) & 1;
    const std::uint32_t mode = (attr0 >> 10) & 3;
    const std::uint32_t shape = (attr0 >> 14) & 3;
    if ((!affine && double_size) || shape == 3 || mode == 3 || (mode == 2) != window_objs) {
      continue;
    }
    if (bitmap_mode && (attr2 & 0x3FF) < 512) {
      continue;
    }
    const ObjShape size = kObjSizes[shape][(attr1 >> 14) & 3];
    const int box_w = size.w * (affine && double_size ? 2 : 1);
    const int box_h = size.h * (affine && double_size ? 2 : 1);
    int y = attr0 & 0xFF;
    if (y > 159) {
      y -= 256;
    }
    const int x =
        static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint16_t>((attr1 & 0x1FF) << 7)) >> 7);
    const bool mosaic = ((attr0 >> 12) & 1) && !affine && !L.margins;
    const int mh = mosaic ? ((L.reg(0x4C) >> 8) & 0xF) + 1 : 1;
    const int mv = mosaic ? ((L.reg(0x4C) >> 12) & 0xF) + 1 : 1;
    const int line = mosaic ? L.line - L.line % mv : L.line;
    const int r = line - y;
    if (L.line - y < 0 || L.line - y >= box_h || r < 0 || r >= box_h) {
      continue;
    }
    std::int16_t pa = 256, pb = 0, pc = 0, pd = 256;
    if (affine) {
      const std::uint32_t group = ((attr1 >> 9) & 0x1F) * 32;
      pa = static_cast<std::int16_t>(rd16(L.src.oam, group + 6));
      pb = static_cast<std::int16_t>(rd16(L.src.oam, group + 14));
      pc = static_cast<std::int16_t>(rd16(L.src.oam, group + 22));
      pd = static_cast<std::int16_t>(rd16(L.src.oam, group + 30));
    }
    for (int c = 0; c < box_w; ++c) {
      int sx = x + c;
      const int column = sx - L.x0;
      if (column < 0 || column >= L.width) {
        continue;
      }
      int tx, ty;
      if (affine) {
        const int dc = c - box_w / 2, dr = r - box_h / 2;
        tx = size.w / 2 + ((pa * dc + pb * dr) >> 8);
        ty = size.h / 2 + ((pc * dc + pd * dr) >> 8);
        if (tx < 0 || ty < 0 || tx >= size.w || ty >= size.h) {
          continue;
        }
      } else {
        if (mosaic) {
          sx -= sx % mh;
        }
        tx = sx - x;
        if (tx < 0) {
          continue;
        }
        ty = r;
        if ((attr1 >> 12) & 1) {
          tx = size.w - 1 - tx;
        }
        if ((attr1 >> 13) & 1) {
          ty = size.h - 1 - ty;
        }
      }
      const std::uint32_t index = obj_texel(L, attr0, attr2, size.w, tx, ty);
      if (index != 0) {
        draw(column, index, number, attr0, attr2);
      }
    }
  }
}

void window_masks(Line& L) {
  const std::uint16_t dispcnt = L.src.dispcnt;
  if ((dispcnt & 0xE000) == 0) {
    std::fill_n(L.mask.begin(), L.width, std::uint8_t{0x3F});
    return;
  }
  std::fill_n(L.obj_window.begin(), L.width, false);
  if (dispcnt & 0x8000) {
    for_each_obj_pixel(L, true, [&](int column, std::uint32_t, int, std::uint16_t, std::uint16_t) {
      const int gx = L.x0 + column;
      if (gx >= 0 && gx < 240) {
        L.obj_window[static_cast<std::size_t>(column)] = true;
      }
    });
  }
  const bool on_screen_line = L.line >= 0 && L.line < 160;
  bool win_line[2];
  for (int w = 0; w < 2; ++w) {
    const std::uint16_t v = L.reg(0x44 + 2 * static_cast<std::uint32_t>(w));
    win_line[w] =
        ((dispcnt >> (13 + w)) & 1) && on_screen_line && in_window_range(L.line, v >> 8, v & 0xFF, 160);
  }
  const std::uint16_t winin = L.reg(0x48);
  const std::uint16_t winout = L.reg(0x4A);
  for (int column = 0; column < L.width; ++column) {
    const int gx = L.x0 + column;
    std::uint8_t m = winout & 0x3F;
    bool decided = false;
    for (int w = 0; w < 2 && !decided; ++w) {
      const std::uint16_t h = L.reg(0x40 + 2 * static_cast<std::uint32_t>(w));
      if (win_line[w] && gx >= 0 && gx < 240 && in_window_range(gx, h >> 8, h & 0xFF, 240)) {
        m = static_cast<std::uint8_t>((winin >> (8 * w)) & 0x3F);
        decided = true;
      }
    }
    if (!decided && L.obj_window[static_cast<std::size_t>(column)]) {
      m = static_cast<std::uint8_t>((winout >> 8) & 0x3F);
    }
    L.mask[static_cast<std::size_t>(column)] = m;
  }
}

struct Rgb6 {
  std::uint32_t r, g, b;
};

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

// RGB24 of every BGR555 colour, for pixels without colour effects.
struct ColorTable {
  std::array<std::array<std::uint8_t, 3>, 32768> rgb;
  ColorTable() {
    for (std::uint32_t c = 0; c < 32768; ++c) {
      rgb[c] = {widen5(c & 0x1F), widen5((c >> 5) & 0x1F), widen5((c >> 10) & 0x1F)};
    }
  }
};

const ColorTable& color_table() {
  static const ColorTable table;
  return table;
}

void compose(Line& L, std::uint8_t* out) {
  const ColorTable& table = color_table();
  const std::uint16_t bldalpha = L.reg(0x52);
  const std::uint32_t eva = std::min<std::uint32_t>(bldalpha & 0x1F, 16);
  const std::uint32_t evb = std::min<std::uint32_t>((bldalpha >> 8) & 0x1F, 16);
  const std::uint32_t evy = std::min<std::uint32_t>(L.reg(0x54) & 0x1F, 16);
  const std::uint32_t mode = (L.bldcnt >> 6) & 3;
  for (int column = 0; column < L.width; ++column) {
    const Pixel& f = L.front[static_cast<std::size_t>(column)];
    const Pixel& b = L.behind[static_cast<std::size_t>(column)];
    std::uint8_t* px = out + 3 * column;
    const Rgb6 fc = split(f.color);
    if ((mode == 1 || f.semi) && f.first && b.valid && b.second &&
        !(f.layer == kLayerObj && b.layer == kLayerObj)) {
      const Rgb6 bc = split(b.color);
      write_rgb(px, (fc.r * eva + bc.r * evb + 8) >> 4, (fc.g * eva + bc.g * evb + 8) >> 4,
                (fc.b * eva + bc.b * evb + 8) >> 4);
      continue;
    }
    const int first_bit = f.layer == kLayerBackdrop ? 5 : f.layer;
    if ((mode == 2 || mode == 3) && evy != 0 && f.first && ((L.bldcnt >> first_bit) & 1)) {
      if (mode == 2) {
        write_rgb(px, fc.r + (((31 - fc.r) * evy + 8) >> 4), fc.g + (((63 - fc.g) * evy + 8) >> 4),
                  fc.b + (((31 - fc.b) * evy + 8) >> 4));
      } else {
        write_rgb(px, fc.r - ((fc.r * evy + 7) >> 4), fc.g - ((fc.g * evy + 7) >> 4),
                  fc.b - ((fc.b * evy + 7) >> 4));
      }
      continue;
    }
    const auto& rgb = table.rgb[f.color & 0x7FFF];
    px[0] = rgb[0];
    px[1] = rgb[1];
    px[2] = rgb[2];
  }
}

} // namespace

void render_scanline_margins(std::uint8_t* out, int line, const ScanlineSources& src, int width,
                             int margin_left, bool margins) {
  if (src.dispcnt & 0x80) { // forced blank
    std::memset(out, 0xFF, static_cast<std::size_t>(width) * 3);
    return;
  }
  Line L(src, line, std::min(width, kMaxWidth), -margin_left, margins);
  window_masks(L);

  const Pixel backdrop{palette_raw(src, 0), kBackdropDepth, kLayerBackdrop, false, false, false, true};
  for (int column = 0; column < L.width; ++column) {
    Pixel& f = L.front[static_cast<std::size_t>(column)];
    f = backdrop;
    f.first = L.enabled(column, 5) && ((L.bldcnt >> 5) & 1);
    f.second = (L.bldcnt >> 13) & 1;
    L.behind[static_cast<std::size_t>(column)] = kNoPixel;
  }

  const int mode = src.dispcnt & 7;
  for (int n = 0; n < 4; ++n) {
    if (((src.dispcnt >> (8 + n)) & 1) == 0) {
      continue;
    }
    if (mode == 0 || (mode == 1 && n < 2)) {
      text_layer(L, n);
    } else if ((mode == 1 && n == 2) || (mode == 2 && n >= 2)) {
      affine_layer(L, n);
    } else if (mode >= 3 && mode <= 5 && n == 2) {
      bitmap_layer(L, mode);
    }
  }
  if (src.dispcnt & 0x1000) {
    for_each_obj_pixel(
        L, false, [&](int column, std::uint32_t index, int number, std::uint16_t attr0, std::uint16_t attr2) {
          if (!L.enabled(column, 4)) {
            return;
          }
          const bool semi = ((attr0 >> 10) & 3) == 1;
          const bool effects = L.enabled(column, 5);
          const std::uint32_t depth = ((attr2 >> 10) & 3u) * 256u + static_cast<std::uint32_t>(number);
          L.insert(column, palette_raw(src, index), depth, kLayerObj,
                   effects && (semi || ((L.bldcnt >> 4) & 1)), (L.bldcnt >> 12) & 1, semi);
        });
  }
  compose(L, out);
}

} // namespace gba
