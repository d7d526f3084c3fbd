// The BGs that step through their picture with a per-line matrix: affine
// tile maps (modes 1 and 2) and the bitmaps of modes 3 to 5.

#include "gba/ppu_line.hpp"

namespace gba::render {

namespace {

// The point of output column 0 in 24.8 fixed point and its per-column step.
struct AffineWalk {
  // A step of 256 moves one picture pixel per column.
  std::int32_t x, y, dx, dy;
};

// Works out the start from the origin, line number and matrix. BG 2 uses origins 0 and 1, BG 3
// uses 2 and 3.
AffineWalk affine_walk(const LineContext& L, int n) {
  const std::uint32_t base = n == 2 ? 0x20 : 0x30;
  const auto pa = static_cast<std::int16_t>(L.reg(base));
  const auto pb = static_cast<std::int16_t>(L.reg(base + 2));
  const auto pc = static_cast<std::int16_t>(L.reg(base + 4));
  const auto pd = static_cast<std::int16_t>(L.reg(base + 6));
  const int origin = (n - 2) * 2;
  const std::int32_t ref_x = sext28(L.affine_origin(origin)) + L.line * pb;
  const std::int32_t ref_y = sext28(L.affine_origin(origin + 1)) + L.line * pd;
  // Output column 0 lies x0 steps from the origin, so the start moves by that many column steps.
  return {ref_x + L.x0 * pa, ref_y + L.x0 * pc, pa, pc};
}

std::uint32_t bg_tag(const LineContext& L, int n) {
  const auto layer = static_cast<std::uint32_t>(n);
  // Priority 1 on BG 2 gives 256 + 128 + 2 = 386: keys differ by priority first, and by layer
  // number only when priorities are equal.
  return key_tag((L.reg(0x8 + 2 * layer) & 3u) * 256u + 128u + layer, layer);
}

// The limit matters for large maps: screen base 31 starts at 0xF800, and a map of 128 by 128 tiles
// from there runs to 0x137FF.
std::uint8_t vram_byte(const LineContext& L, std::uint32_t address) {
  return address < kVramReadLimit ? L.src.vram[address] : 0;
}

template <Put how> void draw_affine(const LineContext& L, int n, std::uint32_t* row) {
  const std::uint16_t cnt = L.reg(0x8 + 2 * static_cast<std::uint32_t>(n));
  const std::uint32_t char_base = ((cnt >> 2) & 3u) * 0x4000u;
  const std::uint32_t screen_base = ((cnt >> 8) & 0x1Fu) * 0x800u;
  // Gives sides of 128, 256, 512 or 1024 pixels.
  const int size_shift = 7 + ((cnt >> 14) & 3);
  const std::int32_t size = 1 << size_shift;
  const bool wrap = (cnt >> 13) & 1;
  const std::uint32_t tag = bg_tag(L, n);
  AffineWalk walk = affine_walk(L, n);
  for (int column = 0; column < L.width; ++column, walk.x += walk.dx, walk.y += walk.dy) {
    // The shift rounds down, so a point just left of the picture becomes -1 and not 0, and counts
    // as outside.
    std::int32_t x = walk.x >> 8;
    std::int32_t y = walk.y >> 8;
    if (wrap) {
      // The size is a power of two, so the mask also wraps negatives: -1 becomes 255 at size 256.
      x &= size - 1;
      y &= size - 1;
    } else if (x < 0 || y < 0 || x >= size || y >= size) {
      put<how>(row[column], kNoPixel);
      continue;
    }
    const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
    // The map has one byte per tile and size / 8 tiles per row. At size 128, point (20, 9) reads
    // entry 16 + 2 = 18.
    const std::uint32_t tile = vram_byte(L, screen_base + ((uy / 8) << (size_shift - 3)) + ux / 8);
    const std::uint32_t index = vram_byte(L, char_base + tile * 64 + (uy % 8) * 8 + ux % 8);
    put<how>(row[column], index == 0 ? kNoPixel : tag | L.color(index));
  }
}

template <Put how> void draw_bitmap(const LineContext& L, std::uint32_t* row) {
  const int mode = L.dispcnt() & 7;
  const std::int32_t width = mode == 5 ? 160 : 240;
  const std::int32_t height = mode == 5 ? 128 : 160;
  // Mode 3 ignores the page bit; its single 240 by 160 picture at two bytes a pixel runs past
  // 0xA000.
  const std::uint32_t page = (mode != 3 && (L.dispcnt() & 0x10)) ? 0xA000 : 0;
  const std::uint32_t tag = bg_tag(L, 2);
  AffineWalk walk = affine_walk(L, 2);
  for (int column = 0; column < L.width; ++column, walk.x += walk.dx, walk.y += walk.dy) {
    const std::int32_t x = walk.x >> 8;
    const std::int32_t y = walk.y >> 8;
    if (x < 0 || y < 0 || x >= width || y >= height) {
      put<how>(row[column], kNoPixel);
      continue;
    }
    // The bounds test above limits the reads below: the highest byte reached is 0x13FFF, in the
    // second page of mode 5.
    const auto pixel = static_cast<std::uint32_t>(y * width + x);
    if (mode == 4) {
      const std::uint32_t index = L.src.vram[page + pixel];
      put<how>(row[column], index == 0 ? kNoPixel : tag | L.color(index));
    } else {
      // The pixel is the colour itself, so no value is transparent here, not even 0.
      put<how>(row[column], tag | rd16(L.src.vram, page + pixel * 2));
    }
  }
}

} // namespace

// Chooses the put rule once per line, so the column loop has no test for it.
void draw_affine_layer(const LineContext& L, int n, Put how, std::uint32_t* row) {
  if (how == Put::KeepTwoNearest) {
    draw_affine<Put::KeepTwoNearest>(L, n, row);
  } else if (how == Put::Store) {
    draw_affine<Put::Store>(L, n, row);
  } else {
    draw_affine<Put::KeepNearest>(L, n, row);
  }
}

// Takes no layer number, as bitmaps use the matrix and priority of BG 2.
void draw_bitmap_layer(const LineContext& L, Put how, std::uint32_t* row) {
  if (how == Put::KeepTwoNearest) {
    draw_bitmap<Put::KeepTwoNearest>(L, row);
  } else if (how == Put::Store) {
    draw_bitmap<Put::Store>(L, row);
  } else {
    draw_bitmap<Put::KeepNearest>(L, row);
  }
}

} // namespace gba::render
