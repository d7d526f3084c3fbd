// The on-screen pad: its layout in landscape and portrait, which keys a
// point presses, and fingers that press, slide and let go.

#include <gtest/gtest.h>

#include "touch/touch_pad.hpp"

namespace velmora {
namespace {

// 960 x 640 filled by the picture at 4 px/mm: D-pad radius 46, A/B 26,
// margin 16.
TouchPadPlacement landscape() {
  TouchPadPlacement p;
  p.drawable_w = 960;
  p.drawable_h = 640;
  p.layout_w = 960;
  p.layout_h = 640;
  p.px_per_mm = 4;
  return p;
}

TEST(TouchPad, LandscapeLayout) {
  const TouchPadGeometry pad = compute_touch_pad(landscape());
  EXPECT_FLOAT_EQ(pad.dpad_r, 46);
  EXPECT_FLOAT_EQ(pad.dpad_x, 62);
  EXPECT_FLOAT_EQ(pad.dpad_y, 554);
  EXPECT_NEAR(pad.a_x, 918, 1e-3);
  EXPECT_NEAR(pad.a_y, 530.6, 1e-3);
  EXPECT_NEAR(pad.b_x, 858.2, 1e-3);
  EXPECT_NEAR(pad.b_y, 577.4, 1e-3);
  EXPECT_FLOAT_EQ(pad.l.x, 16);
  EXPECT_FLOAT_EQ(pad.l.y, 16);
  EXPECT_FLOAT_EQ(pad.r.x, 872);
  EXPECT_FLOAT_EQ(pad.select.x, 424);
  EXPECT_FLOAT_EQ(pad.start.x, 492);
  EXPECT_FLOAT_EQ(pad.start.y, 606);

  // Room beside a narrow picture centres the D-pad and the buttons in it.
  TouchPadPlacement pillar = landscape();
  pillar.layout_x = 240;
  pillar.layout_w = 480;
  const TouchPadGeometry wide = compute_touch_pad(pillar);
  EXPECT_FLOAT_EQ(wide.dpad_x, 120);
  EXPECT_NEAR((wide.a_x + wide.b_x) / 2, 840, 1e-3);

  // Insets move everything inside the safe area.
  TouchPadPlacement inset = landscape();
  inset.inset_left = 30;
  inset.inset_bottom = 20;
  const TouchPadGeometry safe = compute_touch_pad(inset);
  EXPECT_FLOAT_EQ(safe.dpad_x, 92);
  EXPECT_FLOAT_EQ(safe.dpad_y, 534);
}

TEST(TouchPad, PortraitLayoutSitsBelowThePicture) {
  TouchPadPlacement p;
  p.drawable_w = 720;
  p.drawable_h = 1280;
  p.layout_w = 720;
  p.layout_h = 480;
  p.px_per_mm = 4;
  const TouchPadGeometry pad = compute_touch_pad(p);
  EXPECT_FLOAT_EQ(pad.l.y, 480);
  EXPECT_FLOAT_EQ(pad.dpad_x, 62);
  EXPECT_FLOAT_EQ(pad.dpad_y, 880);
  EXPECT_FLOAT_EQ(pad.a_x, 678);
  EXPECT_NEAR(pad.b_x, 618.2, 1e-3);
  EXPECT_FLOAT_EQ(pad.select.y, 1250);

  // A narrow screen shrinks the pad, down to 0.65.
  p.drawable_w = 128;
  p.layout_w = 128;
  EXPECT_NEAR(compute_touch_pad(p).dpad_r, 46 * 0.65, 1e-3);
}

TEST(TouchPad, HitTest) {
  const TouchPadGeometry pad = compute_touch_pad(landscape());
  struct Case {
    float x, y;
    std::uint16_t keys;
  };
  const Case cases[] = {
      {918, 530.6f, kPadA},
      {858.2f, 577.4f, kPadB},
      {918 + 33, 530.6f, kPadA}, // inside 1.3 r
      {918 + 35, 530.6f, 0},
      {62 + 30, 554, kPadRight},
      {62 - 30, 554, kPadLeft},
      {62, 554 - 30, kPadUp},
      {62, 554 + 60, kPadDown},      // within 1.35 R
      {62, 554 + 63, 0},             // beyond it
      {62 + 20, 554 + 20, kPadDown}, // a tie between the arms goes vertical
      {62 - 20, 554 - 20, kPadUp},
      {62 + 5, 554 - 5, 0},       // the dead zone
      {424 - 7, 610, kPadSelect}, // 2 mm of slop around the rectangles
      {424 - 9, 610, 0},
      {500, 610, kPadStart},
      {20, 20, kPadL},
      {950, 40, kPadR},
      {480, 320, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(touch_pad_hit(pad, c.x, c.y), c.keys) << c.x << "," << c.y;
  }
}

TEST(TouchPad, FingersPressSlideAndLetGo) {
  const TouchPadGeometry pad = compute_touch_pad(landscape());
  TouchPadFingers fingers;
  EXPECT_EQ(fingers.down(7, 918, 530, true, pad), PadFingerResult::Pad);
  EXPECT_EQ(fingers.held(), kPadA);
  EXPECT_EQ(fingers.motion(7, 858, 577, pad), PadFingerResult::Pad); // slid onto B
  EXPECT_EQ(fingers.held(), kPadB);
  EXPECT_EQ(fingers.down(8, 92, 554, true, pad), PadFingerResult::Pad);
  EXPECT_EQ(fingers.held(), kPadB | kPadRight);
  EXPECT_EQ(fingers.motion(7, 480, 320, pad), PadFingerResult::Pad); // off the pad: still a pad finger
  EXPECT_EQ(fingers.held(), kPadRight);
  EXPECT_EQ(fingers.up(8), PadFingerResult::Pad);
  EXPECT_EQ(fingers.held(), 0);

  // Elsewhere, or with the pad hidden, fingers go on to the touch layer.
  EXPECT_EQ(fingers.down(9, 480, 320, true, pad), PadFingerResult::Forward);
  EXPECT_EQ(fingers.motion(9, 918, 530, pad), PadFingerResult::Forward);
  EXPECT_EQ(fingers.down(10, 918, 530, false, pad), PadFingerResult::Forward);
  EXPECT_EQ(fingers.held(), 0);
  EXPECT_EQ(fingers.up(9), PadFingerResult::Forward);
  EXPECT_EQ(fingers.up(9), PadFingerResult::Dropped);
  EXPECT_EQ(fingers.motion(42, 1, 1, pad), PadFingerResult::Dropped);

  for (int id = 20; id < 28; ++id) {
    EXPECT_NE(fingers.down(id, 918, 530, true, pad), PadFingerResult::Dropped);
  }
  EXPECT_EQ(fingers.down(99, 918, 530, true, pad), PadFingerResult::Dropped); // the eleventh
  fingers.clear();
  EXPECT_EQ(fingers.held(), 0);
}

} // namespace
} // namespace velmora
