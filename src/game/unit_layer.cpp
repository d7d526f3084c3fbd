/*
 * Separates the moving unit from a frame by comparing the picture with and without it. The
 * silhouette gives the bounding box, and each pixel in the box is then sorted into unit, cover or
 * neither. The canvas copy is repaired wherever the unit was visible.
 */
#include "game/unit_layer.hpp"

#include <algorithm>
#include <cstring>

#include "game/view_geometry.hpp"

namespace velmora {

namespace {

constexpr int kGuestWidth = 240, kGuestHeight = 160;

// Alpha is always 255, so black stays distinct from the 0 that marks a clear pixel.
std::uint32_t argb(const std::uint8_t* rgb) {
  return 0xFF000000u | static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 |
         rgb[2];
}

} // namespace

void split_unit_layer(const std::uint8_t* base, const std::uint8_t* behind, const std::uint8_t* silhouette,
                      const std::vector<std::uint8_t>& canvas_base, int left, int top, UnitLayer& layer) {
  layer.present = false;
  // The box starts inside out; x1 is still -1 if no silhouette pixel was found.
  int x0 = kGuestWidth, y0 = kGuestHeight, x1 = -1, y1 = -1;
  for (int y = 0; y < kGuestHeight; ++y) {
    for (int x = 0; x < kGuestWidth; ++x) {
      if (silhouette[y * kGuestWidth + x] != 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    }
  }
  if (x1 < 0) {
    return;
  }
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  layer.box_x = left + x0;
  layer.box_y = top + y0;
  layer.box_width = w;
  layer.box_height = h;
  layer.behind = canvas_base;
  layer.unit.assign(static_cast<std::size_t>(w) * h, 0);
  layer.above.assign(static_cast<std::size_t>(w) * h, 0);
  bool visible = false;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const std::size_t guest = static_cast<std::size_t>(y * kGuestWidth + x);
      const std::size_t box = static_cast<std::size_t>((y - y0) * w + (x - x0));
      const std::size_t canvas = static_cast<std::size_t>((top + y) * kCanvasWidth + left + x);
      // A difference means the unit shows here. A silhouette pixel without one is covered, or has
      // the same colour as what lies behind, and goes to the cover layer.
      if (std::memcmp(base + guest * 3, behind + guest * 3, 3) != 0) {
        layer.unit[box] = argb(base + guest * 3);
        std::memcpy(layer.behind.data() + canvas * 3, behind + guest * 3, 3);
        visible = true;
      } else if (silhouette[guest] != 0) {
        layer.above[box] = argb(canvas_base.data() + canvas * 3);
      }
    }
  }
  // A wholly covered unit has a box but no visible pixel, so it is not present.
  layer.present = visible;
}

} // namespace velmora
