#pragma once
// The arithmetic of the expanded view: where the 240x160 guest picture
// sits in the 320x180 canvas, which scene a frame belongs to, the combat
// mirror, and the checks made at the start of each frame.

#include <cstdint>
#include <span>

namespace velmora {

inline constexpr int kCanvasWidth = 320;
inline constexpr int kCanvasHeight = 180;
inline constexpr int kMaxLeftMargin = kCanvasWidth - 240; // 80
inline constexpr int kMaxTopMargin = kCanvasHeight - 160; // 20
// Frames that are not expanded sit in the middle.
inline constexpr int kCentredLeft = 40;
inline constexpr int kCentredTop = 10;

struct CanvasPlacement {
  int left = kCentredLeft; // the guest picture's position in the canvas
  int top = kCentredTop;
  int origin_x = 0; // the canvas's top-left corner in world pixels
  int origin_y = 0;
};

// For a camera at (x, y) world pixels over a world of `tiles_wide` x
// `tiles_high` 8-pixel tiles: the margins that keep the canvas inside the
// world where it can.
CanvasPlacement battlefield_placement(int camera_x, int camera_y, int tiles_wide, int tiles_high);

// The guest picture's own hardware scroll is exact in its low bits: when
// the low byte of the scroll register differs from the camera's by at most
// 16 (as a signed byte), the camera takes the difference.
int corrected_camera(int camera, std::uint16_t scroll_register);

enum class FrameKind { Other, Battlefield, BattlefieldMenu, Combat };
FrameKind classify_frame(std::uint32_t scene, std::uint32_t underlying_scene, std::uint32_t next_scene);

// In combat the picture sits at (40, 10) and the margins mirror it: the
// guest column (or row) a canvas column shows.
int combat_mirror(int canvas, int margin, int guest_size);

// The FNV-1a 32-bit hash that identifies the loaded map.
std::uint32_t map_identity(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

// A scene cut: all 512 palette entries black, the display not blanked and
// no fade to black under way.
bool is_black_scene_cut(std::span<const std::uint8_t> palette, std::uint16_t dispcnt, std::uint16_t bldcnt,
                        std::uint16_t bldy);

// A full-screen mosaic: the same nonzero BG and OBJ sizes, and every enabled
// BG0..BG3 with its mosaic bit. The sizes (1..16) or nothing.
struct MosaicSize {
  int horizontal = 1, vertical = 1;
};
bool full_screen_mosaic(std::uint16_t dispcnt, const std::uint16_t bgcnt[4], std::uint16_t mosaic,
                        MosaicSize& size);

} // namespace velmora
