#pragma once
// The menu canvas: an off-screen surface with a software renderer on which
// the pause menu is drawn in a fixed 720 x 480 space, at the density it
// will be shown at, then scaled into the window's viewport.

#include <SDL.h>

#include <functional>

namespace velmora {

inline constexpr int kMenuWidth = 720, kMenuHeight = 480;

struct MenuCanvasGeometry {
  double fit = 0;     // menu units to viewport units
  double density = 1; // canvas pixels per menu unit, 1..8
  int width = 0, height = 0;
  SDL_FRect at{}; // where the canvas goes, viewport units
};

// For a viewport of w x h units drawn at scale (sx, sy) and the overlay
// size setting (percent; 100 covers three quarters of the fitted area).
MenuCanvasGeometry menu_canvas_geometry(int w, int h, float sx, float sy, int ui_scale);

class MenuCanvas {
public:
  MenuCanvas() = default;
  MenuCanvas(const MenuCanvas&) = delete;
  MenuCanvas& operator=(const MenuCanvas&) = delete;
  ~MenuCanvas() { release(); }

  // One present with the menu open: `draw_menu` paints in menu units on the
  // canvas's renderer. False when a step failed (the frame shows no menu).
  bool draw(SDL_Renderer* renderer, int ui_scale, const std::function<void(SDL_Renderer*)>& draw_menu);
  // The menu closed: the next opening logs its description line again.
  void closed() { logged_ = false; }
  void release();

  // Where the last drawn canvas went (viewport units); fit 0 before any.
  const MenuCanvasGeometry& placed() const { return placed_; }

private:
  bool fail(const char* step);

  MenuCanvasGeometry placed_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* software_ = nullptr;
  bool logged_ = false;
  bool failed_ = false;
};

} // namespace velmora
