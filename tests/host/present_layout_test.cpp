/*
 * Checks where a picture is placed inside a drawable, given both sizes and a view kind. Native and
 * Adaptive fit by aspect and round, while Expanded steps in whole units of the reduced aspect. The
 * last number is the whole-number scale, or 0 when none is reported.
 */
#include <gtest/gtest.h>

#include "host/present_layout.hpp"

namespace velmora {
namespace {

void expect_layout(const PresentLayout& l, int x, int y, int w, int h, int scale) {
  EXPECT_EQ(l.x, x);
  EXPECT_EQ(l.y, y);
  EXPECT_EQ(l.w, w);
  EXPECT_EQ(l.h, h);
  EXPECT_EQ(l.integer_scale, scale);
}

TEST(PresentLayout, NativeLetterboxes) {
  // The picture is exactly three times its size here, yet Native reports 0.
  expect_layout(compute_present_layout(720, 480, 240, 160, ViewKind::Native), 0, 0, 720, 480, 0);
  expect_layout(compute_present_layout(1920, 1080, 240, 160, ViewKind::Native), 150, 0, 1620, 1080, 0);
  // The height is 800 * 160 / 240 = 533.3, cut to 533, and the top margin is 267 / 2, cut to 133.
  expect_layout(compute_present_layout(800, 800, 240, 160, ViewKind::Native), 0, 133, 800, 533, 0);
}

TEST(PresentLayout, ExpandedKeepsTheExactAspect) {
  // 320 x 180 reduces to 16 x 9 units; 1920 x 1080 holds 120 units: 6 x 320.
  expect_layout(compute_present_layout(1920, 1080, 320, 180, ViewKind::Expanded), 0, 0, 1920, 1080, 6);
  // 1000 x 600: 62 units (not a multiple of the gcd 20): no integer scale.
  expect_layout(compute_present_layout(1000, 600, 320, 180, ViewKind::Expanded), 4, 21, 992, 558, 0);
  // Not even one 16 x 9 unit fits into 10 x 5, so the layout is empty.
  expect_layout(compute_present_layout(10, 5, 320, 180, ViewKind::Expanded), 0, 0, 0, 0, 0);
}

TEST(PresentLayout, AdaptiveRoundsAndDetectsExactScales) {
  expect_layout(compute_present_layout(1000, 500, 240, 160, ViewKind::Adaptive), 125, 0, 750, 500, 0);
  // 720 / 240 = 3 and 3 * 160 = 480 is exact, so the scale is 3; above, 500 / 160 is not whole.
  expect_layout(compute_present_layout(720, 1000, 240, 160, ViewKind::Adaptive), 0, 260, 720, 480, 3);
}

TEST(PresentLayout, SafeTopInsetOnPortraitDrawables) {
  const auto layout = compute_present_layout(720, 1000, 240, 160, ViewKind::Adaptive, 40);
  // The inset takes the place of the centred position, 260, instead of being added to it.
  EXPECT_EQ(layout.y, 40);
  EXPECT_EQ(compute_present_layout(720, 1000, 240, 160, ViewKind::Native, 40).y, 260); // native ignores it
}

} // namespace
} // namespace velmora
