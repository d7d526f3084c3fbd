/*
 * Keeps one constant table of rows per menu view and works out from it how many rows a view has,
 * what a row shows and what changing it does. A row is known by its index in its table;
 * describe_menu_row and adjust_menu_row both ask row_enabled about that index, so a row shown as
 * disabled also refuses changes. Toggles, numbers and the rate go straight into the
 * SettingsRecord, while window mode, resolution and overlay size go to PendingDisplay. Nothing is
 * saved or applied here: the returned MenuAction tells the caller what is left to do.
 */
#include "ui/menu_items.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// Picks both the value text in describe_menu_row and the effect in adjust_menu_row, so a new kind
// needs a case in both switches. Toggle and Hd flip a flag alike and differ in the words shown.
enum class Kind {
  Toggle,
  Hd,
  Number,
  Open,
  Edit,
  WindowMode,
  Resolution,
  OverlaySize,
  Apply,
  Rate,
  HdPreset
};

// Toggle and Hd rows must set `flag` and Number rows must set `number`, because they are
// dereferenced without a check. The other kinds leave both null.
struct Item {
  const char* label;
  const char* help;
  Kind kind;
  bool SettingsRecord::*flag = nullptr;
  std::int32_t SettingsRecord::*number = nullptr;
  std::uint32_t feature = 0; // a MenuFeature the row needs, 0 for none
};

// row_enabled tests rows 1 to 3 of this table by index, so a row inserted above them means
// renumbering those tests.
constexpr Item kControls[] = {
    {"MOUSE CONTROLS", "HOVER AND CLICK MENUS AND BATTLEFIELD.", Kind::Toggle, &SettingsRecord::mouse,
     nullptr, kFeaturePointer},
    {"EDGE-ONLY CAMERA", "OFF RESTORES THE ORIGINAL CURSOR-FOLLOW CAMERA.", Kind::Toggle,
     &SettingsRecord::edge_camera, nullptr, kFeaturePointer},
    {"OUTSIDE-WINDOW SCROLL", "CONTINUE PANNING PAST THE WINDOW EDGE WHILE FOCUSED.", Kind::Toggle,
     &SettingsRecord::outside_scroll, nullptr, kFeaturePointer},
    {"EDGE SCROLL SPEED", "CAMERA PAN SPEED. GAMEPLAY SPEED STAYS NORMAL.", Kind::Number, nullptr,
     &SettingsRecord::edge_speed, kFeaturePointer},
    {"NATIVE AI LOOKUP", "EXPERIMENTAL: FASTER AI NODE SEARCH. OFF USES ORIGINAL.", Kind::Toggle,
     &SettingsRecord::native_ai, nullptr, kFeatureNativeAi},
};
// Row 1 is locked while HD is off; row 0 stays open so that HD can be turned on again.
constexpr Item kVideo[] = {
    {"HD PRESET", "TOGGLE HD VISUALS. YOUR ADVANCED CHOICES ARE REMEMBERED.", Kind::HdPreset},
    {"ADVANCED", "TWEAK INDIVIDUAL HD SETTINGS. ENABLE HD TO EDIT.", Kind::Open},
};
// HD PORTRAITS must stay at index 8, which row_enabled and describe_menu_row use for the forced
// portraits. The FPS switch is not part of the preset, yet it is locked with the rest of this view
// while HD is off.
constexpr Item kVideoAdvanced[] = {
    {"DISPLAY BLENDING", "SMOOTHS FLICKERING MARKERS. MAY SOFTEN MOVING SPRITES.", Kind::Toggle,
     &SettingsRecord::blend},
    {"SMOOTH SCALING", "OFF KEEPS PIXELS SHARP. THIS DOES NOT REPLACE ARTWORK.", Kind::Toggle,
     &SettingsRecord::smooth},
    {"FPS IN TITLE BAR", "SHOW PRESENTATION RATE IN THE WINDOW TITLE.", Kind::Toggle, &SettingsRecord::fps},
    {"EXPANDED BATTLEFIELD", "EXPANDED 320 X 180 CANVAS. GAMEPLAY SPEED IS UNCHANGED.", Kind::Toggle,
     &SettingsRecord::expanded_view},
    {"UNIT PANEL", "HD UNIT CARDS. REQUIRES EXPANDED BATTLEFIELD.", Kind::Hd, &SettingsRecord::hd_unit_panel,
     nullptr, kFeatureHdPanels},
    {"COMMANDER PANEL", "HD PORTRAIT, SPIRIT AND TURN POINTS. EXPANDED VIEW REQUIRED.", Kind::Hd,
     &SettingsRecord::hd_command_panel, nullptr, kFeatureHdPanels},
    {"BATTLEFIELD MENUS", "HD ITEMS, ABILITIES, PROMPTS AND TUTORIAL TEXT.", Kind::Hd,
     &SettingsRecord::hd_battle_menus, nullptr, kFeatureHdPanels},
    {"ABILITY DESCRIPTIONS", "SHOW THE SELECTED MOVE OR ITEM DESCRIPTION IN A SIDE PANEL.", Kind::Toggle,
     &SettingsRecord::ability_descriptions, nullptr, kFeatureHdPanels},
    {"HD PORTRAITS", "SWITCH APPROVED HD PORTRAITS ON OR OFF. APPLIES IMMEDIATELY.", Kind::Toggle,
     &SettingsRecord::hd_portraits, nullptr, kFeatureHdPortraits},
    {"HD PANEL COLORS", "CUSTOMIZE PANEL, TEXT, ICON AND HEALTH BAR COLORS.", Kind::Edit},
};
constexpr Item kAudio[] = {
    {"VOLUME", "HOST AUDIO LEVEL. GAME TIMING IS UNCHANGED.", Kind::Number, nullptr, &SettingsRecord::volume},
    {"MUTE", "SILENCE AUDIO WITHOUT CHANGING YOUR VOLUME SETTING.", Kind::Toggle, &SettingsRecord::mute},
    {"STEREO", "LEFT AND RIGHT AS THE GAME ROUTES THEM. OFF: ONE MIXED CHANNEL.", Kind::Toggle,
     &SettingsRecord::stereo},
};
constexpr Item kGameplay[] = {
    {"AUTO-SKIP COMBAT", "RESOLVE COMBAT OFFSCREEN. A SHORT PAUSE MAY REMAIN.", Kind::Toggle,
     &SettingsRecord::skip_combat, nullptr, kFeatureCombatSkip},
    {"FAST GRAPHICS DECODING", "EXPERIMENTAL: DECODE ORIGINAL ARTWORK FASTER.", Kind::Toggle,
     &SettingsRecord::native_graphics, nullptr, kFeatureNativeGraphics},
    {"FAST PATHFINDING", "EXPERIMENTAL: BATCH ORIGINAL PATH SEARCH CALCULATIONS.", Kind::Toggle,
     &SettingsRecord::fast_path, nullptr, kFeatureFastPath},
    {"PRESS SPACE TO SKIP", "SPACE SKIPS THIS FIGHT. TURN AUTO-SKIP OFF TO WATCH FIRST.", Kind::Toggle,
     &SettingsRecord::combat_skip_button, nullptr, kFeatureCombatSkip},
    {"SKIPPED COMBAT RESULTS", "SHOW HP LOST AND CONFIRMED MISSES AFTER SKIPPED COMBAT.", Kind::Toggle,
     &SettingsRecord::damage_numbers, nullptr, kFeatureCombatSkip},
    {"FAST COMBAT RESOLUTION", "SHORTEN HIDDEN ANIMATION WAITS WHEN SKIPPING A FIGHT.", Kind::Toggle,
     &SettingsRecord::fast_combat_skip, nullptr, kFeatureCombatSkip},
    {"SPRITE CACHE", "EXPERIMENTAL: REUSE MATCHING SPRITE DATA TO REDUCE RENDER WORK.", Kind::Toggle,
     &SettingsRecord::sprite_cache, nullptr, kFeatureSpriteCache},
};
// row_enabled knows rows 1, 3 and 5 by index. Rows 0 to 2 edit the pending values, row 3 asks for
// them to be applied, and rows 4 to 6 change the settings at once.
constexpr Item kDisplay[] = {
    {"WINDOW MODE", "BORDERLESS USES DESKTOP RESOLUTION. WINDOWED USES PRESET.", Kind::WindowMode},
    {"WINDOW RESOLUTION", "LARGE WINDOWS FIT YOUR WORK AREA. ARTWORK STAYS ORIGINAL.", Kind::Resolution},
    {"OVERLAY SIZE", "RESIZE THIS OVERLAY WITHOUT CHANGING THE GAME HUD.", Kind::OverlaySize},
    {"APPLY DISPLAY SETTINGS", "PREVIEW FOR 15 SECONDS. KEEP OR AUTOMATICALLY REVERT.", Kind::Apply},
    {"CAMERA SMOOTHING", "SMOOTHER CAMERA MOTION IN EXPANDED BATTLEFIELD. APPLIES NOW.", Kind::Toggle,
     &SettingsRecord::camera_smoothing},
    {"PRESENTATION RATE", "MATCH YOUR DISPLAY REFRESH RATE. GAMEPLAY SPEED STAYS NORMAL.", Kind::Rate},
    {"ON-SCREEN MESSAGES", "SHOW SAVES, LOADS, SPEED AND SCREENSHOTS OVER THE GAME.", Kind::Toggle,
     &SettingsRecord::osd_messages},
};

// Kept in ascending order, so that a step of +1 in step_rate is a higher rate.
constexpr std::array<int, 4> kRates = {60, 120, 144, 165};

struct Items {
  const Item* items;
  int count;
};

Items items_of(MenuView view) {
  switch (view.category) {
  case MenuCategory::Controls:
    return {kControls, static_cast<int>(std::size(kControls))};
  case MenuCategory::Video:
    return view.advanced ? Items{kVideoAdvanced, static_cast<int>(std::size(kVideoAdvanced))}
                         : Items{kVideo, static_cast<int>(std::size(kVideo))};
  case MenuCategory::Audio:
    return {kAudio, static_cast<int>(std::size(kAudio))};
  case MenuCategory::Gameplay:
    return {kGameplay, static_cast<int>(std::size(kGameplay))};
  case MenuCategory::Display:
    return {kDisplay, static_cast<int>(std::size(kDisplay))};
  }
  // Reached only by a category value outside the enum. The count of 0 makes item_at return null
  // for every row, so the table is not read.
  return {kControls, 0};
}

// Null stands for any row without a table entry: the index equal to the count, a larger one or a
// negative one.
const Item* item_at(MenuView view, int row) {
  const Items items = items_of(view);
  return row >= 0 && row < items.count ? &items.items[row] : nullptr;
}

// True while a pending display value differs from the stored one, which is what unlocks APPLY. The
// pending `borderless` is compared with the stored `fullscreen`.
bool display_differs(const SettingsRecord& s, const PendingDisplay& p) {
  return p.borderless != s.fullscreen || p.resolution != s.resolution || p.ui_scale != s.ui_scale;
}

// Does not refuse a row outside the table: row 5 of CONTROLS, for example, gives true.
// adjust_menu_row and describe_menu_row therefore check the item for null first.
bool row_enabled(const SettingsRecord& s, const PendingDisplay& p, MenuView view, int row,
                 const MenuLimits& limits) {
  const Item* item = item_at(view, row);
  // A row with feature 0 passes whatever bits are missing. With feature 4 and missing 4 the result
  // is 4, and the row is off whatever the settings say.
  if (item != nullptr && (item->feature & limits.missing) != 0) {
    return false;
  }
  const bool portraits_forced = limits.portraits_forced;
  switch (view.category) {
  case MenuCategory::Controls:
    // Row 1 needs the mouse on; rows 2 and 3 need the mouse and the edge camera. With the mouse on
    // and the edge camera off, row 1 can be changed and row 2 cannot.
    return row < 1 || row > 3 || (s.mouse && (row == 1 || s.edge_camera));
  case MenuCategory::Video:
    if (view.advanced) {
      return s.hd_enabled && !(row == 8 && portraits_forced);
    }
    return row != 1 || s.hd_enabled;
  case MenuCategory::Display:
    // The resolution is locked while borderless is pending, APPLY needs a difference to apply, and
    // the rate can be changed only with camera smoothing on.
    return (row != 1 || !p.borderless) && (row != 3 || display_differs(s, p)) &&
           (row != 5 || s.camera_smoothing);
  default:
    return true;
  }
}

std::string resolution_name(int index, int scale, bool borderless) {
  if (borderless) {
    return "DESKTOP";
  }
  static const char* const kNames[] = {"",       "1280 X 720", "1920 X 1080", "2560 X 1440", "3840 X 2160",
                                       "DESKTOP"};
  // Index 0 is named after the scale, so a scale of 3 gives "LEGACY 3X". The clamp keeps a stray
  // index inside the array: 9 reads entry 5, "DESKTOP".
  return index == 0 ? "LEGACY " + std::to_string(scale) + "X" : kNames[std::clamp(index, 0, 5)];
}

// The next rate in the list, clamped at its ends; a rate not in the list
// counts as past its end.
int step_rate(int hz, int direction) {
  const auto it = std::find(kRates.begin(), kRates.end(), hz);
  // An unlisted rate starts at index 4, so a step either way lands on 165: -1 gives 3, and +1
  // gives 5, clamped to 3. From 120, +1 gives 144; from 60, -1 stays at 60.
  int at = it == kRates.end() ? static_cast<int>(kRates.size()) : static_cast<int>(it - kRates.begin());
  at = std::clamp(at + direction, 0, static_cast<int>(kRates.size()) - 1);
  return kRates[static_cast<std::size_t>(at)];
}

} // namespace

int menu_row_count(MenuView view) { return items_of(view).count; }

void set_hd_preset(SettingsRecord& s, bool on) {
  // A switch's position here is its slot in preset_switches. Reordering the list would hand kept
  // values to the wrong switches.
  bool SettingsRecord::*const switches[kPresetSwitches] = {&SettingsRecord::blend,
                                                           &SettingsRecord::smooth,
                                                           &SettingsRecord::expanded_view,
                                                           &SettingsRecord::hd_unit_panel,
                                                           &SettingsRecord::hd_command_panel,
                                                           &SettingsRecord::hd_battle_menus,
                                                           &SettingsRecord::ability_descriptions,
                                                           &SettingsRecord::hd_portraits};
  // Turning the preset off twice must not run the loop again: the switches are already false, and
  // a second pass would overwrite the kept choices with false.
  if (on == s.hd_enabled) {
    return;
  }
  for (int i = 0; i < kPresetSwitches; ++i) {
    auto& kept = s.preset_switches[static_cast<std::size_t>(i)];
    if (on) {
      s.*switches[i] = kept;
    } else {
      kept = s.*switches[i];
      s.*switches[i] = false;
    }
  }
  if (on) {
    s.colours = s.preset_colours;
  } else {
    // Unlike the switches, the colours in use are only copied, not reset. Turning the preset on
    // replaces them with this copy.
    s.preset_colours = s.colours;
  }
  s.hd_enabled = on;
}

// A row without a table entry is described as EXIT GAME, with no value or stepper and enabled by
// MenuRow's default.
MenuRow describe_menu_row(const SettingsRecord& s, const PendingDisplay& p, MenuView view, int row,
                          const MenuLimits& limits) {
  MenuRow out;
  const Item* item = item_at(view, row);
  if (item == nullptr) {
    out.label = "EXIT GAME";
    out.help = "CLOSE THE GAME WINDOW.";
    return out;
  }
  out.label = item->label;
  out.help = item->help;
  out.enabled = row_enabled(s, p, view, row, limits);
  switch (item->kind) {
  case Kind::Toggle:
    out.value = s.*(item->flag) ? "ON" : "OFF";
    break;
  case Kind::HdPreset:
    out.value = s.hd_enabled ? "ON" : "OFF";
    break;
  case Kind::Hd:
    out.value = s.*(item->flag) ? "HD" : "ORIGINAL";
    break;
  case Kind::Number:
    out.value = std::to_string(s.*(item->number));
    out.stepper = true;
    break;
  case Kind::Open:
    out.value = "OPEN";
    break;
  case Kind::Edit:
    out.value = "EDIT";
    break;
  case Kind::WindowMode:
    out.value = p.borderless ? "BORDERLESS" : "WINDOWED";
    out.stepper = true;
    break;
  case Kind::Resolution:
    // The scale comes from the stored settings because the pending values hold none.
    out.value = resolution_name(p.resolution, s.scale, p.borderless);
    out.stepper = true;
    break;
  case Kind::OverlaySize:
    out.value = std::to_string(p.ui_scale) + "%";
    out.stepper = true;
    break;
  case Kind::Apply:
    out.value = "APPLY";
    break;
  case Kind::Rate:
    out.value = std::to_string(s.presentation_hz) + " HZ";
    out.stepper = true;
    break;
  }
  // A missing feature replaces the help line but leaves the value. It is tested before the forced
  // portraits, so it wins when both hold.
  if ((item->feature & limits.missing) != 0) {
    out.help = kNotAvailableHelp;
  } else if (view.advanced && row == 8 && limits.portraits_forced) {
    out.value = "FORCED OFF";
    out.help = "REMOVE THE ORIGINAL-PORTRAITS LAUNCH OPTION TO ENABLE HD.";
  }
  // Must follow the switch, which sets the stepper by kind alone: a disabled row gets no - and +
  // buttons.
  out.stepper = out.stepper && out.enabled;
  return out;
}

// A refused row, EXIT GAME included, returns None and leaves both records untouched. Flags, the
// preset and the window mode flip whichever direction is given; the numeric rows use its sign.
MenuAction adjust_menu_row(SettingsRecord& s, PendingDisplay& p, MenuView view, int row, int direction,
                           const MenuLimits& limits) {
  const Item* item = item_at(view, row);
  if (item == nullptr || !row_enabled(s, p, view, row, limits)) {
    return MenuAction::None;
  }
  // Reports None when clamping left the value where it was, so a press at a limit does not ask for
  // a save.
  const auto changed = [](auto& field, auto value) {
    if (field == value) {
      return MenuAction::None;
    }
    field = value;
    return MenuAction::Saved;
  };
  switch (item->kind) {
  case Kind::Toggle:
  case Kind::Hd:
    s.*(item->flag) = !(s.*(item->flag));
    return MenuAction::Saved;
  case Kind::HdPreset:
    set_hd_preset(s, !s.hd_enabled);
    return MenuAction::Saved;
  case Kind::Number: {
    // The member pointer tells the volume from other Number rows, which all get steps of 1 in
    // 1..6. Clamping follows the step, so a volume of 98 raised by 5 ends at 100.
    const bool volume = item->number == &SettingsRecord::volume;
    const int step = volume ? 5 : 1;
    const int lo = volume ? 0 : 1, hi = volume ? 100 : 6;
    return changed(s.*(item->number), std::clamp(s.*(item->number) + direction * step, lo, hi));
  }
  case Kind::Open:
    return MenuAction::OpenAdvanced;
  case Kind::Edit:
    return MenuAction::OpenColourEditor;
  case Kind::WindowMode:
    p.borderless = !p.borderless;
    return MenuAction::PendingChanged;
  case Kind::Resolution: {
    const int next = std::clamp(p.resolution + direction, 0, 5);
    if (next == p.resolution) {
      return MenuAction::None;
    }
    p.resolution = next;
    return MenuAction::PendingChanged;
  }
  case Kind::OverlaySize: {
    // From 100 a step up gives 125, then 150; the next would be 175, is clamped back to 150 and
    // counts as no change.
    const int next = std::clamp(p.ui_scale + 25 * direction, 75, 150);
    if (next == p.ui_scale) {
      return MenuAction::None;
    }
    p.ui_scale = next;
    return MenuAction::PendingChanged;
  }
  case Kind::Apply:
    // The pending values stay as they are; the caller has to act on them.
    return MenuAction::ApplyDisplay;
  case Kind::Rate:
    return changed(s.presentation_hz, step_rate(s.presentation_hz, direction));
  }
  return MenuAction::None;
}

} // namespace velmora
