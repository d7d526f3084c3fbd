#pragma once
// The window's whole drawable as RGB24 rows, read back from its renderer.

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

struct WindowPixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Reads past any logical size or viewport and restores them; false with
// SDL's error text when the renderer cannot be read.
bool read_window_pixels(SDL_Renderer* renderer, WindowPixels& out, std::string& error);

} // namespace velmora
