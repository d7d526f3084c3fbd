/*
 * Keeps a short list of recently used textures, works out where a detected portrait lies on the
 * screen, and ties both to the window through two callbacks. The frame observer hands its frame to
 * observe(), which refreshes the detections and the frame size; the overlay callback draws from
 * that shared state. With the feature off, observe() frees the textures and the overlay callback
 * draws nothing.
 */
#include "ui/portrait_layer.hpp"

#include <algorithm>
#include <cstdio>

namespace velmora {

// The key alone decides a hit; `image` is read only on a miss. A failed creation or upload keeps
// nothing, so the next call for that key tries again.
SDL_Texture* PortraitTextures::texture(SDL_Renderer* renderer, int key, const HdImage& image) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->first == key) {
      // Relinks the entry at the front, which leaves the least recently used texture at the back,
      // where eviction takes it.
      kept_.splice(kept_.begin(), kept_, it);
      return kept_.front().second;
    }
  }
  SDL_Texture* t =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, image.side, image.side);
  if (t == nullptr) {
    return nullptr;
  }
  if (SDL_UpdateTexture(t, nullptr, image.argb.data(), image.side * 4) != 0) {
    SDL_DestroyTexture(t);
    return nullptr;
  }
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  ++created_;
  kept_.emplace_front(key, t);
  if (kept_.size() > kPortraitTextures) {
    SDL_DestroyTexture(kept_.back().second);
    kept_.pop_back();
  }
  return t;
}

void PortraitTextures::release() {
  for (auto& [key, t] : kept_) {
    SDL_DestroyTexture(t);
  }
  kept_.clear();
}

SDL_Rect portrait_rect(const PortraitDetection& d, int frame_width, int frame_height,
                       const PresentLayout& layout, bool logical) {
  if (logical) {
    return {d.x, d.y, d.size, d.size};
  }
  // Multiplying before dividing avoids early truncation: x 24 in a 240-wide frame, shown 960 wide
  // at offset 10, gives 24 * 960 / 240 + 10 = 106.
  return {d.x * layout.w / frame_width + layout.x, d.y * layout.h / frame_height + layout.y,
          d.size * layout.w / frame_width, d.size * layout.h / frame_height};
}

int draw_portraits(SDL_Renderer* renderer, PortraitTextures& textures, HdPortraitLibrary& library,
                   const std::vector<PortraitDetection>& detections, int frame_width, int frame_height,
                   const PresentLayout& layout) {
  // The layer's frame size is 0 until its first observe(), and portrait_rect divides by it.
  if (renderer == nullptr || frame_width < 1 || frame_height < 1) {
    return 0;
  }
  int drawn = 0;
  int logical_w = 0, logical_h = 0;
  SDL_RenderGetLogicalSize(renderer, &logical_w, &logical_h);
  for (const PortraitDetection& d : detections) {
    const std::shared_ptr<const HdImage> image = library.hd_portrait(d.key);
    if (!image) {
      continue;
    }
    SDL_Texture* t = textures.texture(renderer, d.key, *image);
    if (t == nullptr) {
      continue;
    }
    // Detections with the same key share one texture, which holds its last tint, so the tint is
    // set before each copy.
    SDL_SetTextureColorMod(t, d.r, d.g, d.b);
    const SDL_Rect at = portrait_rect(d, frame_width, frame_height, layout, logical_w != 0);
    drawn += SDL_RenderCopy(renderer, t, nullptr, &at) == 0 ? 1 : 0;
  }
  return drawn;
}

PortraitLayer::PortraitLayer(HostWindow& window, const SettingsRecord& settings, const PortraitIndex& index,
                             HdPortraitLibrary& library)
    : window_(window), settings_(settings), library_(library), observer_(index) {
  window_.set_overlay_layer(OverlayLayer::Portraits, [this](SDL_Renderer* r) {
    if (on() && draw_portraits(r, textures_, library_, observer_.detections(), frame_width_, frame_height_,
                               window_.layout()) > 0) {
      ++drawn_presents_;
    }
  });
  // While the camera glides the picture, the artwork stays where the
  // portraits are in the frame (at most one guest frame behind).
  window_.set_frame_observer(
      [this](const std::uint8_t* frame, int w, int h, bool /*camera*/) { observe(frame, w, h); });
}

PortraitLayer::~PortraitLayer() {
  // Both callbacks hold `this`, so they are cleared before the members go; the window must outlive
  // this object.
  window_.set_overlay_layer(OverlayLayer::Portraits, {});
  window_.set_frame_observer({});
}

void PortraitLayer::report() const {
  std::fprintf(stderr, "tessaly_hd_portraits presents=%d most_found=%zu files_read=%d\n", drawn_presents_,
               most_found_, library_.file_reads());
}

void PortraitLayer::observe(const std::uint8_t* frame, int width, int height) {
  frame_width_ = width;
  frame_height_ = height;
  most_found_ = std::max(most_found_, observer_.observe(frame, width, height, on()).size());
  if (!on()) {
    textures_.release();
  }
}

} // namespace velmora
