#pragma once
// What the pause menu's rows are: per category (and the VIDEO sub-view)
// each row's label, help line, shown value and whether it can be changed
// now, and what adjusting it does to the settings. The menu's input,
// drawing and display confirmation build on this.

#include <string>

#include "ui/settings_file.hpp"

namespace velmora {

enum class MenuCategory { Controls = 0, Video = 1, Audio = 2, Gameplay = 3, Display = 4 };

struct MenuView {
  MenuCategory category = MenuCategory::Controls;
  bool advanced = false; // the VIDEO sub-view
};

// Display values the menu changes before they are applied and kept.
struct PendingDisplay {
  bool borderless = false;
  int resolution = 0;
  int ui_scale = 100;
};

struct MenuRow {
  std::string label, help, value;
  bool stepper = false; // shown with - and + buttons
  bool enabled = true;
};

enum class MenuAction {
  None,           // nothing changed (a disabled row, or at a limit)
  Saved,          // a setting changed: save the file and re-apply
  PendingChanged, // a display value changed, kept only after APPLY and KEEP
  OpenAdvanced,
  OpenColourEditor,
  ApplyDisplay,
};

// Rows of a view; the row index equal to the count is EXIT GAME.
int menu_row_count(MenuView view);

// `portraits_forced`: the launch forces the original portraits.
MenuRow describe_menu_row(const SettingsRecord& settings, const PendingDisplay& pending, MenuView view,
                          int row, bool portraits_forced);

// Left (-1) or Right/Return/Space (+1) on a row.
MenuAction adjust_menu_row(SettingsRecord& settings, PendingDisplay& pending, MenuView view, int row,
                           int direction, bool portraits_forced);

// The HD preset: off keeps the eight HD switches and the colours in the
// preset and turns the switches off; on brings them back.
void set_hd_preset(SettingsRecord& settings, bool on);

} // namespace velmora
