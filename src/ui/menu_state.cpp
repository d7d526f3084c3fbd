/*
 * Turns one key press into a change of the menu's state, of a setting or of a pending display
 * value, and tells the caller what is left to do. press_menu_key decides by mode: a closed menu
 * can only be opened, the colour editor takes its keys except F10, and otherwise the keys act on
 * categories and rows. Nothing here saves, applies or quits; that falls to whoever reads the
 * returned MenuOutcome.
 */
#include "ui/menu_state.hpp"

#include <algorithm>

namespace velmora {

namespace {

constexpr int kCategories = 5;

// The second modulo brings a negative remainder back into range: wrap(-1, 7) goes from -1 to 6, so
// Up on the first row lands on the last. count must be above zero.
int wrap(int value, int count) { return ((value % count) + count) % count; }

void open_menu(MenuState& menu, const SettingsRecord& settings) {
  menu.open = true;
  // Pending values restart from the settings, so display changes left unapplied before are
  // dropped. Category and row stay where they were.
  menu.pending = {settings.fullscreen, settings.resolution, settings.ui_scale};
  menu.hovered = -1;
  menu.release_wait = true;
}

void close_menu(MenuState& menu) {
  menu.open = false;
  // F10 closes the menu from inside the editor too; without this the next opening would land in
  // it.
  menu.colour_editor = false;
  menu.release_wait = true;
}

MenuOutcome colour_editor_key(MenuState& menu, SettingsRecord& settings, MenuKey key) {
  switch (key) {
  case MenuKey::Escape:
    menu.colour_editor = false;
    return {};
  case MenuKey::Up:
    menu.colour_row = wrap(menu.colour_row - 1, kColourEditorRows);
    return {};
  case MenuKey::Down:
  case MenuKey::Tab:
    menu.colour_row = wrap(menu.colour_row + 1, kColourEditorRows);
    return {};
  case MenuKey::Left:
    return adjust_colour_row(menu, settings, -1);
  case MenuKey::Right:
  case MenuKey::Confirm:
    return adjust_colour_row(menu, settings, +1);
  default:
    return {};
  }
}

} // namespace

MenuOutcome adjust_colour_row(MenuState& menu, SettingsRecord& settings, int direction, int step) {
  auto& colour = settings.colours[static_cast<std::size_t>(menu.colour_index)];
  switch (menu.colour_row) {
  case 0:
    menu.colour_index = wrap(menu.colour_index + direction, kPaletteColours);
    return {};
  case 1:
  case 2:
  case 3: {
    // Rows 1, 2 and 3 shift by 16, 8 and 0. For 0xFF204060, row 2 reads 0x40, and one step up
    // stores 0xFF204160.
    const int shift = 8 * (3 - menu.colour_row); // red is the high byte
    const int channel = static_cast<int>((colour >> shift) & 0xFF);
    const int next = std::clamp(channel + direction * step, 0, 255);
    // At 0 or 255 there is nothing to save, so None spares the caller a file write.
    if (next == channel) {
      return {};
    }
    colour = (colour & ~(0xFFu << shift)) | static_cast<std::uint32_t>(next) << shift;
    return {MenuAction::Saved, false};
  }
  case 4:
    colour = hd_palette()[static_cast<std::size_t>(menu.colour_index)].reset;
    return {MenuAction::Saved, false};
  case 5:
    for (std::size_t i = 0; i < settings.colours.size(); ++i) {
      settings.colours[i] = hd_palette()[i].reset;
    }
    return {MenuAction::Saved, false};
  default:
    // The exit row answers Right and Confirm but not Left.
    return {MenuAction::None, direction > 0};
  }
}

MenuOutcome press_menu_key(MenuState& menu, SettingsRecord& settings, MenuKey key, const MenuLimits& limits) {
  if (!menu.open) {
    if (key == MenuKey::F10 || key == MenuKey::Escape) {
      open_menu(menu, settings);
    }
    return {};
  }
  if (menu.colour_editor && key != MenuKey::F10) {
    return colour_editor_key(menu, settings, key);
  }
  const int count = menu_row_count(menu.view);
  switch (key) {
  case MenuKey::F10:
    close_menu(menu);
    return {};
  case MenuKey::Escape:
    if (menu.view.advanced) {
      menu.view.advanced = false;
      menu.row = 1; // ADVANCED
    } else {
      close_menu(menu);
    }
    return {};
  case MenuKey::Tab:
  case MenuKey::ShiftTab:
    menu.view = {static_cast<MenuCategory>(wrap(
                     static_cast<int>(menu.view.category) + (key == MenuKey::Tab ? 1 : -1), kCategories)),
                 false};
    menu.row = 0;
    return {};
  case MenuKey::Up:
    // One more than the rows, because index `count` is EXIT GAME.
    menu.row = wrap(menu.row - 1, count + 1);
    return {};
  case MenuKey::Down:
    menu.row = wrap(menu.row + 1, count + 1);
    return {};
  case MenuKey::Left:
  case MenuKey::Right:
  case MenuKey::Confirm: {
    // EXIT GAME has to be caught here, since it is no row of the view for adjust_menu_row.
    if (menu.row == count) {
      return {MenuAction::None, key != MenuKey::Left};
    }
    const MenuAction action =
        adjust_menu_row(settings, menu.pending, menu.view, menu.row, key == MenuKey::Left ? -1 : 1, limits);
    if (action == MenuAction::OpenAdvanced) {
      menu.view.advanced = true;
      menu.row = 0;
    } else if (action == MenuAction::OpenColourEditor) {
      menu.colour_editor = true;
      menu.colour_row = 0;
    }
    return {action, false};
  }
  }
  return {};
}

} // namespace velmora
