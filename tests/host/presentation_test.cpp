#include <gtest/gtest.h>

#include <vector>

#include "host/frame_blender.hpp"
#include "host/screen_colour.hpp"

namespace velmora {
namespace {

std::vector<std::uint8_t> flat(std::uint8_t v, std::size_t pixels = 4) {
  return std::vector<std::uint8_t>(pixels * 3, v);
}

TEST(FrameBlender, AveragesConsecutiveFramesOnly) {
  FrameBlender blender;
  const auto f10 = flat(100), f11 = flat(201), f13 = flat(50);
  EXPECT_EQ(blender.blend(f10.data(), 2, 2, 10)[0], 100);     // nothing before it
  EXPECT_EQ(blender.blend(f11.data(), 2, 2, 11)[0], 151);     // (100 + 201 + 1) >> 1
  EXPECT_EQ(blender.blend(f11.data(), 2, 2, 11)[0], 151);     // the same frame again
  EXPECT_EQ(blender.blend(f13.data(), 2, 2, 13)[0], 50);      // a gap: no blending
  EXPECT_EQ(blender.blend(f10.data(), 2, 2, -1), f10.data()); // no sequence: passes through
  EXPECT_EQ(blender.blend(f11.data(), 2, 2, 14)[0], 201);     // and restarts
}

TEST(FrameBlender, SizeChangeAndSwitch) {
  FrameBlender blender;
  const auto small = flat(10), big = flat(30, 8);
  blender.blend(small.data(), 2, 2, 1);
  EXPECT_EQ(blender.blend(big.data(), 4, 2, 2)[0], 30); // new size: starts over
  blender.set_enabled(false);
  EXPECT_EQ(blender.blend(small.data(), 2, 2, 3), small.data());
}

TEST(ScreenColour, ModeNames) {
  EXPECT_EQ(parse_screen_mode("backlit"), ScreenMode::Backlit);
  EXPECT_EQ(parse_screen_mode("classic"), ScreenMode::Classic);
  EXPECT_FALSE(parse_screen_mode("Backlit"));
  EXPECT_FALSE(parse_screen_mode(""));
  EXPECT_EQ(ScreenColourTable::build(ScreenMode::Raw), nullptr);
}

TEST(ScreenColour, KnownEntries) {
  const auto classic = ScreenColourTable::build(ScreenMode::Classic);
  // White mixes to (305, 270, 280) / 255 before the 1/2.2 power and the
  // 0.9107 scale: 252, 238, 242. Red alone: 232 red, (10/255) green -> 53.
  EXPECT_EQ(classic->at(31, 31, 31), (std::array<std::uint8_t, 3>{252, 238, 242}));
  EXPECT_EQ(classic->at(31, 0, 0)[0], 232);
  EXPECT_EQ(classic->at(31, 0, 0)[1], 53);
  EXPECT_EQ(classic->at(0, 0, 0), (std::array<std::uint8_t, 3>{0, 0, 0}));
  for (const ScreenMode mode : {ScreenMode::Unlit, ScreenMode::Frontlit, ScreenMode::Backlit}) {
    const auto table = ScreenColourTable::build(mode);
    const auto black = table->at(0, 0, 0);
    const auto white = table->at(31, 31, 31);
    // Black is lifted; white stays near neutral and below full brightness.
    EXPECT_GT(black[0], 0);
    EXPECT_EQ(black[0], black[1]);
    EXPECT_LT(white[1], 255);
    EXPECT_NEAR(white[0], white[2], 12);
  }
  // The lift sets black: sRGB of 0.055 and of 0.03 (unlit, frontlit).
  EXPECT_EQ(ScreenColourTable::build(ScreenMode::Unlit)->at(0, 0, 0)[0], 66);
  EXPECT_EQ(ScreenColourTable::build(ScreenMode::Frontlit)->at(0, 0, 0)[0], 48);
}

TEST(ScreenColour, AppliesToFrames) {
  const auto table = ScreenColourTable::build(ScreenMode::Classic);
  const std::vector<std::uint8_t> frame = {255, 255, 255, 0, 0, 0};
  std::vector<std::uint8_t> out(6);
  table->apply(frame.data(), out.data(), 2);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{252, 238, 242, 0, 0, 0}));
}

} // namespace
} // namespace velmora
