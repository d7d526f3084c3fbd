/*
 * Copies the renderer's full output into the caller's buffer, lifting the logical size and
 * viewport for the read and setting them again even when it fails.
 */
#include "host/window_pixels.hpp"

namespace velmora {

bool read_window_pixels(SDL_Renderer* renderer, WindowPixels& out, std::string& error) {
  int w = 0, h = 0;
  if (renderer == nullptr || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w < 1 || h < 1) {
    error = renderer == nullptr ? "no window" : SDL_GetError();
    return false;
  }
  int logical_w = 0, logical_h = 0;
  SDL_Rect viewport{};
  SDL_RenderGetLogicalSize(renderer, &logical_w, &logical_h);
  SDL_RenderGetViewport(renderer, &viewport);
  SDL_RenderSetLogicalSize(renderer, 0, 0);
  SDL_RenderSetViewport(renderer, nullptr);
  out.width = w;
  out.height = h;
  out.rgb.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
  const bool read =
      SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, out.rgb.data(), w * 3) == 0;
  if (!read) {
    error = SDL_GetError();
  }
  // The logical size goes first because setting it changes the viewport. The saved rectangle is
  // used only when there was no logical size.
  SDL_RenderSetLogicalSize(renderer, logical_w, logical_h);
  SDL_RenderSetViewport(renderer, logical_w != 0 ? nullptr : &viewport);
  return read;
}

} // namespace velmora
