#pragma once
// The pause menu's state and its keys: opening and closing, categories,
// rows, the VIDEO sub-view and the colour editor, adjusting rows and the
// EXIT GAME request. Drawing, the pointer and the display confirmation
// build on it.

#include "ui/menu_items.hpp"
#include "ui/settings_file.hpp"

namespace velmora {

enum class MenuKey { F10, Escape, Tab, ShiftTab, Up, Down, Left, Right, Confirm };

struct MenuState {
  bool open = false;
  bool release_wait = false; // the game's input stays neutral until every input is released
  MenuView view;
  int row = 0;
  int hovered = -1;
  PendingDisplay pending;
  bool colour_editor = false;
  int colour_row = 0;   // 0 selector, 1..3 red, green, blue, 4 reset this, 5 reset all, 6 exit game
  int colour_index = 0; // 0..21
};

struct MenuOutcome {
  MenuAction action = MenuAction::None; // Saved: save the file and re-apply the settings
  bool exit_requested = false;
};

inline constexpr int kColourEditorRows = 7;

// One key press (not a repeat).
MenuOutcome press_menu_key(MenuState& menu, SettingsRecord& settings, MenuKey key, const MenuLimits& limits);

// The colour editor's change of its row by `direction` (channels by `step`).
MenuOutcome adjust_colour_row(MenuState& menu, SettingsRecord& settings, int direction, int step = 1);

} // namespace velmora
