#pragma once
// Drawing the pause menu in its 720 x 480 units on the menu canvas's
// renderer: the dimmed picture, the panel, title, tabs, rows with their
// values and steppers, and the footer.

#include <SDL.h>

#include <string>

#include "game/font_face.hpp"
#include "ui/labels.hpp"
#include "ui/menu_state.hpp"
#include "ui/panel_preview.hpp"

namespace velmora {

struct MenuDrawing {
  const FontFace* face = nullptr;
  LabelCache* labels = nullptr;
  MenuLimits limits;
  std::string display_line;   // "WINDOW w X h / OUTPUT w X h" in the DISPLAY category
  std::string display_status; // the last display change's message
  bool confirming = false;    // the display preview's dialog
  bool keep_selected = false;
  int seconds_left = 0;
  PanelPreview* preview = nullptr; // the colour editor's panels; none without
};

// The footer's line about saving: an unreadable settings file first (no
// change will be kept), then a failed save, then how saving works where
// the menu is.
const char* menu_save_status(const MenuState& menu, const SettingsRecord& settings);

// Row rectangles of a view, menu units.
SDL_FRect menu_row_rect(MenuView view, int row);

void draw_menu(SDL_Renderer* renderer, const MenuState& menu, const SettingsRecord& settings,
               const MenuDrawing& drawing);

} // namespace velmora
