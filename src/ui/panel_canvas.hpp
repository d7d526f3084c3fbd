#pragma once
// A CPU-side ARGB picture (0xAARRGGBB words, as SDL's ARGB8888) that a panel
// paints text, icons and fills into, uploaded to a texture when it changed.

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/canvas_icons.hpp"
#include "game/text_draw.hpp"

namespace velmora {

class PanelCanvas {
public:
  explicit PanelCanvas(std::string name = {}) : name_(std::move(name)) {}
  ~PanelCanvas();
  PanelCanvas(const PanelCanvas&) = delete;
  PanelCanvas& operator=(const PanelCanvas&) = delete;

  // Width x height transparent pixels.
  void resize(int width, int height);
  void fill(std::uint32_t argb);
  void draw_text(const FontFace& face, std::string_view text, double x, double baseline,
                 const TextStyle& style);
  double measure_text(const FontFace& face, std::string_view text, double size) const;
  void draw_icon(CanvasIcon icon, int x, int y, int size, std::uint32_t argb);
  // Into its texture when it changed; false when the texture could not be
  // made or filled.
  bool upload(SDL_Renderer* renderer);

  CanvasPixels pixels() { return {pixels_.data(), width_, height_}; }
  // After painting through pixels(): the next upload sends them.
  void mark_changed() { dirty_ = true; }
  std::uint32_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  SDL_Texture* texture() const { return texture_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool dirty() const { return dirty_; }
  const std::string& name() const { return name_; }

private:
  std::string name_;
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
  bool dirty_ = false;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
};

} // namespace velmora
