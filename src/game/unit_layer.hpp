#pragma once
// The moving unit lifted out of a frame, so the host can glide it on its
// own between guest frames: the canvas without the unit, the unit's
// visible pixels and the pixels of whatever covers it, both over the
// unit's box.

#include <cstdint>
#include <vector>

namespace velmora {

struct UnitLayer {
  bool present = false;
  std::uint32_t identity = 0; // kind << 16 | character index
  int world_x = 0, world_y = 0;
  int box_x = 0, box_y = 0, box_width = 0, box_height = 0; // canvas pixels
  std::vector<std::uint8_t> behind;                        // 320 x 180 RGB24: the base image without the unit
  std::vector<std::uint32_t> unit;  // box, ARGB: the unit's visible pixels, clear elsewhere
  std::vector<std::uint32_t> above; // box, ARGB: what lies over the unit, clear elsewhere
};

// Fills `layer` from one guest picture's lines rendered three ways, all
// 240 x 160: `base` (the frame without the HUD), `behind` (the same
// without the unit) and `silhouette` (nonzero where the unit's sprites
// are opaque, covered or not). The picture sits at (left, top) of the
// canvas; `canvas_base` is the canvas's base image. No unit pixel: not
// present.
void split_unit_layer(const std::uint8_t* base, const std::uint8_t* behind, const std::uint8_t* silhouette,
                      const std::vector<std::uint8_t>& canvas_base, int left, int top, UnitLayer& layer);

} // namespace velmora
