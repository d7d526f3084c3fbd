/*
 * Enlarges a frame in two passes: a nearest copy into a cached render target, then a linear copy
 * of that target onto the renderer's default output. The target is rebuilt only when the enlarged
 * size changes. It must be dropped before its renderer is destroyed, since SDL frees a renderer's
 * textures with it.
 */
#include "host/sharp_scaler.hpp"

#include <algorithm>

#include "host/host_log.hpp"

namespace velmora {

using host_detail::log_line;

bool SharpScaler::draw(SDL_Renderer* renderer, SDL_Texture* frame, int frame_w, int frame_h,
                       const SDL_Rect& dst, bool linear) {
  // Integer division keeps whole factors: 240x160 into 1000x700 gives min(4, 4) = 4 and a 960x640
  // target. Both frame sizes must be above zero.
  const int factor = std::min(dst.h / frame_h, dst.w / frame_w);
  if (factor < 2) {
    return false;
  }
  const int tw = factor * frame_w, th = factor * frame_h;
  if (target_ == nullptr || w_ != tw || h_ != th) {
    drop();
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.max_texture_width > 0 &&
        (tw > info.max_texture_width || th > info.max_texture_height)) {
      if (!failed_) {
        log_line(
            "host_window: sharp scaler target %dx%d exceeds renderer limit %dx%d; using nearest fallback\n",
            tw, th, info.max_texture_width, info.max_texture_height);
        failed_ = true;
      }
      return false;
    }
    target_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, tw, th);
    if (target_ == nullptr) {
      if (!failed_) {
        log_line("host_window: sharp scaler target creation failed: %s; using nearest fallback\n",
                 SDL_GetError());
        failed_ = true;
      }
      return false;
    }
    // Only a successful creation re-arms the log line, so a lasting failure is not logged at each
    // draw.
    failed_ = false;
    w_ = tw;
    h_ = th;
    SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
  }
  SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
  const bool drawn =
      SDL_SetRenderTarget(renderer, target_) == 0 && SDL_RenderCopy(renderer, frame, nullptr, nullptr) == 0;
  // Done on failure too, or later drawing would land in the texture.
  SDL_SetRenderTarget(renderer, nullptr);
  SDL_SetTextureScaleMode(frame, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return drawn && SDL_RenderCopy(renderer, target_, nullptr, &dst) == 0;
}

void SharpScaler::drop() {
  if (target_ != nullptr) {
    SDL_DestroyTexture(target_);
    target_ = nullptr;
  }
  w_ = h_ = 0;
}

} // namespace velmora
