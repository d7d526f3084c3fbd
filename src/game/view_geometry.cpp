/*
 * Pure arithmetic that places the guest picture in the canvas, sorts frames by scene and tests
 * palette and register values. No state is kept between calls.
 */
#include "game/view_geometry.hpp"

#include <algorithm>

namespace velmora {

CanvasPlacement battlefield_placement(int camera_x, int camera_y, int tiles_wide, int tiles_high) {
  const int bw = tiles_wide * 8 - 1;
  const int bh = tiles_high * 8;
  CanvasPlacement p;
  // A world narrower than the canvas is centred: 239 pixels with the camera at 0 gives a left
  // margin of 40.
  if (bw < kCanvasWidth) {
    p.left = std::clamp(camera_x + (kCanvasWidth - bw) / 2, 0, kMaxLeftMargin);
  } else {
    // The wanted origin is 40 left of the camera, held inside the world: camera 10 gives origin 0
    // and margin 10.
    const int origin_x = std::min(std::max(camera_x - kCentredLeft, 0), bw - kCanvasWidth);
    p.left = std::clamp(camera_x - origin_x, 0, kMaxLeftMargin);
  }
  // The inner max keeps the upper bound from falling below 32 in a low world, which std::clamp
  // requires.
  const int origin_y = std::clamp(camera_y - kCentredTop, 32, std::max(bh - 245, 32));
  p.top = std::clamp(camera_y - origin_y, 0, kMaxTopMargin);
  p.origin_x = camera_x - p.left;
  p.origin_y = camera_y - p.top;
  return p;
}

int corrected_camera(int camera, std::uint16_t scroll_register) {
  // The signed byte handles wrap: camera 254 with register 2 gives +4, hence 258.
  const auto difference =
      static_cast<std::int8_t>(static_cast<std::uint8_t>((scroll_register & 0xFF) - camera));
  return difference >= -16 && difference <= 16 ? camera + difference : camera;
}

FrameKind classify_frame(std::uint32_t scene, std::uint32_t underlying_scene, std::uint32_t next_scene) {
  if (scene == 1 && (next_scene == 1 || next_scene >= 128)) {
    return FrameKind::Battlefield;
  }
  if (scene == 2 && underlying_scene == 1 && (next_scene == 2 || next_scene == 129)) {
    return FrameKind::BattlefieldMenu;
  }
  if (scene == 8) {
    return FrameKind::Combat;
  }
  return FrameKind::Other;
}

int combat_mirror(int canvas, int margin, int guest_size) {
  int guest = canvas - margin;
  if (guest < 0) {
    // The edge pixel repeats: with margin 40, columns 39 and 40 both show guest column 0.
    guest = -1 - guest;
  } else if (guest >= guest_size) {
    guest = 2 * guest_size - 1 - guest;
  }
  return std::clamp(guest, 0, guest_size - 1);
}

std::uint32_t map_identity(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  std::uint32_t hash = 0x811C9DC5u;
  // One running hash covers both spans, so their order matters but the split point does not.
  for (const auto part : {first, second}) {
    for (const std::uint8_t b : part) {
      hash = (hash ^ b) * 16777619u;
    }
  }
  return hash;
}

bool is_black_scene_cut(std::span<const std::uint8_t> palette, std::uint16_t dispcnt, std::uint16_t bldcnt,
                        std::uint16_t bldy) {
  const bool fading_to_black = ((bldcnt >> 6) & 3) == 3 && (bldcnt & 0x3F) != 0 && (bldy & 0x1F) != 0;
  if ((dispcnt & 0x80) != 0 || fading_to_black) {
    return false;
  }
  return std::all_of(palette.begin(), palette.end(), [](std::uint8_t b) { return b == 0; });
}

bool full_screen_mosaic(std::uint16_t dispcnt, const std::uint16_t bgcnt[4], std::uint16_t mosaic,
                        MosaicSize& size) {
  const std::uint8_t bg = mosaic & 0xFF;
  const std::uint8_t obj = mosaic >> 8;
  if (bg == 0 || bg != obj) {
    return false;
  }
  for (int n = 0; n < 4; ++n) {
    if ((dispcnt & (0x100 << n)) != 0 && (bgcnt[n] & 0x40) == 0) {
      return false;
    }
  }
  // Each nibble holds a size less one: 0x31 gives 2 wide and 4 high.
  size = {(bg & 15) + 1, (bg >> 4) + 1};
  return true;
}

} // namespace velmora
