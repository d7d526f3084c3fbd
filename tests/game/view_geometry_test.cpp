// The expanded view's arithmetic: canvas placement at the world's edges,
// the hardware-scroll correction, scene classification, the combat mirror,
// the checks at a frame's start, and the camera tween's glide and snap.

#include <gtest/gtest.h>

#include <vector>

#include "game/view_geometry.hpp"

namespace velmora {
namespace {

TEST(ViewGeometry, PlacesThePictureInsideTheWorld) {
  struct Case {
    int camera_x, camera_y, tiles_wide, tiles_high;
    int left, top;
  };
  const Case cases[] = {
      {0, 42, 40, 64, 0, 10},      // 40 tiles wide (bw 319): left = camera x, clamped
      {50, 42, 40, 64, 50, 10},    //
      {100, 42, 40, 64, 80, 10},   //
      {40, 42, 30, 64, 80, 10},    // narrower than the canvas: pushed right, clamped at 80
      {30, 42, 138, 64, 30, 10},   // wide world: origin 0, left 30
      {1000, 42, 138, 64, 80, 10}, // bw 1103: origin 783 (bw - 320), left clamped at 80
      {500, 42, 138, 64, 40, 10},  // in the middle: centred
      {500, 20, 138, 64, 40, 0},   // near the top: origin y 32, top 0 (never negative)
      {500, 300, 138, 40, 40, 20}, // near the bottom (bh 320): origin y 75, top clamped at 20
  };
  for (const Case& c : cases) {
    const CanvasPlacement p = battlefield_placement(c.camera_x, c.camera_y, c.tiles_wide, c.tiles_high);
    EXPECT_EQ(p.left, c.left) << c.camera_x << "," << c.camera_y << " in " << c.tiles_wide << "x"
                              << c.tiles_high;
    EXPECT_EQ(p.top, c.top) << c.camera_x << "," << c.camera_y << " in " << c.tiles_wide << "x"
                            << c.tiles_high;
    EXPECT_EQ(p.origin_x, c.camera_x - c.left);
    EXPECT_EQ(p.origin_y, c.camera_y - c.top);
  }
}

TEST(ViewGeometry, TheHardwareScrollCorrectsTheCamerasLowBits) {
  EXPECT_EQ(corrected_camera(0x130, 0x0138), 0x138); // +8
  EXPECT_EQ(corrected_camera(0x130, 0x0120), 0x120); // -16
  EXPECT_EQ(corrected_camera(0x130, 0x0141), 0x130); // +17: not the same scroll
  EXPECT_EQ(corrected_camera(0x1FC, 0x0004), 0x204); // across a 256-pixel boundary
  EXPECT_EQ(corrected_camera(-4, 0x00FC), -4);
}

TEST(ViewGeometry, ClassifiesFramesByScene) {
  EXPECT_EQ(classify_frame(1, 0, 1), FrameKind::Battlefield);
  EXPECT_EQ(classify_frame(1, 0, 129), FrameKind::Battlefield);
  EXPECT_EQ(classify_frame(1, 0, 2), FrameKind::Other);
  EXPECT_EQ(classify_frame(2, 1, 2), FrameKind::BattlefieldMenu);
  EXPECT_EQ(classify_frame(2, 1, 129), FrameKind::BattlefieldMenu);
  EXPECT_EQ(classify_frame(2, 15, 2), FrameKind::Other);
  EXPECT_EQ(classify_frame(2, 1, 130), FrameKind::Other);
  EXPECT_EQ(classify_frame(8, 0, 0), FrameKind::Combat);
  EXPECT_EQ(classify_frame(5, 0, 5), FrameKind::Other);
}

TEST(ViewGeometry, CombatMarginsMirrorThePicture) {
  const int columns[][2] = {{0, 39}, {39, 0}, {40, 0}, {279, 239}, {280, 239}, {319, 200}};
  for (const auto& [canvas, guest] : columns) {
    EXPECT_EQ(combat_mirror(canvas, 40, 240), guest) << canvas;
  }
  const int rows[][2] = {{0, 9}, {9, 0}, {10, 0}, {169, 159}, {170, 159}, {179, 150}};
  for (const auto& [canvas, guest] : rows) {
    EXPECT_EQ(combat_mirror(canvas, 10, 160), guest) << canvas;
  }
}

TEST(ViewGeometry, FrameStartChecks) {
  std::vector<std::uint8_t> palette(1024, 0);
  EXPECT_TRUE(is_black_scene_cut(palette, 0x1F40, 0, 0));
  EXPECT_FALSE(is_black_scene_cut(palette, 0x0080, 0, 0));     // forced blank
  EXPECT_FALSE(is_black_scene_cut(palette, 0x1F40, 0xC1, 16)); // a fade to black
  EXPECT_TRUE(is_black_scene_cut(palette, 0x1F40, 0xC1, 0));   // a fade of strength 0
  palette[1023] = 1;
  EXPECT_FALSE(is_black_scene_cut(palette, 0x1F40, 0, 0));

  const std::uint16_t mosaic_bgs[4] = {0x40, 0x40, 0x40, 0x00};
  MosaicSize size;
  EXPECT_TRUE(full_screen_mosaic(0x0700, mosaic_bgs, 0x3131, size)); // BG3 is off
  EXPECT_EQ(size.horizontal, 2);
  EXPECT_EQ(size.vertical, 4);
  EXPECT_FALSE(full_screen_mosaic(0x0F00, mosaic_bgs, 0x3131, size)); // BG3 on without its bit
  EXPECT_FALSE(full_screen_mosaic(0x0700, mosaic_bgs, 0x2131, size)); // OBJ size differs
  EXPECT_FALSE(full_screen_mosaic(0x0700, mosaic_bgs, 0x0000, size));

  const std::uint8_t a[] = {1, 2}, b[] = {3};
  const std::uint8_t ab[] = {1, 2, 3};
  EXPECT_EQ(map_identity(a, b), map_identity(ab, {}));
  EXPECT_EQ(map_identity({}, {}), 0x811C9DC5u);
  EXPECT_EQ(map_identity(std::span<const std::uint8_t>(ab, 1), {}),
            0x040C5B8Cu); // FNV-1a 32 of the byte 0x01
}

} // namespace
} // namespace velmora
