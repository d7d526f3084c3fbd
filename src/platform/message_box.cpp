/*
 * Shows an error in an SDL box with no parent window, and prints it to standard error when SDL
 * reports failure.
 */
#include <SDL.h>

#include <cstdio>

#include "platform/file_dialog.hpp"

namespace velmora::platform {

void show_error_box(const std::string& caption, const std::string& text) {
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr) != 0) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
}

} // namespace velmora::platform
