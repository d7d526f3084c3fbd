// One scanline. Without windows and without a blend that needs the pixel
// behind, every layer draws straight into one row of nearest pixels.
// Otherwise each layer draws its own row, and composition takes column by
// column the nearest pixel the window shows and the one behind it.

#include "gba/ppu_render.hpp"

#include <algorithm>
#include <cstring>

#include "gba/ppu_line.hpp"
#include "gba/ppu_objects.hpp"

namespace gba {

namespace {

using namespace render;

// Draws BG `n` if the display mode has it; false when it has none.
bool draw_bg(const LineContext& L, int n, Put how, std::uint32_t* row, std::uint8_t* covered = nullptr) {
  const int mode = L.dispcnt() & 7;
  if (mode == 0 || (mode == 1 && n < 2)) {
    draw_text_layer(L, n, how, row, covered);
  } else if ((mode == 1 && n == 2) || (mode == 2 && n >= 2)) {
    draw_affine_layer(L, n, how, row);
  } else if (mode >= 3 && mode <= 5 && n == 2) {
    draw_bitmap_layer(L, how, row);
  } else {
    return false;
  }
  return true;
}

bool bg_enabled(const LineContext& L, int n) { return (L.dispcnt() >> (8 + n)) & 1; }
bool obj_enabled(const LineContext& L) { return (L.dispcnt() >> 12) & 1; }

// The rows and lists of one line; each is written before it is read.
struct LineBuffers {
  LayerRow bg[4];
  NearestRows nearest;
  CoverageRow covered;
  LayerRow obj;
  LayerRow obj_behind; // the OBJ pixel behind the nearest OBJ pixel
  WindowMask window;
  ObjList objs;
};

// The enabled BGs, nearest first: by priority, then by number.
int bgs_nearest_first(const LineContext& L, int (&order)[4]) {
  int count = 0;
  for (int priority = 0; priority < 4; ++priority) {
    for (int n = 0; n < 4; ++n) {
      if (bg_enabled(L, n) && (L.reg(0x8 + 2 * static_cast<std::uint32_t>(n)) & 3) == priority) {
        order[count++] = n;
      }
    }
  }
  return count;
}

// Every layer keeps the nearer pixel in one shared row; the BGs go nearest
// first, so that what a nearer one covers need not be drawn.
void render_direct(const LineContext& L, LineBuffers& buffers, std::uint8_t* out) {
  std::uint32_t* front = columns(buffers.bg[0]);
  std::fill_n(front - kRowPad, kRowPad + L.width + kRowPad, backdrop_key(L)); // with the padding
  std::uint8_t* covered = columns(buffers.covered);
  std::memset(covered - kRowPad, 0, static_cast<std::size_t>(kRowPad + L.width + kRowPad));
  int order[4];
  const int count = bgs_nearest_first(L, order);
  for (int i = 0; i < count; ++i) {
    draw_bg(L, order[i], Put::KeepNearest, front, covered);
  }
  if (obj_enabled(L)) {
    draw_objects(L, buffers.objs, front, nullptr);
  }
  write_nearest_line(L, front, out);
}

// Every layer draws its own row; a layer the window hides on every column
// of the line is left out.
void render_layered(const LineContext& L, const WindowMask* window, bool blending, LineBuffers& buffers,
                    std::uint8_t* out) {
  const WindowSummary shown = window != nullptr ? summarize_window(*window, L.width) : WindowSummary{};
  std::uint32_t* front = columns(buffers.nearest);
  const auto padded = static_cast<std::size_t>(kRowPad + L.width + kRowPad);
  std::fill_n(front - kRowPad, padded, backdrop_key(L));
  std::fill_n(front + kBehindRow - kRowPad, padded, kNoPixel);
  LayerRows layers;
  for (int n = 0; n < 4; ++n) {
    if (!bg_enabled(L, n) || !((shown.any >> n) & 1)) {
      continue;
    }
    if (window == nullptr) {
      draw_bg(L, n, Put::KeepTwoNearest, front); // no window to clip it: straight into the nearest pixels
    } else if (std::uint32_t* row = columns(buffers.bg[n]); draw_bg(L, n, Put::Store, row)) {
      layers.add(row, n, 0, L.width);
    }
  }
  // A line no OBJ crosses adds nothing to the composition, and the OBJ
  // rows only the columns the OBJs cover.
  const ObjList& objs = buffers.objs;
  if (obj_enabled(L) && objs.count > 0 && ((shown.any >> 4) & 1)) {
    const int first = objs.first_column, end = objs.end_column;
    std::uint32_t* obj_front = columns(buffers.obj);
    std::fill(obj_front + first, obj_front + end, kNoPixel);
    layers.add(obj_front, 4, first, end);
    std::uint32_t* behind = nullptr;
    if (blending) {
      // The OBJ behind the nearest one joins the layers too, so that an OBJ
      // never blends with another.
      behind = columns(buffers.obj_behind);
      std::fill(behind + first, behind + end, kNoPixel);
      layers.add(behind, 4, first, end);
    }
    draw_objects(L, objs, obj_front, behind);
  }
  write_layered_line(L, layers, window, shown, front, out);
}

} // namespace

void render_line(std::uint8_t* out, int line, const ScanlineSources& src, int width, int margin_left,
                 bool margins) {
  if (src.dispcnt & 0x80) { // forced blank
    std::memset(out, 0xFF, static_cast<std::size_t>(width) * 3);
    return;
  }
  const LineContext L{src, line, std::min(width, kMaxLineWidth), -margin_left, margins};
  if (L.width <= 0) {
    return;
  }
  LineBuffers buffers;
  if (obj_enabled(L)) {
    find_objects(L, false, buffers.objs);
  }
  const bool windows = (src.dispcnt & 0xE000) != 0;
  const bool blending = blending_possible(L, obj_enabled(L) && buffers.objs.any_semi);
  if (!windows && !blending) {
    render_direct(L, buffers, out);
    return;
  }
  if (windows) {
    build_window_mask(L, buffers.window);
  }
  render_layered(L, windows ? &buffers.window : nullptr, blending, buffers, out);
}

} // namespace gba
