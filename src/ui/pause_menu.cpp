/*
 * Routes keyboard, controller and pointer input to the menu and carries out what the menu asks
 * for. Keys reach press_menu_key through press, which then saves and re-applies, starts the
 * display confirmation or posts a quit event. Pointer positions are first turned into menu units
 * and often end in the same press, and controller buttons are recast as key events. While a
 * confirmation is pending, it takes keys and pointer ahead of the menu.
 */
#include "ui/pause_menu.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace velmora {

namespace {

// The event types an open menu keeps from the game. Others, such as window events and SDL_QUIT,
// are left to the caller.
bool input_event(Uint32 type) {
  return type == SDL_KEYDOWN || type == SDL_KEYUP || type == SDL_TEXTINPUT || type == SDL_MOUSEMOTION ||
         type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP || type == SDL_MOUSEWHEEL ||
         type == SDL_CONTROLLERBUTTONDOWN || type == SDL_CONTROLLERBUTTONUP ||
         type == SDL_CONTROLLERAXISMOTION;
}

} // namespace

PauseMenu::PauseMenu(SettingsRecord& settings, const FontFace& face, std::function<void()> apply,
                     DisplayControl display)
    : settings_(settings), face_(face), apply_(std::move(apply)), display_(std::move(display)) {}

void PauseMenu::tick(std::uint32_t now_ms) {
  // press starts a confirmation only under this same condition, so without an apply callback there
  // is nothing to time.
  if (display_.apply) {
    confirmation_.tick(settings_, state_.pending, display_, now_ms);
  }
}

namespace {

// The right and bottom edges are outside, so touching rectangles never both match: x = 660 already
// misses the exit button, which starts at 528 and is 132 wide.
bool inside(float x, float y, SDL_FRect r) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

constexpr SDL_FRect kExitButton{528, 55, 132, 32}, kResumeButton{528, 402, 132, 34};
constexpr SDL_FRect kKeepButton{120, 268, 220, 40}, kRevertButton{380, 268, 220, 40};

} // namespace

void PauseMenu::activate_confirmation(bool keep) {
  if (keep) {
    confirmation_.keep(settings_);
  } else {
    confirmation_.revert(settings_, state_.pending, display_);
  }
}

// The pointer over the menu: hovering selects, a left press acts.
void PauseMenu::pointer(float x, float y, bool pressed) {
  if (confirmation_.pending()) {
    const bool keep = inside(x, y, kKeepButton), revert = inside(x, y, kRevertButton);
    // The selection can only be flipped, so it flips just when the pointer is on the button not
    // selected. Away from both buttons it stays as it is.
    if (keep != confirmation_.keep_selected() && (keep || revert)) {
      confirmation_.toggle_selection();
    }
    if (pressed && (keep || revert)) {
      activate_confirmation(keep);
    }
    // Returning here keeps the rows behind the dialog out of reach.
    return;
  }
  if (state_.colour_editor) {
    colour_pointer(x, y, pressed, false);
    return;
  }
  // Cleared first, so leaving a row ends its hover while state_.row keeps it selected for the
  // keys.
  state_.hovered = -1;
  const int count = menu_row_count(state_.view);
  if (inside(x, y, kExitButton)) {
    // The index equal to the count is EXIT GAME, which makes the Confirm below an exit request.
    state_.row = count;
    if (pressed) {
      press(MenuKey::Confirm);
    }
    return;
  }
  if (pressed && inside(x, y, kResumeButton)) {
    // In the VIDEO sub-view this goes back one level and the menu stays open; elsewhere it closes.
    // The check below tells the two apart for the canvas.
    press(state_.view.advanced ? MenuKey::Escape : MenuKey::F10);
    if (!state_.open) {
      canvas_.closed();
    }
    return;
  }
  for (int i = 0; i < 5; ++i) {
    // Tabs are 112 wide and start every 120 units: tab 2 runs from 300 to 412, and the gaps
    // between tabs do nothing.
    if (pressed && inside(x, y, {60 + 120.0f * static_cast<float>(i), 104, 112, 38})) {
      state_.view = {static_cast<MenuCategory>(i), false};
      state_.row = 0;
      return;
    }
  }
  for (int row = 0; row < count; ++row) {
    if (inside(x, y, menu_row_rect(state_.view, row))) {
      state_.hovered = row;
      state_.row = row;
      if (pressed) {
        // A row has two halves for the pointer: left of 530 lowers the value, the rest raises it
        // or confirms.
        press(x < 530 ? MenuKey::Left : MenuKey::Right);
      }
      return;
    }
  }
}

void PauseMenu::saved() {
  // The file is written before the callback runs, so the callback finds the new settings already
  // saved.
  save_settings(settings_);
  if (apply_) {
    apply_();
  }
}

// The colour editor under the pointer: the selector steps, a slider sets
// its channel where it is pressed and follows a drag (saved when the drag
// ends), the reset buttons, RESUME and EXIT GAME.
void PauseMenu::colour_pointer(float x, float y, bool pressed, bool dragging) {
  auto& colour = settings_.colours[static_cast<std::size_t>(state_.colour_index)];
  const auto set_channel = [&](int channel) {
    // The slider's 198 units from x = 110 map to 0..255: x = 209 gives 127.5, rounded to 128. The
    // clamp holds the value at an end when a drag runs past it.
    const int value = std::clamp(static_cast<int>(std::lround((x - 110) * 255 / 198)), 0, 255);
    const int shift = 16 - 8 * channel;
    colour = (colour & ~(0xFFu << shift)) | static_cast<std::uint32_t>(value) << shift;
  };
  if (dragging) {
    // Only x counts during a drag, so the pointer may leave the slider's band without losing the
    // channel.
    if (dragged_channel_ >= 0) {
      set_channel(dragged_channel_);
    }
    return;
  }
  if (!pressed) {
    return;
  }
  if (y >= 158 && y < 192 && x >= 60 && x < 660) {
    state_.colour_row = 0;
    // The outcome can be dropped, because on row 0 only the selected colour changes and no setting
    // does.
    adjust_colour_row(state_, settings_, x < 360 ? -1 : 1);
    return;
  }
  for (int c = 0; c < 3; ++c) {
    const float top = 202 + 40.0f * static_cast<float>(c);
    if (x >= 60 && x < 366 && y >= top && y < top + 34) {
      state_.colour_row = 1 + c;
      // Remembered until the button is released; handle_event saves then, so a drag writes the
      // file once and not at each motion.
      dragged_channel_ = c;
      set_channel(c);
      return;
    }
  }
  if (y >= 340 && y < 374 && ((x >= 60 && x < 350) || (x >= 370 && x < 660))) {
    state_.colour_row = x < 350 ? 4 : 5;
    if (adjust_colour_row(state_, settings_, 1).action == MenuAction::Saved) {
      saved();
    }
    return;
  }
  if (inside(x, y, kResumeButton)) {
    state_.colour_editor = false;
    press(MenuKey::F10);
    canvas_.closed();
    return;
  }
  if (inside(x, y, kExitButton)) {
    state_.colour_row = 6;
    // The colour editor is still open, so Confirm reaches its row 6 and comes back as an exit
    // request.
    press(MenuKey::Confirm);
  }
}

// A controller moves through the open menu like the keys: the D-pad for
// the arrows, A to change, B to go back, Start to close, the shoulder
// buttons for the categories.
void PauseMenu::controller_button(Uint8 button) {
  static constexpr std::pair<Uint8, SDL_Keycode> kButtons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, SDLK_UP},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDLK_DOWN},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDLK_LEFT},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDLK_RIGHT},
      {SDL_CONTROLLER_BUTTON_A, SDLK_RETURN},
      {SDL_CONTROLLER_BUTTON_B, SDLK_ESCAPE},
      {SDL_CONTROLLER_BUTTON_START, SDLK_F10},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDLK_TAB},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDLK_UNKNOWN},
  };
  for (const auto& [pad, code] : kButtons) {
    if (pad != button) {
      continue;
    }
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // SDLK_UNKNOWN marks the left shoulder button: it becomes Tab with Shift held, which steps
    // back a category.
    key.key.keysym.sym = code == SDLK_UNKNOWN ? SDLK_TAB : code;
    key.key.keysym.mod = code == SDLK_UNKNOWN ? KMOD_LSHIFT : KMOD_NONE;
    // Going through handle_event, and not press, lets a pending confirmation take the button
    // first.
    handle_event(key);
  }
}

// While the preview dialog shows, the keys choose KEEP or REVERT.
bool PauseMenu::confirmation_key(SDL_Keycode code) {
  switch (code) {
  case SDLK_LEFT:
  case SDLK_RIGHT:
  case SDLK_TAB:
    confirmation_.toggle_selection();
    break;
  case SDLK_RETURN:
  case SDLK_KP_ENTER:
  case SDLK_SPACE:
    activate_confirmation(confirmation_.keep_selected());
    break;
  case SDLK_ESCAPE:
  case SDLK_F10:
    confirmation_.revert(settings_, state_.pending, display_);
    break;
  default:
    break;
  }
  // Keys without a meaning here are consumed too, so none reaches the menu or the game behind the
  // dialog.
  return true;
}

void PauseMenu::press(MenuKey key) {
  const MenuOutcome outcome = press_menu_key(state_, settings_, key, limits_);
  if (outcome.action == MenuAction::Saved) {
    saved();
  }
  if (outcome.action == MenuAction::ApplyDisplay && display_.apply) {
    // The start time comes from SDL_GetTicks, the clock draw reads for the seconds left.
    confirmation_.start(settings_, state_.pending, display_, SDL_GetTicks());
  }
  if (outcome.exit_requested) {
    SDL_Event quit{};
    // The exit goes through the event queue as an ordinary SDL_QUIT, so the program's event loop
    // handles it like any other quit.
    quit.type = SDL_QUIT;
    if (SDL_PushEvent(&quit) < 0) {
      std::fprintf(stderr, "tessaly-overlay: could not request exit: %s\n", SDL_GetError());
    }
  }
}

bool PauseMenu::handle_event(const SDL_Event& event) {
  const bool was_open = state_.open; // the click that closes the menu is still the menu's
  if (confirmation_.pending() && (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)) {
    // Releases and repeats are swallowed without acting, so a Return still held from APPLY cannot
    // choose a button at once.
    return event.type == SDL_KEYUP || event.key.repeat != 0 || confirmation_key(event.key.keysym.sym);
  }
  if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
    const SDL_Keycode code = event.key.keysym.sym;
    const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    if (code == SDLK_F10 || code == SDLK_ESCAPE) {
      if (dragged_channel_ >= 0) { // a colour being dragged is saved first
        // With the channel cleared, the later release of the mouse button does not save a second
        // time.
        dragged_channel_ = -1;
        saved();
      }
      // Runs while the menu is still closed, before press copies the display settings into the
      // pending values.
      if (!state_.open && before_open_) {
        before_open_();
      }
      press(code == SDLK_F10 ? MenuKey::F10 : MenuKey::Escape);
      if (!state_.open) {
        canvas_.closed();
      }
      return true;
    }
    if (state_.open) {
      switch (code) {
      case SDLK_TAB:
        press(shift ? MenuKey::ShiftTab : MenuKey::Tab);
        break;
      case SDLK_UP:
        press(MenuKey::Up);
        break;
      case SDLK_DOWN:
        press(MenuKey::Down);
        break;
      case SDLK_LEFT:
        press(MenuKey::Left);
        break;
      case SDLK_RIGHT:
        press(MenuKey::Right);
        break;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
      case SDLK_SPACE:
        press(MenuKey::Confirm);
        break;
      default:
        break;
      }
    }
  }
  if (state_.open && event.type == SDL_CONTROLLERBUTTONDOWN) {
    controller_button(event.cbutton.button);
  }
  const MenuCanvasGeometry& at = canvas_.placed();
  const bool motion = event.type == SDL_MOUSEMOTION;
  const bool left_press = event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT;
  // Tested apart from the pointer code below, so a release ends the drag wherever the pointer is.
  if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT && dragged_channel_ >= 0) {
    dragged_channel_ = -1;
    saved(); // the drag ended
  }
  // A fit of zero means there is no placement to map the pointer with, and the division below
  // needs it above zero.
  if (state_.open && at.fit > 0 && (motion || left_press)) {
    const float wx = static_cast<float>(motion ? event.motion.x : event.button.x);
    const float wy = static_cast<float>(motion ? event.motion.y : event.button.y);
    // Window to menu units: with the canvas at x = 200 and a fit of 2, window x = 260 is menu x =
    // 30.
    const float mx = static_cast<float>((wx - at.at.x) / at.fit),
                my = static_cast<float>((wy - at.at.y) / at.fit);
    // The motion event's own button state is checked as well, so a slider moves only while the
    // left button is held.
    if (motion && dragged_channel_ >= 0 && (event.motion.state & SDL_BUTTON_LMASK) != 0) {
      colour_pointer(mx, my, false, true);
    } else {
      pointer(mx, my, left_press);
    }
  }
  return (was_open || state_.open) && input_event(event.type);
}

void PauseMenu::draw(SDL_Renderer* renderer) {
  if (!state_.open) {
    return;
  }
  MenuDrawing drawing{&face_, &labels_, limits_, "", confirmation_.status()};
  int ww = 0, wh = 0, ow = 0, oh = 0;
  // Window and output size are read separately because they differ on high-density displays, where
  // one window unit covers several pixels.
  SDL_GetWindowSize(SDL_RenderGetWindow(renderer), &ww, &wh);
  SDL_GetRendererOutputSize(renderer, &ow, &oh);
  drawing.display_line = "WINDOW " + std::to_string(ww) + " X " + std::to_string(wh) + " / OUTPUT " +
                         std::to_string(ow) + " X " + std::to_string(oh);
  drawing.confirming = confirmation_.pending();
  drawing.keep_selected = confirmation_.keep_selected();
  drawing.seconds_left = confirmation_.seconds_left(SDL_GetTicks());
  drawing.preview = &preview_;
  canvas_.draw(renderer, settings_.ui_scale,
               [&](SDL_Renderer* menu) { draw_menu(menu, state_, settings_, drawing); });
}

} // namespace velmora
