/*
 * Checks that input settings are built in layers: default_input_config gives the base, and
 * load_input_config lays keybinds.ini and config.ini from a folder over it. The tests compare the
 * resulting InputConfig, including its list of warnings. Stored pad numbers are expanded by
 * decode_pad_code, and hotkeys are tried through hotkey_matches with SDL modifier states.
 * RewindPulse is driven with made-up times, so no test waits.
 */
#include <gtest/gtest.h>

#include <functional>

#include "host/input_config.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

TEST(InputConfig, Defaults) {
  const InputConfig c = default_input_config(true, 50);
  EXPECT_EQ(c.keys[kKeyA], SDL_SCANCODE_X);
  EXPECT_EQ(c.keys[kKeySelect], SDL_SCANCODE_RSHIFT);
  EXPECT_EQ(c.hotkeys[kHotkeyFullscreen].key, SDLK_RETURN);
  EXPECT_TRUE(c.hotkeys[kHotkeyFullscreen].alt);
  // Key 0 is how an unbound hotkey is stored.
  EXPECT_EQ(c.hotkeys[kHotkeyWindowBigger].key, 0);
  EXPECT_EQ(c.fast_forward_multiplier, 10);
  // The additions after the first eleven: only the screenshots are bound.
  EXPECT_EQ(c.hotkeys[kHotkeyScreenshot].key, SDLK_F12);
  // Both screenshot hotkeys share F12, so only the shift flag tells them apart.
  EXPECT_FALSE(c.hotkeys[kHotkeyScreenshot].shift);
  EXPECT_EQ(c.hotkeys[kHotkeyWindowScreenshot].key, SDLK_F12);
  EXPECT_TRUE(c.hotkeys[kHotkeyWindowScreenshot].shift);
  for (const Hotkey unbound :
       {kHotkeyFrameAdvance, kHotkeyTurboToggle, kHotkeyTurboFaster, kHotkeyTurboSlower}) {
    EXPECT_EQ(c.hotkeys[unbound].key, 0) << unbound;
  }
}

TEST(InputConfig, AddedHotkeysAreReadFromTheKeyMap) {
  test::TempDir dir;
  // The lower-case windowscreenshot still finds its hotkey, and its empty value removes the F12
  // default. In "TurboFaster = =" only the first equals sign separates, so the second is the key.
  // The doubled backslash is C++ escaping; the file holds one.
  dir.write_text("config.ini", "[KeyMap]\nScreenshot = F5\nwindowscreenshot =\nFrameAdvance = \\\n"
                               "TurboToggle = Ctrl+T\nTurboFaster = =\nTurboSlower = -\n");
  const InputConfig c = load_input_config(dir.str(), true, 4);
  EXPECT_EQ(c.hotkeys[kHotkeyScreenshot].key, SDLK_F5);
  EXPECT_EQ(c.hotkeys[kHotkeyWindowScreenshot].key, 0);
  EXPECT_EQ(c.hotkeys[kHotkeyFrameAdvance].key, SDLK_BACKSLASH);
  EXPECT_TRUE(hotkey_matches(c.hotkeys[kHotkeyTurboToggle], SDLK_t, KMOD_LCTRL));
  EXPECT_EQ(c.hotkeys[kHotkeyTurboFaster].key, SDLK_EQUALS);
  EXPECT_EQ(c.hotkeys[kHotkeyTurboSlower].key, SDLK_MINUS);
  EXPECT_TRUE(c.warnings.empty());
}

TEST(InputConfig, FilesOverrideDefaults) {
  test::TempDir dir;
  dir.write_text("keybinds.ini",
                 "  # comment\n[Player1]\na = enter\nB=foo\n start = Space # the bar\n[other]\nl = Q\n");
  dir.write_text("config.ini",
                 "[keymap]\nPause = Ctrl+Shift+P\nFullscreen = ctrl+Return\nTurbo =\n"
                 "[Launcher]\nassist_tools = 0\nassist_fast_forward_multiplier = 1\nassist_fast_pad = 104\n");
  const InputConfig c = load_input_config(dir.str(), true, 4);
  EXPECT_EQ(c.keys[kKeyA], SDL_SCANCODE_RETURN);  // "enter" from the fallback names
  EXPECT_EQ(c.keys[kKeyB], SDL_SCANCODE_UNKNOWN); // unknown names unbind
  EXPECT_EQ(c.keys[kKeyStart], SDL_SCANCODE_SPACE);
  EXPECT_EQ(c.keys[kKeyL], SDL_SCANCODE_C);       // other sections are ignored
  EXPECT_EQ(c.hotkeys[kHotkeyFullscreen].key, 0); // lower-case prefix is not a prefix
  EXPECT_EQ(c.hotkeys[kHotkeyTurbo].key, 0);
  EXPECT_FALSE(c.assist_tools);
  EXPECT_EQ(c.fast_forward_multiplier, 2);
  // Axis codes count from 100 in pairs, negative direction first: 104 - 100 = 4, so the axis is 4
  // / 2 = 2, and the remainder 0 means negative.
  const PadBinding pad = decode_pad_code(c.assist_fast_pad);
  EXPECT_EQ(pad.kind, PadBinding::Axis);
  EXPECT_EQ(pad.index, 2);
  EXPECT_FALSE(pad.positive);

  const HotkeyBinding pause = c.hotkeys[kHotkeyPause];
  // Either side's Ctrl and Shift will do and Num Lock is ignored, but otherwise the set must match
  // exactly: an extra Alt or a missing Ctrl fails.
  EXPECT_TRUE(hotkey_matches(pause, SDLK_p, KMOD_LCTRL | KMOD_RSHIFT));
  EXPECT_TRUE(hotkey_matches(pause, SDLK_p, KMOD_RCTRL | KMOD_LSHIFT | KMOD_NUM));
  EXPECT_FALSE(hotkey_matches(pause, SDLK_p, KMOD_CTRL | KMOD_ALT | KMOD_SHIFT));
  EXPECT_FALSE(hotkey_matches(pause, SDLK_p, KMOD_SHIFT));

  // Each typo is named once; a deliberately empty value is no typo.
  EXPECT_EQ(c.warnings, (std::vector<std::string>{
                            "keybinds.ini: unknown key 'foo' for b; that GBA key is unbound",
                            "config.ini: unknown key 'ctrl+Return' for Fullscreen; that hotkey is unbound"}));
}

// Numbers of config.ini that are malformed or outside their key's range
// keep the default (a key number indexes the keyboard state).
TEST(InputConfig, LauncherNumbersOutsideTheirRangeKeepTheDefaults) {
  struct Case {
    const char* line;
    std::function<bool(const InputConfig&)> holds;
  };
  // Built with the same arguments as the loads below, so an ignored line must leave exactly these
  // values; the lambdas hold it by reference.
  const InputConfig defaults = default_input_config(true, 4);
  // The rejected values are negatives, 512 (one past the last SDL scancode index), a number too
  // big for 32 bits, a number with a trailing letter, and pad code 50, which lies between the
  // buttons (up to 21) and the axes (from 100).
  const Case cases[] = {
      {"assist_rewind_key = -1",
       [&](const InputConfig& c) { return c.assist_rewind_key == defaults.assist_rewind_key; }},
      {"assist_rewind_key = 512",
       [&](const InputConfig& c) { return c.assist_rewind_key == defaults.assist_rewind_key; }},
      {"assist_rewind_key = 31", [](const InputConfig& c) { return c.assist_rewind_key == 31; }},
      {"assist_fast_key = 99999999999",
       [&](const InputConfig& c) { return c.assist_fast_key == defaults.assist_fast_key; }},
      {"assist_fast_key = 4x",
       [&](const InputConfig& c) { return c.assist_fast_key == defaults.assist_fast_key; }},
      {"assist_fast_pad = 50",
       [&](const InputConfig& c) { return c.assist_fast_pad == defaults.assist_fast_pad; }},
      {"assist_fast_pad = 111", [](const InputConfig& c) { return c.assist_fast_pad == 111; }},
      {"assist_rewind_pad = -7",
       [&](const InputConfig& c) { return c.assist_rewind_pad == defaults.assist_rewind_pad; }},
  };
  for (const Case& c : cases) {
    // A new folder per case keeps one case's config.ini from reaching the next.
    test::TempDir dir;
    dir.write_text("config.ini", std::string("[Launcher]\n") + c.line + "\n");
    EXPECT_TRUE(c.holds(load_input_config(dir.str(), true, 4))) << c.line;
  }
}

TEST(InputConfig, MissingFilesKeepDefaults) {
  const InputConfig c = load_input_config("/nonexistent-folder", false, 4);
  EXPECT_EQ(c.keys[kKeyB], SDL_SCANCODE_Z);
  EXPECT_FALSE(c.assist_tools);
}

TEST(PadCodes, ButtonsAxesAndNothing) {
  // Button codes are the index plus one, 1 to 21 giving 0 to 20, which leaves 0 free to mean
  // nothing bound.
  EXPECT_EQ(decode_pad_code(1).kind, PadBinding::Button);
  EXPECT_EQ(decode_pad_code(1).index, 0);
  EXPECT_EQ(decode_pad_code(21).index, 20);
  EXPECT_EQ(decode_pad_code(22).kind, PadBinding::None);
  EXPECT_EQ(decode_pad_code(109).index, 4); // left trigger, positive
  EXPECT_TRUE(decode_pad_code(109).positive);
  EXPECT_EQ(decode_pad_code(111).index, 5);
  EXPECT_EQ(decode_pad_code(112).kind, PadBinding::None);
  EXPECT_EQ(decode_pad_code(0).kind, PadBinding::None);
}

TEST(RewindPulse, RepeatsEveryHalfSecondWhileHeld) {
  RewindPulse pulse;
  std::vector<std::uint32_t> pulses;
  // With 16 ms steps the second pulse falls on the first step at or past 500, which is 512. A
  // fourth would need about 1500 ms, and the loop ends at 1200.
  for (std::uint32_t t = 1000; t <= 2200; t += 16) {
    if (pulse.update(true, t)) {
      pulses.push_back(t - 1000);
    }
  }
  ASSERT_EQ(pulses.size(), 3u);
  EXPECT_EQ(pulses[0], 0u);
  EXPECT_GE(pulses[1], 500u);
  EXPECT_LT(pulses[1], 516u);
  EXPECT_GE(pulses[2], 1000u);
  EXPECT_FALSE(pulse.update(false, 2300));
  // Less than half a second has passed since the last pulse, so only the release at 2300 explains
  // this one.
  EXPECT_TRUE(pulse.update(true, 2316)); // a new hold pulses at once
}

} // namespace
} // namespace velmora
