#pragma once
// What the pause menu's rows are: per category (and the VIDEO sub-view)
// each row's label, help line, shown value and whether it can be changed
// now, and what adjusting it does to the settings. The menu's input,
// drawing and display confirmation build on this.

#include <cstdint>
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

// Features whose rows the menu shows before this build has them: such a row
// is dimmed, cannot be changed and says so in its help line.
enum MenuFeature : std::uint32_t {
  kFeaturePointer = 1,         // mouse control and the edge camera
  kFeatureNativeAi = 2,        // native AI lookup
  kFeatureHdPanels = 4,        // HD unit cards, commander panel, battle menus, descriptions
  kFeatureHdPortraits = 8,     // HD portraits
  kFeatureCombatSkip = 16,     // combat skip, fast combat and damage numbers
  kFeatureNativeGraphics = 32, // native tile decoding
  kFeatureFastPath = 64,       // native path search
  kFeatureSpriteCache = 128,   // the sprite cache
};
inline constexpr std::uint32_t kFeaturesNotBuilt = kFeatureHdPanels;

// What limits the rows besides the settings themselves.
struct MenuLimits {
  bool portraits_forced = false; // the launch forces the original portraits
  std::uint32_t missing = 0;     // MenuFeature bits this build does not have
};

inline constexpr const char* kNotAvailableHelp = "NOT AVAILABLE IN THIS BUILD YET.";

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

MenuRow describe_menu_row(const SettingsRecord& settings, const PendingDisplay& pending, MenuView view,
                          int row, const MenuLimits& limits);

// Left (-1) or Right/Return/Space (+1) on a row.
MenuAction adjust_menu_row(SettingsRecord& settings, PendingDisplay& pending, MenuView view, int row,
                           int direction, const MenuLimits& limits);

// The HD preset: off keeps the eight HD switches and the colours in the
// preset and turns the switches off; on brings them back.
void set_hd_preset(SettingsRecord& settings, bool on);

} // namespace velmora
