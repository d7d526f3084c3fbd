#include "ui/pause_menu.hpp"

#include <cstdio>

namespace velmora {

namespace {

bool input_event(Uint32 type) {
  return type == SDL_KEYDOWN || type == SDL_KEYUP || type == SDL_TEXTINPUT || type == SDL_MOUSEMOTION ||
         type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP || type == SDL_MOUSEWHEEL ||
         type == SDL_CONTROLLERBUTTONDOWN || type == SDL_CONTROLLERBUTTONUP ||
         type == SDL_CONTROLLERAXISMOTION;
}

} // namespace

PauseMenu::PauseMenu(SettingsRecord& settings, const FontFace& face, std::function<void()> apply)
    : settings_(settings), face_(face), apply_(std::move(apply)) {}

void PauseMenu::press(MenuKey key) {
  const MenuOutcome outcome = press_menu_key(state_, settings_, key, false);
  if (outcome.action == MenuAction::Saved) {
    save_settings(settings_);
    if (apply_) {
      apply_();
    }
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
  canvas_.draw(renderer, settings_.ui_scale, [this](SDL_Renderer* menu) {
    draw_menu(menu, state_, settings_, {&face_, &labels_, false, "", ""});
  });
}

} // namespace velmora
