/*
 * Keeps a picture in memory and copies it to an SDL texture on demand. Painting writes into the
 * pixels and sets the dirty flag; upload makes a new texture when the size differs, sends changed
 * pixels and clears the flag. resize comes before painting, as a new canvas has no pixels.
 */
#include "ui/panel_canvas.hpp"

#include <algorithm>

namespace velmora {

PanelCanvas::~PanelCanvas() {
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
  }
}

void PanelCanvas::resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0u);
  dirty_ = true;
}

void PanelCanvas::fill(std::uint32_t argb) {
  std::fill(pixels_.begin(), pixels_.end(), argb);
  dirty_ = true;
}

void PanelCanvas::draw_text(const FontFace& face, std::string_view text, double x, double baseline,
                            const TextStyle& style) {
  velmora::draw_text(pixels(), face, text, x, baseline, style);
  dirty_ = true;
}

double PanelCanvas::measure_text(const FontFace& face, std::string_view text, double size) const {
  return velmora::measure_text(face, text, size);
}

void PanelCanvas::draw_icon(CanvasIcon icon, int x, int y, int size, std::uint32_t argb) {
  velmora::draw_icon(pixels(), icon, x, y, size, argb);
  dirty_ = true;
}

bool PanelCanvas::upload(SDL_Renderer* renderer) {
  if (width_ < 1 || height_ < 1) {
    return false;
  }
  if (texture_ == nullptr || texture_w_ != width_ || texture_h_ != height_) {
    if (texture_ != nullptr) {
      SDL_DestroyTexture(texture_);
    }
    texture_ =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width_, height_);
    if (texture_ == nullptr) {
      return false;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    texture_w_ = width_;
    texture_h_ = height_;
    // A new texture holds none of the picture, so the pixels must go out even if nothing was
    // painted since the last upload.
    dirty_ = true;
  }
  // On failure the flag stays set, so the next upload tries again. The pitch is four bytes per
  // pixel.
  if (dirty_ && SDL_UpdateTexture(texture_, nullptr, pixels_.data(), width_ * 4) != 0) {
    return false;
  }
  dirty_ = false;
  return true;
}

} // namespace velmora
