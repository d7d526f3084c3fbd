// Trying a display change: KEEP saves it, REVERT and the end of the
// preview put everything back, a change that fails reverts at once, and a
// restore that fails says so and follows the window.

#include <gtest/gtest.h>

#include "temp_dir.hpp"
#include "ui/display_confirmation.hpp"

namespace velmora {
namespace {

// Stands in for the window: the flags decide whether a change or a restore works, fullscreen_now
// holds the state it is in, and the counters tell how often it was asked.
struct FakeWindow {
  bool apply_ok = true, restore_ok = true, fullscreen_now = false;
  int applies = 0, restores = 0;
  // The callbacks hold this, so a control made anew for each call still works on the same window,
  // and the window must outlive it.
  DisplayControl control() {
    DisplayControl c;
    c.apply = [this](bool borderless, int, int) {
      ++applies;
      // A failed change leaves the window out of fullscreen, whatever was asked for.
      fullscreen_now = apply_ok && borderless;
      return DisplayChange{apply_ok,
                           apply_ok ? "BORDERLESS USES YOUR DESKTOP RESOLUTION." : "DISPLAY CHANGE FAILED."};
    };
    c.placement = [] { return WindowPlacement{10, 20, 720, 480, 0, false}; };
    c.restore = [this](const WindowPlacement&) {
      ++restores;
      // A failed restore leaves fullscreen_now as it was, which the failure test relies on.
      if (restore_ok) {
        fullscreen_now = false;
      }
      return restore_ok;
    };
    c.fullscreen = [this] { return fullscreen_now; };
    return c;
  }
};

// A record with its default values, saved to a file in a folder of its own, and a pending change
// that differs from it in mode and scale.
class DisplayConfirmationTest : public ::testing::Test {
protected:
  void SetUp() override {
    settings.path = dir.str("tessaly-settings.ini");
    pending = {true, 0, 125}; // borderless at 125 %
  }
  test::TempDir dir;
  SettingsRecord settings;
  PendingDisplay pending;
  FakeWindow window;
  DisplayConfirmation confirmation;
};

TEST_F(DisplayConfirmationTest, KeepSavesTheNewMode) {
  ASSERT_TRUE(confirmation.start(settings, pending, window.control(), 1000));
  EXPECT_TRUE(settings.fullscreen);
  EXPECT_EQ(settings.ui_scale, 125);
  EXPECT_FALSE(confirmation.keep_selected()); // REVERT is selected first
  // The preview runs 15 s from the start at 1000, so it ends at 16000. At 15001 there are 999 ms
  // left, which still show as 1 second.
  EXPECT_EQ(confirmation.seconds_left(1000), 15);
  EXPECT_EQ(confirmation.seconds_left(15001), 1);
  confirmation.keep(settings);
  EXPECT_EQ(confirmation.status(), "DISPLAY SETTINGS KEPT.");
  // The line ends on both sides make this match a whole line of the saved file, not part of a
  // longer key or number.
  EXPECT_NE(test::read_text(settings.path).find("\nui_scale=125\n"), std::string::npos);
  // Far beyond the end of the preview, where a change not yet kept would be reverted.
  confirmation.tick(settings, pending, window.control(), 99999); // nothing left to revert
  EXPECT_TRUE(settings.fullscreen);
}

TEST_F(DisplayConfirmationTest, TheEndOfThePreviewRevertsEverything) {
  ASSERT_TRUE(confirmation.start(settings, pending, window.control(), 1000));
  // The last millisecond of the preview; the next tick, at 16000, is the first that reverts.
  confirmation.tick(settings, pending, window.control(), 15999);
  EXPECT_TRUE(confirmation.pending());
  confirmation.tick(settings, pending, window.control(), 16000);
  EXPECT_FALSE(confirmation.pending());
  EXPECT_EQ(window.restores, 1);
  EXPECT_FALSE(settings.fullscreen);
  EXPECT_EQ(settings.ui_scale, 100);
  EXPECT_EQ(pending.ui_scale, 100); // the pending values follow
  EXPECT_EQ(confirmation.status(), "PREVIOUS DISPLAY SETTINGS RESTORED.");
}

TEST_F(DisplayConfirmationTest, FailuresAndNothingToApply) {
  window.apply_ok = false;
  EXPECT_FALSE(confirmation.start(settings, pending, window.control(), 0));
  EXPECT_FALSE(confirmation.pending());
  EXPECT_EQ(confirmation.status(), "DISPLAY CHANGE FAILED."); // the change's own message stays
  EXPECT_EQ(settings.ui_scale, 100);

  // Now the change works and going back does not, so the fake window stays fullscreen after
  // revert.
  window.apply_ok = true;
  window.restore_ok = false;
  pending = {true, 0, 125};
  ASSERT_TRUE(confirmation.start(settings, pending, window.control(), 0));
  confirmation.revert(settings, pending, window.control());
  EXPECT_EQ(confirmation.status(), "RESTORE FAILED. USE YOUR WINDOW CONTROLS.");
  EXPECT_TRUE(settings.fullscreen); // what the window really is

  // Equal to the settings in every value, so start must refuse without asking the window, which
  // the unchanged count shows.
  PendingDisplay same{settings.fullscreen, settings.resolution, settings.ui_scale};
  const int applies = window.applies;
  EXPECT_FALSE(confirmation.start(settings, same, window.control(), 0));
  EXPECT_EQ(window.applies, applies);
}

} // namespace
} // namespace velmora
