#pragma once
// The pause and settings menu of a run: it takes the window's events while
// it is open (F10 or Escape open it), edits the settings record, saves the
// file after every change and asks the host to apply it, and draws itself
// on the menu canvas.

#include <SDL.h>

#include <functional>

#include "game/font_face.hpp"
#include "ui/display_confirmation.hpp"
#include "ui/labels.hpp"
#include "ui/menu_canvas.hpp"
#include "ui/menu_drawing.hpp"
#include "ui/menu_state.hpp"
#include "ui/panel_preview.hpp"

namespace velmora {

class PauseMenu {
public:
  // `apply` pushes the changed settings into the window and the game layer.
  // `display` changes the window for the DISPLAY category's APPLY.
  PauseMenu(SettingsRecord& settings, const FontFace& face, std::function<void()> apply,
            DisplayControl display = {});

  // Every event of the window; true when the menu took it (the game then
  // does not see it).
  bool handle_event(const SDL_Event& event);
  // Called as F10 or Escape opens the menu, to copy the window's live state
  // (mode, scale, filtering, fps, volume) into the settings first.
  void set_before_open(std::function<void()> sync) { before_open_ = std::move(sync); }
  // Once per input poll: a display preview whose time ran out is reverted.
  void tick(std::uint32_t now_ms);
  // The menu canvas layer: draws when open.
  void draw(SDL_Renderer* renderer);

  // What limits the rows: by default the features this build lacks.
  void set_limits(const MenuLimits& limits) { limits_ = limits; }

  bool open() const { return state_.open; }
  const MenuState& state() const { return state_; }
  const DisplayConfirmation& confirmation() const { return confirmation_; }

private:
  void press(MenuKey key);
  bool confirmation_key(SDL_Keycode code);
  void controller_button(Uint8 button);
  void pointer(float x, float y, bool pressed); // menu units
  void colour_pointer(float x, float y, bool pressed, bool dragging);
  void saved();
  void activate_confirmation(bool keep);

  SettingsRecord& settings_;
  const FontFace& face_;
  std::function<void()> apply_;
  std::function<void()> before_open_;
  DisplayControl display_;
  DisplayConfirmation confirmation_;
  MenuState state_;
  MenuLimits limits_{false, kFeaturesNotBuilt};
  int dragged_channel_ = -1; // a slider held with the left button
  LabelCache labels_{384};
  MenuCanvas canvas_;
  PanelPreview preview_; // the colour editor's
};

} // namespace velmora
