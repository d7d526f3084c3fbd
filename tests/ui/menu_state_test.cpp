// The pause menu's keys: opening takes the saved display values, Escape
// leaves a sub-view before the menu, rows and categories wrap, EXIT GAME
// asks to end the run, and the colour editor's rows.

#include <gtest/gtest.h>

#include "ui/menu_state.hpp"

namespace velmora {
namespace {

MenuOutcome press(MenuState& menu, SettingsRecord& s, std::initializer_list<MenuKey> keys) {
  MenuOutcome last;
  for (const MenuKey key : keys) {
    last = press_menu_key(menu, s, key, {});
  }
  return last;
}

TEST(MenuState, OpensClosesAndLeavesSubViewsFirst) {
  SettingsRecord s;
  s.ui_scale = 125;
  MenuState menu;
  press(menu, s, {MenuKey::Escape});
  EXPECT_TRUE(menu.open);
  EXPECT_TRUE(menu.release_wait);
  EXPECT_EQ(menu.pending.ui_scale, 125);                         // taken from the saved value
  press(menu, s, {MenuKey::Tab, MenuKey::Down, MenuKey::Right}); // VIDEO, ADVANCED
  EXPECT_TRUE(menu.view.advanced);
  EXPECT_EQ(menu.row, 0);
  press(menu, s, {MenuKey::Escape});
  EXPECT_TRUE(menu.open);
  EXPECT_FALSE(menu.view.advanced);
  EXPECT_EQ(menu.row, 1); // back on ADVANCED
  press(menu, s, {MenuKey::Escape});
  EXPECT_FALSE(menu.open);
  press(menu, s, {MenuKey::F10, MenuKey::F10});
  EXPECT_FALSE(menu.open);
}

TEST(MenuState, RowsAndCategoriesWrapAndExitGameAsksToEnd) {
  SettingsRecord s;
  MenuState menu;
  press(menu, s, {MenuKey::F10, MenuKey::ShiftTab});
  EXPECT_EQ(menu.view.category, MenuCategory::Display);
  press(menu, s, {MenuKey::Tab, MenuKey::Tab, MenuKey::Tab}); // CONTROLS, VIDEO, AUDIO
  EXPECT_EQ(menu.view.category, MenuCategory::Audio);
  press(menu, s, {MenuKey::Up}); // from VOLUME up to EXIT GAME (row 3, after STEREO)
  EXPECT_EQ(menu.row, 3);
  EXPECT_FALSE(press(menu, s, {MenuKey::Left}).exit_requested);
  EXPECT_TRUE(press(menu, s, {MenuKey::Confirm}).exit_requested);
  press(menu, s, {MenuKey::Down}); // wraps to VOLUME
  EXPECT_EQ(menu.row, 0);
  EXPECT_EQ(press(menu, s, {MenuKey::Left}).action, MenuAction::Saved);
  EXPECT_EQ(s.volume, 95);
}

TEST(MenuState, TheColourEditor) {
  SettingsRecord s;
  MenuState menu;
  press(menu, s, {MenuKey::F10, MenuKey::Tab, MenuKey::Down, MenuKey::Right}); // VIDEO+
  for (int i = 0; i < 9; ++i) {
    press(menu, s, {MenuKey::Down});
  }
  EXPECT_EQ(press(menu, s, {MenuKey::Right}).action, MenuAction::OpenColourEditor);
  EXPECT_TRUE(menu.colour_editor);
  press(menu, s, {MenuKey::Left}); // the selector wraps to the last colour
  EXPECT_EQ(menu.colour_index, kPaletteColours - 1);
  press(menu, s, {MenuKey::Right, MenuKey::Right, MenuKey::Down}); // colour 1, red row
  EXPECT_EQ(press(menu, s, {MenuKey::Left}).action, MenuAction::Saved);
  EXPECT_EQ(s.colours[1], 0x111E18u);                            // 0x12 - 1 in the red byte
  press(menu, s, {MenuKey::Down, MenuKey::Down, MenuKey::Down}); // reset this colour
  press(menu, s, {MenuKey::Confirm});
  EXPECT_EQ(s.colours[1], hd_palette()[1].reset);
  s.colours[0] = 0x00100D;
  press(menu, s, {MenuKey::Down, MenuKey::Confirm}); // reset all: the editor's own defaults
  EXPECT_EQ(s.colours[0], 0x19251Fu);
  EXPECT_TRUE(press(menu, s, {MenuKey::Down, MenuKey::Right}).exit_requested);
  press(menu, s, {MenuKey::Escape}); // closes the editor only
  EXPECT_FALSE(menu.colour_editor);
  EXPECT_TRUE(menu.open);
}

} // namespace
} // namespace velmora
