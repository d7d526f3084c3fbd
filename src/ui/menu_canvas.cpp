/*
 * Renders the menu off screen and puts the finished picture into the window. Each draw works out a
 * placement from the viewport, rebuilds the surface and its software renderer when the needed size
 * has changed, lets the callback paint in menu units, then uploads the surface as a temporary
 * texture and copies it into place. The surface and renderer persist between frames and are
 * released together.
 */
#include "ui/menu_canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora {

MenuCanvasGeometry menu_canvas_geometry(int w, int h, float sx, float sy, int ui_scale) {
  MenuCanvasGeometry g;
  // For a 1440 x 960 viewport at scale 1 and size 100, the fit is 2 x 0.75 = 1.5, giving a 1080 x
  // 720 canvas placed at (180, 120). The factor stops at 1, so no setting pushes the menu past the
  // viewport.
  g.fit = std::min(static_cast<double>(h) / kMenuHeight, static_cast<double>(w) / kMenuWidth) *
          std::min(ui_scale * 0.75 / 100.0, 1.0);
  g.density = std::clamp(std::max(sx, sy) * g.fit, 1.0, 8.0);
  g.width = static_cast<int>(std::ceil(g.density * kMenuWidth));
  g.height = static_cast<int>(std::ceil(g.density * kMenuHeight));
  g.at = {static_cast<float>((w - kMenuWidth * g.fit) / 2), static_cast<float>((h - kMenuHeight * g.fit) / 2),
          static_cast<float>(kMenuWidth * g.fit), static_cast<float>(kMenuHeight * g.fit)};
  return g;
}

void MenuCanvas::release() {
  // The renderer draws into the surface, so it must go first.
  if (software_ != nullptr) {
    SDL_DestroyRenderer(software_);
    software_ = nullptr;
  }
  if (surface_ != nullptr) {
    SDL_FreeSurface(surface_);
    surface_ = nullptr;
  }
}

bool MenuCanvas::fail(const char* step) {
  // Only the first failure of a run is printed; a later successful draw clears the flag and
  // re-arms the message.
  if (!failed_) {
    std::fprintf(stderr, "tessaly-overlay: %s failed: %s\n", step, SDL_GetError());
    std::fflush(stderr);
  }
  failed_ = true;
  return false;
}

bool MenuCanvas::draw(SDL_Renderer* renderer, int ui_scale,
                      const std::function<void(SDL_Renderer*)>& draw_menu) {
  SDL_Rect viewport{};
  float sx = 1, sy = 1;
  SDL_RenderGetViewport(renderer, &viewport);
  SDL_RenderGetScale(renderer, &sx, &sy);
  const MenuCanvasGeometry g = menu_canvas_geometry(viewport.w, viewport.h, sx, sy, ui_scale);
  if (surface_ == nullptr || surface_->w != g.width || surface_->h != g.height) {
    release();
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, g.width, g.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_ == nullptr) {
      return fail("canvas allocation");
    }
    software_ = SDL_CreateSoftwareRenderer(surface_);
    if (software_ == nullptr) {
      release();
      return fail("canvas renderer");
    }
    // The scale comes from the rounded-up size, so 720 x 480 units fill the canvas exactly.
    SDL_RenderSetScale(software_, static_cast<float>(g.width) / kMenuWidth,
                       static_cast<float>(g.height) / kMenuHeight);
  }
  // The surface is reused, so it is cleared to transparent; otherwise translucent fills would
  // build up frame after frame.
  SDL_SetRenderDrawBlendMode(software_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(software_, 0, 0, 0, 0);
  SDL_RenderClear(software_);
  SDL_SetRenderDrawBlendMode(software_, SDL_BLENDMODE_BLEND);
  draw_menu(software_);
  // Flushes the queued drawing into the surface before its pixels are read for the texture.
  SDL_RenderPresent(software_);

  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface_);
  if (texture == nullptr) {
    return fail("canvas upload");
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  const bool copied = SDL_RenderCopyF(renderer, texture, nullptr, &g.at) == 0;
  SDL_DestroyTexture(texture);
  if (!copied) {
    return fail("canvas draw");
  }
  failed_ = false;
  placed_ = g;
  if (!logged_) {
    logged_ = true;
    SDL_version linked{};
    SDL_GetVersion(&linked);
    SDL_RendererInfo info{};
    const char* video = SDL_GetCurrentVideoDriver();
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer, &lw, &lh);
    std::fprintf(
        stderr,
        "tessaly-overlay: canvas=%dx%d SDL=%u.%u.%u video=%s renderer=%s logical=%dx%d viewport=%d,%d "
        "%dx%d\n",
        g.width, g.height, linked.major, linked.minor, linked.patch, video != nullptr ? video : "unknown",
        SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr ? info.name : "unknown", lw, lh,
        viewport.x, viewport.y, viewport.w, viewport.h);
    std::fflush(stderr);
  }
  return true;
}

} // namespace velmora
