/*
 * Pins how text in environment variables becomes presentation, touch and audio switches. The first
 * two tests are tables: a row holds the raw values, with an empty optional for an unset variable,
 * followed by the results expected for them. The ScopedEnv objects of a row must exist before the
 * reader is called, since the reader takes its input from the process environment. The last test
 * shows that an empty value is dropped for some switches and passed on for another.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "environment.hpp"
#include "launch/host_environment.hpp"

namespace velmora {
namespace {

using test::ScopedEnv;

TEST(HostEnvironment, PresentationSwitchesReadEachByItsRule) {
  struct Case {
    std::optional<std::string> hz, blend, vsync, no_vsync, drawable, cadence, cadence_dump;
    std::optional<int> expected_hz;
    bool expected_blend, expected_vsync;
    std::optional<std::pair<int, int>> expected_drawable;
    std::optional<std::string> expected_csv;
  };
  // The rules differ on odd input. "120 " with its trailing space gives no rate, while "2x3junk"
  // still gives 2 by 3; "100" is a plain number and is refused too. Blending is on when unset or
  // empty and off for both "0" and "00". The cadence file depends on the cadence switch: "1" with
  // an empty dump name gives the default name, and with the switch unset "c.csv" is ignored.
  const Case cases[] = {
      {{}, {}, {}, {}, {}, {}, {}, {}, true, false, {}, {}},
      {"120",
       "",
       "1",
       {},
       "1280x720",
       "1",
       "",
       120,
       true,
       true,
       std::pair{1280, 720},
       "_present_cadence.csv"},
      {"120 ", "0", "yes", "1", "0x720", "0", "c.csv", {}, false, false, {}, {}},
      {"165", "00", "", {}, "640x", "on", "c.csv", 165, false, false, {}, "c.csv"},
      {"100", "1", "0", {}, "2x3junk", {}, "c.csv", {}, true, false, std::pair{2, 3}, {}},
  };
  for (const Case& c : cases) {
    ScopedEnv hz("TESSALY_PRESENT_HZ", c.hz);
    ScopedEnv blend("VELMORA_FRAME_BLEND", c.blend);
    ScopedEnv vsync("VELMORA_VSYNC", c.vsync);
    ScopedEnv no_vsync("VELMORA_NO_VSYNC", c.no_vsync);
    ScopedEnv drawable("VELMORA_FORCE_DRAWABLE", c.drawable);
    ScopedEnv cadence("VELMORA_PRESENT_CADENCE", c.cadence);
    ScopedEnv dump("VELMORA_PRESENT_CADENCE_DUMP", c.cadence_dump);
    const PresentationSwitches s = read_presentation_switches();
    // The rate text differs from row to row, so a failure message tells which row broke.
    const std::string label = c.hz.value_or("unset");
    EXPECT_EQ(s.presentation_hz, c.expected_hz) << label;
    EXPECT_EQ(s.frame_blend, c.expected_blend) << label;
    EXPECT_EQ(s.vsync, c.expected_vsync) << label;
    EXPECT_EQ(s.forced_drawable, c.expected_drawable) << label;
    EXPECT_EQ(s.cadence_csv, c.expected_csv) << label;
  }
}

TEST(HostEnvironment, TouchSwitchesReadEachByItsRule) {
  struct Case {
    std::optional<std::string> controls, insets, dpi;
    bool expected_controls;
    std::optional<std::array<int, 4>> expected_insets;
    std::optional<float> expected_dpi;
  };
  // A bad value yields an empty optional, not a partial one: "1,2,3" does not become three insets.
  // The density limit includes 40 itself.
  const Case cases[] = {
      {{}, {}, {}, false, {}, {}},
      {"1", "1,2,3,4", "160", true, std::array{1, 2, 3, 4}, 160.0f},
      {"0", "1,2,3", "39.9", false, {}, {}},                             // three numbers; below 40
      {"", "1,2,3,4x", "dense", false, {}, {}},                          // trailing text; no number
      {"yes", "-5,0,7,-1", "40", true, std::array{-5, 0, 7, -1}, 40.0f}, // the window makes them 0
  };
  for (const Case& c : cases) {
    ScopedEnv controls("VELMORA_TOUCH_CONTROLS", c.controls);
    ScopedEnv insets("VELMORA_SAFE_INSETS", c.insets);
    ScopedEnv dpi("VELMORA_TOUCH_DPI", c.dpi);
    const TouchSwitches t = read_touch_switches();
    const std::string label = c.insets.value_or("unset");
    EXPECT_EQ(t.controls, c.expected_controls) << label;
    EXPECT_EQ(t.insets, c.expected_insets) << label;
    EXPECT_EQ(t.dpi, c.expected_dpi) << label;
  }
}

TEST(HostEnvironment, TracePathsAndAudioSwitchesNeedAValue) {
  {
    ScopedEnv trace("TESSALY_PRESENT_TRACE", "");
    ScopedEnv diagnostic("TESSALY_DIAGNOSTIC_TRACE", "d.csv");
    ScopedEnv screen("VELMORA_SCREEN", "");
    ScopedEnv direct("VELMORA_AUDIO_DIRECT", "0");
    ScopedEnv probe("VELMORA_AUDIO_PROBE", "1");
    ScopedEnv device("VELMORA_AUDIO_DEVICE", "");
    const PresentationSwitches p = read_presentation_switches();
    EXPECT_EQ(p.trace_path, std::nullopt);
    EXPECT_EQ(p.diagnostic_path, "d.csv");
    EXPECT_EQ(p.screen, "") << "set but empty is still given to the screen mode parser";
    const AudioSwitches a = read_audio_switches();
    EXPECT_FALSE(a.direct);
    EXPECT_TRUE(a.probe);
    EXPECT_EQ(a.device, std::nullopt);
  }
  // The objects of the block above are destroyed by now, so these two are set afresh. "yes" counts
  // as on, just like "1".
  ScopedEnv direct("VELMORA_AUDIO_DIRECT", "yes");
  ScopedEnv device("VELMORA_AUDIO_DEVICE", "Speakers");
  const AudioSwitches a = read_audio_switches();
  EXPECT_TRUE(a.direct);
  EXPECT_EQ(a.device, "Speakers");
}

} // namespace
} // namespace velmora
