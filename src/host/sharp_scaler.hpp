#pragma once
// The sharp scaler: the frame enlarged by the largest whole factor that
// fits with nearest sampling into a target texture, which is then scaled
// the rest of the way with linear sampling, so pixels stay square without
// the uneven widths of nearest scaling at a fractional factor.

#include <SDL.h>

#include <utility>

namespace velmora {

class SharpScaler {
public:
  SharpScaler() = default;
  SharpScaler(const SharpScaler&) = delete;
  SharpScaler& operator=(const SharpScaler&) = delete;
  ~SharpScaler() { drop(); }

  // Draws `frame` (frame_w x frame_h) into `dst`; false when the factor is
  // below 2 or the target cannot be had (said once), and the caller draws
  // it plainly. `linear` is the frame texture's own filter, put back after.
  bool draw(SDL_Renderer* renderer, SDL_Texture* frame, int frame_w, int frame_h, const SDL_Rect& dst,
            bool linear);
  void drop();
  std::pair<int, int> target_size() const { return {w_, h_}; }

private:
  SDL_Texture* target_ = nullptr;
  int w_ = 0, h_ = 0;
  bool failed_ = false;
};

} // namespace velmora
