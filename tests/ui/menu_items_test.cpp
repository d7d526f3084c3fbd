// The pause menu's rows: what they show, which can be changed, and what
// adjusting them does, with the limits and the HD preset.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "ui/menu_items.hpp"

namespace velmora {
namespace {

// Drives describe_menu_row and adjust_menu_row directly, with no window and no key handling. A
// MenuView and a row index pick the row. SettingsRecord holds the saved values, PendingDisplay the
// display choices waiting for APPLY, and MenuLimits what the build or launch options rule out.
// Adjusting edits one of the two records in place and returns a MenuAction that tells the caller
// what to do next, so the tests check the returned action and the records together. Rows are
// addressed by number, so inserting or reordering rows means updating the indices used here.
constexpr MenuView kControls{MenuCategory::Controls, false};
constexpr MenuView kVideo{MenuCategory::Video, false};
// The second member selects the advanced sub-view, which shares the Video category but has its own
// row numbering: row 4 here is not a row of kVideo.
constexpr MenuView kAdvanced{MenuCategory::Video, true};
constexpr MenuView kAudio{MenuCategory::Audio, false};
constexpr MenuView kDisplay{MenuCategory::Display, false};

TEST(MenuItems, RowCountsAndExitGame) {
  EXPECT_EQ(menu_row_count(kControls), 5);
  EXPECT_EQ(menu_row_count(kVideo), 2);
  EXPECT_EQ(menu_row_count(kAdvanced), 10);
  EXPECT_EQ(menu_row_count(kAudio), 3); // with STEREO last
  EXPECT_EQ(menu_row_count({MenuCategory::Gameplay, false}), 7);
  EXPECT_EQ(menu_row_count(kDisplay), 7); // with ON-SCREEN MESSAGES last
  SettingsRecord s;
  PendingDisplay p;
  // The count leaves EXIT GAME out: AUDIO has rows 0 to 2, and the index equal to the count, 3,
  // describes the exit row.
  const MenuRow exit = describe_menu_row(s, p, kAudio, 3, {});
  EXPECT_EQ(exit.label, "EXIT GAME");
  EXPECT_EQ(exit.help, "CLOSE THE GAME WINDOW.");
}

// This build's missing features dim exactly their rows; each row keeps its
// value, loses its stepper and says it is not available.
TEST(MenuItems, RowsOfMissingFeaturesAreDimmed) {
  const MenuView gameplay{MenuCategory::Gameplay, false};
  const struct {
    MenuView view;
    std::vector<int> missing_rows;
  } views[] = {
      {kControls, {}}, // mouse control and the edge camera are built
      {kVideo, {}},    {kAdvanced, {4, 5, 6, 7}}, {kAudio, {}}, {gameplay, {}}, {kDisplay, {}},
  };
  SettingsRecord s;
  // Some rows depend on other settings: the edge camera needs the mouse, ADVANCED needs HD and the
  // rate needs smoothing. Turning them all on leaves the missing features as the one reason a row
  // can be dimmed.
  s.mouse = s.edge_camera = s.hd_enabled = s.camera_smoothing = true;
  PendingDisplay p;
  p.resolution = s.resolution + 1; // APPLY has something to apply
  // The first member is the launch option that forces HD off, kept false here so that it dims
  // nothing; the second is the set of features to treat as missing.
  const MenuLimits missing{false, kFeaturesNotBuilt};
  for (const auto& v : views) {
    for (int row = 0; row < menu_row_count(v.view); ++row) {
      const bool dimmed =
          std::find(v.missing_rows.begin(), v.missing_rows.end(), row) != v.missing_rows.end();
      // The same row without limits is the baseline. It has to be enabled there, or a dimmed row
      // in the limited description would prove nothing about the missing feature.
      const MenuRow built = describe_menu_row(s, p, v.view, row, {});
      const MenuRow shown = describe_menu_row(s, p, v.view, row, missing);
      EXPECT_TRUE(built.enabled) << built.label;
      EXPECT_EQ(shown.enabled, !dimmed) << shown.label;
      EXPECT_EQ(shown.value, built.value) << shown.label;
      EXPECT_EQ(shown.help, dimmed ? std::string(kNotAvailableHelp) : built.help) << shown.label;
      // Adjusting writes into its arguments, so it gets copies; s and p must stay as they are for
      // the rows still to come.
      SettingsRecord changed = s;
      PendingDisplay pending = p;
      if (dimmed) {
        EXPECT_FALSE(shown.stepper) << shown.label;
        EXPECT_EQ(adjust_menu_row(changed, pending, v.view, row, 1, missing), MenuAction::None)
            << shown.label;
        // Comparing the settings as text covers every value that settings_text writes, so a change
        // to an unrelated setting would show up too.
        EXPECT_EQ(settings_text(changed), settings_text(s)) << shown.label;
      }
    }
  }
}

TEST(MenuItems, StepsStopAtTheirLimits) {
  struct Case {
    const char* what;
    MenuView view;
    int row;
    // Runs on default-constructed records, so a case sets just the values that differ from the
    // defaults.
    std::function<void(SettingsRecord&, PendingDisplay&)> before;
    int direction;
    std::function<bool(const SettingsRecord&, const PendingDisplay&)> after;
    MenuAction action;
  };
  const Case cases[] = {
      {"volume 98 up", kAudio, 0, [](SettingsRecord& s, PendingDisplay&) { s.volume = 98; }, 1,
       [](const SettingsRecord& s, const PendingDisplay&) { return s.volume == 100; }, MenuAction::Saved},
      {"volume 3 down", kAudio, 0, [](SettingsRecord& s, PendingDisplay&) { s.volume = 3; }, -1,
       [](const SettingsRecord& s, const PendingDisplay&) { return s.volume == 0; }, MenuAction::Saved},
      {"volume 100 up", kAudio, 0, [](SettingsRecord& s, PendingDisplay&) { s.volume = 100; }, 1,
       [](const SettingsRecord& s, const PendingDisplay&) { return s.volume == 100; }, MenuAction::None},
      {"edge speed 6 up", kControls, 3, [](SettingsRecord& s, PendingDisplay&) { s.edge_speed = 6; }, 1,
       [](const SettingsRecord& s, const PendingDisplay&) { return s.edge_speed == 6; }, MenuAction::None},
      {"overlay 125 up", kDisplay, 2, [](SettingsRecord&, PendingDisplay& p) { p.ui_scale = 125; }, 1,
       [](const SettingsRecord& s, const PendingDisplay& p) {
         // The new overlay size goes to the pending record alone: 125 becomes 150 there while the
         // saved value stays at its default of 100, which is why the action is PendingChanged and
         // not Saved.
         return p.ui_scale == 150 && s.ui_scale == 100;
       },
       MenuAction::PendingChanged},
      {"overlay 150 up", kDisplay, 2, [](SettingsRecord&, PendingDisplay& p) { p.ui_scale = 150; }, 1,
       [](const SettingsRecord&, const PendingDisplay& p) { return p.ui_scale == 150; }, MenuAction::None},
      {"overlay 75 down", kDisplay, 2, [](SettingsRecord&, PendingDisplay& p) { p.ui_scale = 75; }, -1,
       [](const SettingsRecord&, const PendingDisplay& p) { return p.ui_scale == 75; }, MenuAction::None},
      {"rate 100 down", kDisplay, 5,
       [](SettingsRecord& s, PendingDisplay&) {
         // Without smoothing the rate row ignores the step and returns None, as a later case
         // checks, so this has to be on for the rate to move.
         s.camera_smoothing = true;
         // Down from 100 lands on 165, so this row does not stop at an end as the volume does.
         s.presentation_hz = 100;
       },
       -1, [](const SettingsRecord& s, const PendingDisplay&) { return s.presentation_hz == 165; },
       MenuAction::Saved},
      {"rate 144 up", kDisplay, 5,
       [](SettingsRecord& s, PendingDisplay&) {
         s.camera_smoothing = true;
         // From 144 the neighbours are 165 upwards and 120 downwards; the rate moves through set
         // values, not by a fixed amount.
         s.presentation_hz = 144;
       },
       1, [](const SettingsRecord& s, const PendingDisplay&) { return s.presentation_hz == 165; },
       MenuAction::Saved},
      {"rate 144 down", kDisplay, 5,
       [](SettingsRecord& s, PendingDisplay&) {
         s.camera_smoothing = true;
         s.presentation_hz = 144;
       },
       -1, [](const SettingsRecord& s, const PendingDisplay&) { return s.presentation_hz == 120; },
       MenuAction::Saved},
      {"rate without smoothing", kDisplay, 5,
       [](SettingsRecord& s, PendingDisplay&) { s.presentation_hz = 120; }, 1,
       [](const SettingsRecord& s, const PendingDisplay&) { return s.presentation_hz == 120; },
       MenuAction::None},
      {"mouse off dims the edge camera", kControls, 1,
       [](SettingsRecord& s, PendingDisplay&) { s.mouse = false; }, 1,
       [](const SettingsRecord& s, const PendingDisplay&) { return s.edge_camera; }, MenuAction::None},
      {"resolution while borderless", kDisplay, 1,
       [](SettingsRecord&, PendingDisplay& p) { p.borderless = true; }, 1,
       [](const SettingsRecord&, const PendingDisplay& p) { return p.resolution == 0; }, MenuAction::None},
      {"apply with nothing changed", kDisplay, 3, [](SettingsRecord&, PendingDisplay&) {}, 1,
       [](const SettingsRecord&, const PendingDisplay&) { return true; }, MenuAction::None},
      {"apply with a new size", kDisplay, 3, [](SettingsRecord&, PendingDisplay& p) { p.ui_scale = 125; }, 1,
       [](const SettingsRecord&, const PendingDisplay&) { return true; }, MenuAction::ApplyDisplay},
      {"advanced without HD", kVideo, 1, [](SettingsRecord& s, PendingDisplay&) { s.hd_enabled = false; }, 1,
       [](const SettingsRecord&, const PendingDisplay&) { return true; }, MenuAction::None},
      {"advanced with HD", kVideo, 1, [](SettingsRecord&, PendingDisplay&) {}, 1,
       [](const SettingsRecord&, const PendingDisplay&) { return true; }, MenuAction::OpenAdvanced},
      {"on-screen messages off", kDisplay, 6, [](SettingsRecord&, PendingDisplay&) {}, 1,
       [](const SettingsRecord& s, const PendingDisplay&) { return !s.osd_messages; }, MenuAction::Saved},
      {"stereo off", kAudio, 2, [](SettingsRecord&, PendingDisplay&) {}, 1,
       [](const SettingsRecord& s, const PendingDisplay&) { return !s.stereo; }, MenuAction::Saved},
  };
  for (const Case& c : cases) {
    // Fresh records for each case keep one case's changes from reaching the next.
    SettingsRecord s;
    PendingDisplay p;
    c.before(s, p);
    // The action matters as much as the value: volume 98 up ends at 100 and returns Saved, while
    // 100 up also ends at 100 but returns None, because nothing changed.
    EXPECT_EQ(adjust_menu_row(s, p, c.view, c.row, c.direction, {}), c.action) << c.what;
    EXPECT_TRUE(c.after(s, p)) << c.what;
  }
}

TEST(MenuItems, ValuesAsShown) {
  SettingsRecord s;
  // The legacy scale is shown while the pending resolution is 0, giving LEGACY 3X; any other
  // resolution index hides it.
  s.scale = 3;
  s.presentation_hz = 144;
  PendingDisplay p;
  EXPECT_EQ(describe_menu_row(s, p, kDisplay, 1, {}).value, "LEGACY 3X");
  // An index into the list of sizes, not a pixel count.
  p.resolution = 2;
  EXPECT_EQ(describe_menu_row(s, p, kDisplay, 1, {}).value, "1920 X 1080");
  // Borderless takes precedence over the chosen size: the index is still 2, yet the row shows
  // DESKTOP.
  p.borderless = true;
  EXPECT_EQ(describe_menu_row(s, p, kDisplay, 1, {}).value, "DESKTOP");
  EXPECT_FALSE(describe_menu_row(s, p, kDisplay, 1, {}).stepper); // dimmed: no - and +
  EXPECT_EQ(describe_menu_row(s, p, kDisplay, 2, {}).value, "100%");
  EXPECT_EQ(describe_menu_row(s, p, kDisplay, 5, {}).value, "144 HZ");
  EXPECT_EQ(describe_menu_row(s, p, kAdvanced, 4, {}).value, "HD");
  // The limit wins over the setting: hd_enabled is still on by default, but the row reads FORCED
  // OFF and its help names the cause.
  const MenuRow forced = describe_menu_row(s, p, kAdvanced, 8, {true});
  EXPECT_EQ(forced.value, "FORCED OFF");
  EXPECT_FALSE(forced.enabled);
  EXPECT_EQ(forced.help, "REMOVE THE ORIGINAL-PORTRAITS LAUNCH OPTION TO ENABLE HD.");
}

TEST(MenuItems, TheHdPresetRestoresTheAdvancedChoices) {
  SettingsRecord s;
  PendingDisplay p;
  // One choice on and one off, so that switching everything on or everything off could not pass
  // for restoring them.
  s.smooth = true;
  s.hd_battle_menus = false;
  s.colours[5] = 0x123456;
  // Taken before the first toggle, because adjusting overwrites s.
  const SettingsRecord before = s;
  EXPECT_EQ(adjust_menu_row(s, p, kVideo, 0, 1, {}), MenuAction::Saved); // off
  EXPECT_FALSE(s.hd_enabled);
  EXPECT_FALSE(s.smooth);
  EXPECT_FALSE(s.expanded_view);
  EXPECT_EQ(s.colours[5], 0x123456u); // colours stay
  // With the preset off, the advanced rows can still be described but are dimmed.
  EXPECT_FALSE(describe_menu_row(s, p, kAdvanced, 0, {}).enabled);
  // The same direction, 1, turned the preset off a moment ago: this row toggles, and direction
  // does not mean on or off.
  EXPECT_EQ(adjust_menu_row(s, p, kVideo, 0, 1, {}), MenuAction::Saved); // on again
  EXPECT_TRUE(s.hd_enabled);
  EXPECT_EQ(s.smooth, before.smooth);
  EXPECT_EQ(s.hd_battle_menus, before.hd_battle_menus);
  EXPECT_EQ(s.expanded_view, before.expanded_view);
  EXPECT_EQ(s.colours, before.colours);
}

} // namespace
} // namespace velmora
