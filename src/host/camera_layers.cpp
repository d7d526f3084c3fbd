#include "host/camera_layers.hpp"

#include <chrono>
#include <string>

namespace velmora {

namespace {

constexpr int kPixels = kLayerCanvasWidth * kLayerCanvasHeight;

SDL_Texture* make_texture(SDL_Renderer* renderer, Uint32 format) {
  return SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, kLayerCanvasWidth,
                           kLayerCanvasHeight);
}

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

void CameraLayers::reset() {
  presenter_.reset();
  last_.reset();
  usable_ = false;
}

void CameraLayers::release() {
  for (SDL_Texture*& texture : base_) {
    if (texture != nullptr) {
      SDL_DestroyTexture(texture);
      texture = nullptr;
    }
  }
  if (hud_ != nullptr) {
    SDL_DestroyTexture(hud_);
    hud_ = nullptr;
  }
  usable_ = false;
}

SDL_Texture* CameraLayers::base_texture(int history) const {
  return base_[static_cast<std::size_t>((newest_ + 3 - history) % 3)];
}

bool CameraLayers::ensure_textures(SDL_Renderer* renderer) {
  for (SDL_Texture*& texture : base_) {
    if (texture == nullptr) {
      texture = make_texture(renderer, SDL_PIXELFORMAT_RGB24);
      if (texture == nullptr) {
        return false;
      }
    }
  }
  if (hud_ == nullptr) {
    hud_ = make_texture(renderer, SDL_PIXELFORMAT_ARGB8888);
    if (hud_ == nullptr || SDL_SetTextureBlendMode(hud_, SDL_BLENDMODE_BLEND) != 0) {
      return false;
    }
  }
  return true;
}

// The base goes into the ring's next slot; the HUD keeps the composed
// image's colours where the mask is set and is clear elsewhere.
bool CameraLayers::upload(const CameraSubmission& frame) {
  const int slot = (newest_ + 1) % 3;
  if (SDL_UpdateTexture(base_[static_cast<std::size_t>(slot)], nullptr, frame.base, kLayerCanvasWidth * 3) !=
      0) {
    return false;
  }
  hud_pixels_.resize(kPixels);
  for (int i = 0; i < kPixels; ++i) {
    const std::uint8_t* rgb = frame.composed + 3 * i;
    hud_pixels_[static_cast<std::size_t>(i)] = frame.hud_mask[i] != 0
                                                   ? 0xFF000000u | static_cast<std::uint32_t>(rgb[0]) << 16 |
                                                         static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2]
                                                   : 0u;
  }
  if (SDL_UpdateTexture(hud_, nullptr, hud_pixels_.data(), kLayerCanvasWidth * 4) != 0) {
    return false;
  }
  newest_ = slot;
  return true;
}

void CameraLayers::prepare(SDL_Renderer* renderer, const CameraSubmission& frame, std::int64_t now_ns) {
  // The same frame again (a pause shows it repeatedly) changes nothing.
  const Numbers numbers{frame.frame, frame.source, frame.origin_x, frame.origin_y, frame.blocked};
  if (last_ && *last_ == numbers) {
    return;
  }
  last_ = numbers;
  const std::int64_t start = steady_ns();
  const bool layered =
      frame.blocked == 0 && frame.base != nullptr && frame.hud_mask != nullptr && frame.composed != nullptr;
  bool uploaded = false;
  if (layered) {
    uploaded = ensure_textures(renderer) && upload(frame);
    if (!uploaded) {
      ++upload_errors_;
    }
  }
  usable_ = uploaded;
  presenter_.prepare({frame.frame, frame.source, frame.origin_x, frame.origin_y, uploaded}, now_ns);
  trace_.blocked = frame.blocked != 0;
  trace_.available = uploaded;
  trace_.x = frame.origin_x;
  trace_.y = frame.origin_y;
  trace_.prepare_us = static_cast<std::uint32_t>((steady_ns() - start) / 1000);
}

bool CameraLayers::draw(SDL_Renderer* renderer, const SDL_Rect& dst, std::int64_t now_ns) {
  trace_.drawn = false;
  trace_.dx = trace_.dy = 0;
  const CameraTween& tween = presenter_.tween();
  trace_.reason = usable_ ? std::to_string(static_cast<int>(tween.reason())) : "none";
  if (!usable_ || dst.w < 1 || dst.h < 1) {
    return false;
  }
  const std::vector<DrawOp> ops = presenter_.plan(now_ns, dst.w, dst.h);
  if (ops.size() == 1 && ops.front().kind == DrawKind::Composed) {
    return false;
  }
  SDL_RenderSetClipRect(renderer, &dst);
  bool ok = true;
  for (const DrawOp& op : ops) {
    SDL_Rect at{dst.x + op.dx, dst.y + op.dy, dst.w, dst.h};
    SDL_Texture* texture = op.kind == DrawKind::Hud ? hud_ : base_texture(op.history);
    ok = SDL_RenderCopy(renderer, texture, nullptr, &at) == 0 && ok;
    if (op.kind == DrawKind::Base && op.history == 0 && (op.dx != 0 || op.dy != 0)) {
      trace_.dx = op.dx;
      trace_.dy = op.dy;
    }
  }
  SDL_RenderSetClipRect(renderer, nullptr);
  // A failed copy leaves the direct image to the window.
  trace_.drawn = ok;
  return ok;
}

} // namespace velmora
