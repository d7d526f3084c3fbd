#include "ui/pause_menu.hpp"

#include <cstdio>
#include <string>

namespace velmora {

namespace {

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
  if (display_.apply) {
    confirmation_.tick(settings_, state_.pending, display_, now_ms);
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
    if (confirmation_.keep_selected()) {
      confirmation_.keep(settings_);
    } else {
      confirmation_.revert(settings_, state_.pending, display_);
    }
    break;
  case SDLK_ESCAPE:
  case SDLK_F10:
    confirmation_.revert(settings_, state_.pending, display_);
    break;
  default:
    break;
  }
  return true;
}

void PauseMenu::press(MenuKey key) {
  const MenuOutcome outcome = press_menu_key(state_, settings_, key, false);
  if (outcome.action == MenuAction::Saved) {
    save_settings(settings_);
    if (apply_) {
      apply_();
    }
  }
  if (outcome.action == MenuAction::ApplyDisplay && display_.apply) {
    confirmation_.start(settings_, state_.pending, display_, SDL_GetTicks());
  }
  if (outcome.exit_requested) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    if (SDL_PushEvent(&quit) < 0) {
      std::fprintf(stderr, "tessaly-overlay: could not request exit: %s\n", SDL_GetError());
    }
  }
}

bool PauseMenu::handle_event(const SDL_Event& event) {
  if (confirmation_.pending() && (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)) {
    return event.type == SDL_KEYUP || event.key.repeat != 0 || confirmation_key(event.key.keysym.sym);
  }
  if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
    const SDL_Keycode code = event.key.keysym.sym;
    const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    if (code == SDLK_F10 || code == SDLK_ESCAPE) {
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
  return state_.open && input_event(event.type);
}

void PauseMenu::draw(SDL_Renderer* renderer) {
  if (!state_.open) {
    return;
  }
  MenuDrawing drawing{&face_, &labels_, false, "", confirmation_.status()};
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(SDL_RenderGetWindow(renderer), &ww, &wh);
  SDL_GetRendererOutputSize(renderer, &ow, &oh);
  drawing.display_line = "WINDOW " + std::to_string(ww) + " X " + std::to_string(wh) + " / OUTPUT " +
                         std::to_string(ow) + " X " + std::to_string(oh);
  drawing.confirming = confirmation_.pending();
  drawing.keep_selected = confirmation_.keep_selected();
  drawing.seconds_left = confirmation_.seconds_left(SDL_GetTicks());
  canvas_.draw(renderer, settings_.ui_scale,
               [&](SDL_Renderer* menu) { draw_menu(menu, state_, settings_, drawing); });
}

} // namespace velmora
