/*
 * Follows the light level from its normal source, a provider callback, to a manual override and
 * back. Calls to apply raise, lower or release the override by its three flags, printing a line
 * for each change, while level reports whichever source is in force.
 */
#include <gtest/gtest.h>

#include "captured_output.hpp"
#include "launch/solar_control.hpp"

namespace velmora {
namespace {

TEST(SolarLightControl, OverrideStepsThroughNineLevels) {
  SolarLightControl control([] { return std::uint8_t{42}; });
  EXPECT_EQ(control.level(), 42); // the game's provider
  auto out = test::capture_output([&] {
    // The first step up from "off" lands on level 1, whose brightness is 0, below the provider's
    // 42.
    control.apply(true, false, false); // off -> level 1
    control.apply(true, false, false);
    return 0;
  });
  EXPECT_EQ(out.out, "solar_level=1/9 brightness=0 (override; SolarLive releases)\n"
                     "solar_level=2/9 brightness=8 (override; SolarLive releases)\n");
  EXPECT_EQ(control.level(), 8);
  test::capture_output([&] {
    // Twelve steps from level 2 would pass the top; the level stops at 9.
    for (int i = 0; i < 12; ++i) {
      control.apply(true, false, false);
    }
    return 0;
  });
  EXPECT_EQ(control.override_level(), 9);
  EXPECT_EQ(control.level(), 159);
  out = test::capture_output([&] {
    control.apply(true, true, false); // both: nothing
    control.apply(false, false, true);
    return 0;
  });
  EXPECT_EQ(out.out, "solar_override=off (game provider resumes)\n");
  EXPECT_EQ(control.level(), 42);
}

TEST(SolarLightControl, DimmerStartsAtTheBrightestLevel) {
  SolarLightControl control;
  EXPECT_EQ(control.level(), 0);
  const auto out = test::capture_output([&] {
    // Lowering from "off" enters at the top level, so the first press gives 9 and not 1.
    control.apply(false, true, false);
    control.apply(false, false, true);
    return 0;
  });
  EXPECT_EQ(out.out, "solar_level=9/9 brightness=159 (override; SolarLive releases)\n"
                     "solar_override=off (no provider, sensor dark)\n");
}

} // namespace
} // namespace velmora
