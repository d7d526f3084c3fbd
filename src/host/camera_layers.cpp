/*
 * Keeps a guest picture as separate textures (recent base images, a HUD and an optional unit box)
 * and redraws them with small shifts between guest frames. prepare takes a new frame, uploads its
 * pixels and passes its numbers to the presenter; draw then asks the presenter for a list of
 * shifted copies and renders them into the window rectangle. When draw returns false, the caller
 * has to show the composed picture itself. usable_ joins the two halves: it is true after a
 * successful upload and false after a blocked or failed one, a reset or a release. The trace left
 * by the last prepare and draw feeds moving and fill.
 */
#include "host/camera_layers.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/precise_clock.hpp"

namespace velmora {

namespace {

constexpr int kPixels = kLayerCanvasWidth * kLayerCanvasHeight;
// The unit lies inside the guest picture.
constexpr int kLargestUnitWidth = 240, kLargestUnitHeight = 160;

// Streaming access suits textures whose pixels are replaced over and over. Failure comes back as
// null, which ensure_textures has to check.
SDL_Texture* make_texture(SDL_Renderer* renderer, Uint32 format, int width = kLayerCanvasWidth,
                          int height = kLayerCanvasHeight) {
  return SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
}

// upload_unit and draw rely on these limits: the box fits the fixed-size unit textures, lies
// wholly on the canvas and has all three images. A box may touch the right or bottom edge, as its
// end coordinate is exclusive.
bool unit_box_fits(const CameraUnit& unit) {
  return unit.box_width >= 1 && unit.box_height >= 1 && unit.box_width <= kLargestUnitWidth &&
         unit.box_height <= kLargestUnitHeight && unit.box_x >= 0 && unit.box_y >= 0 &&
         unit.box_x + unit.box_width <= kLayerCanvasWidth &&
         unit.box_y + unit.box_height <= kLayerCanvasHeight && unit.behind != nullptr &&
         unit.pixels != nullptr && unit.above != nullptr;
}

// Canvas pixel `canvas` of a `size`-pixel layout starting at `start`.
int layout_at(int start, int size, int canvas, int canvas_size) {
  // Multiplies before dividing so that the fraction is dropped just once. With start 10, size 250
  // and a 100-pixel canvas, canvas pixel 3 lands at 10 + 750 / 100 = 17 and pixel 4 at 20, so
  // scaled pixels can differ in width by one.
  return start + canvas * size / canvas_size;
}

} // namespace

// Compares five numbers and not the images, so new pixels under unchanged numbers count as a
// repeat. False while last_ is empty, as it is after reset.
bool CameraLayers::repeats(const CameraSubmission& frame) const {
  return last_ && *last_ == Numbers{frame.frame, frame.source, frame.origin_x, frame.origin_y, frame.blocked};
}

bool CameraLayers::moving(std::int64_t now_ns) const {
  if (!usable_) {
    return false;
  }
  // trace_.drawn comes from the last draw, so this stays true for one more pass after a layered
  // picture, even if the motion has ended. Offsets under half a pixel do not count: 0.4 is still,
  // -0.5 is moving.
  return trace_.drawn || presenter_.continuous_scroll() || std::abs(presenter_.lag_x(now_ns)) >= 0.5 ||
         std::abs(presenter_.lag_y(now_ns)) >= 0.5 || std::abs(presenter_.unit_offset_x(now_ns)) >= 0.5 ||
         std::abs(presenter_.unit_offset_y(now_ns)) >= 0.5;
}

// The choice is stored as well as applied, because textures that do not exist yet get their scale
// mode from linear_ in ensure_textures.
void CameraLayers::set_linear(bool on) {
  linear_ = on;
  for (SDL_Texture* texture : {base_[0], base_[1], base_[2], hud_, unit_, unit_above_}) {
    if (texture != nullptr) {
      SDL_SetTextureScaleMode(texture, on ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
  }
}

// The textures stay allocated. Clearing last_ lets the next prepare accept a frame with the same
// numbers as the previous one, and draw declines until that upload succeeds.
void CameraLayers::reset() {
  presenter_.reset();
  last_.reset();
  usable_ = false;
}

// Each pointer is nulled after its texture is destroyed, so ensure_textures creates it again and a
// second call finds nothing to destroy. Clearing usable_ keeps draw away from the null textures.
void CameraLayers::release() {
  for (SDL_Texture*& texture : base_) {
    if (texture != nullptr) {
      SDL_DestroyTexture(texture);
      texture = nullptr;
    }
  }
  for (SDL_Texture** texture : {&hud_, &unit_, &unit_above_}) {
    if (*texture != nullptr) {
      SDL_DestroyTexture(*texture);
      *texture = nullptr;
    }
  }
  usable_ = false;
}

SDL_Texture* CameraLayers::texture_for(const DrawOp& op) const {
  switch (op.kind) {
  case DrawKind::Hud:
    return hud_;
  case DrawKind::Unit:
    return unit_;
  case DrawKind::UnitAbove:
    return unit_above_;
  default:
    return base_texture(op.history);
  }
}

// History 0 is the newest base, and larger values step back through the ring of three. Adding 3
// keeps the sum from going negative: with newest_ 0 and history 1, (0 + 3 - 1) % 3 gives slot 2.
SDL_Texture* CameraLayers::base_texture(int history) const {
  return base_[static_cast<std::size_t>((newest_ + 3 - history) % 3)];
}

// Creates just the textures that are missing, so after the first success later calls fall straight
// through. Textures made before a failure are kept for the next attempt.
bool CameraLayers::ensure_textures(SDL_Renderer* renderer) {
  for (SDL_Texture*& texture : base_) {
    if (texture == nullptr) {
      texture = make_texture(renderer, SDL_PIXELFORMAT_RGB24);
      if (texture == nullptr) {
        return false;
      }
      SDL_SetTextureScaleMode(texture, linear_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
  }
  for (SDL_Texture** texture : {&hud_, &unit_, &unit_above_}) {
    if (*texture == nullptr) {
      *texture = texture == &hud_ ? make_texture(renderer, SDL_PIXELFORMAT_ARGB8888)
                                  : make_texture(renderer, SDL_PIXELFORMAT_ARGB8888, kLargestUnitWidth,
                                                 kLargestUnitHeight);
      // Blending lets the zero pixels of the HUD and unit images show the base beneath; without it
      // they would overwrite it.
      if (*texture == nullptr || SDL_SetTextureBlendMode(*texture, SDL_BLENDMODE_BLEND) != 0) {
        return false;
      }
      SDL_SetTextureScaleMode(*texture, linear_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
  }
  return true;
}

// The base (without the walking unit when there is one) goes into the
// ring's next slot; the HUD keeps the composed
// image's colours where the mask is set and is clear elsewhere.
bool CameraLayers::upload(const CameraSubmission& frame) {
  // This slot holds the oldest base, the one at history 2, so the two newer ones survive the
  // upload.
  const int slot = (newest_ + 1) % 3;
  const std::uint8_t* base = frame.unit != nullptr ? frame.unit->behind : frame.base;
  if (SDL_UpdateTexture(base_[static_cast<std::size_t>(slot)], nullptr, base, kLayerCanvasWidth * 3) != 0) {
    return false;
  }
  if (frame.unit != nullptr && !upload_unit(*frame.unit)) {
    return false;
  }
  hud_pixels_.resize(kPixels);
  for (int i = 0; i < kPixels; ++i) {
    const std::uint8_t* rgb = frame.composed + 3 * i;
    // Packs three colour bytes into opaque ARGB: 0x10, 0x20, 0x30 becomes 0xFF102030. A zero mask
    // gives a fully transparent pixel.
    hud_pixels_[static_cast<std::size_t>(i)] = frame.hud_mask[i] != 0
                                                   ? 0xFF000000u | static_cast<std::uint32_t>(rgb[0]) << 16 |
                                                         static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2]
                                                   : 0u;
  }
  if (SDL_UpdateTexture(hud_, nullptr, hud_pixels_.data(), kLayerCanvasWidth * 4) != 0) {
    return false;
  }
  // The ring advances last, so a failure in any upload above leaves newest_ on the previous base.
  newest_ = slot;
  return true;
}

// The box goes into the textures' top-left corner with a clear column and
// row beyond it, so linear scaling at its edges does not reach pixels of
// an earlier, larger box.
bool CameraLayers::upload_unit(const CameraUnit& unit) {
  // A 16 by 32 box uploads as 17 by 33. At the full 240 or 160 there is no room for the extra line
  // and none is needed, since the texture ends there.
  const int w = std::min(unit.box_width + 1, kLargestUnitWidth);
  const int h = std::min(unit.box_height + 1, kLargestUnitHeight);
  const SDL_Rect box{0, 0, w, h};
  for (const auto& [texture, pixels] : {std::pair{unit_, unit.pixels}, std::pair{unit_above_, unit.above}}) {
    unit_scratch_.assign(static_cast<std::size_t>(w) * h, 0u);
    for (int y = 0; y < unit.box_height; ++y) {
      // Source rows are packed at the box width while scratch rows are w apart. For a 16-wide box,
      // row 2 is read from offset 32 and written at 34, leaving the padding at the zeros set by
      // assign.
      std::copy_n(pixels + static_cast<std::size_t>(y) * unit.box_width, unit.box_width,
                  unit_scratch_.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    if (SDL_UpdateTexture(texture, &box, unit_scratch_.data(), w * 4) != 0) {
      return false;
    }
  }
  // Recorded once both textures hold the new box, since draw takes its source size and its
  // position from here.
  unit_box_ = {unit.box_x, unit.box_y, unit.box_width, unit.box_height};
  return true;
}

void CameraLayers::prepare(SDL_Renderer* renderer, const CameraSubmission& frame, std::int64_t now_ns) {
  if (repeats(frame)) {
    return; // a pause shows the same frame repeatedly
  }
  // Stored before the upload is tried, so a frame that fails is not tried again while it keeps
  // repeating.
  last_ = Numbers{frame.frame, frame.source, frame.origin_x, frame.origin_y, frame.blocked};
  const std::int64_t start = platform::monotonic_ns();
  const bool layered =
      frame.blocked == 0 && frame.base != nullptr && frame.hud_mask != nullptr && frame.composed != nullptr;
  CameraSubmission checked = frame;
  // A unit that does not fit is dropped from the copy rather than failing the frame; upload then
  // takes the plain base instead of the image behind the unit.
  if (checked.unit != nullptr && !unit_box_fits(*checked.unit)) {
    checked.unit = nullptr;
  }
  bool uploaded = false;
  if (layered) {
    // The short circuit matters: upload writes to the textures without checking them for null. A
    // blocked or incomplete frame does not get here and so is not counted as an error.
    uploaded = ensure_textures(renderer) && upload(checked);
    if (!uploaded) {
      ++upload_errors_;
    }
  }
  usable_ = uploaded;
  PresenterFrame shown{frame.frame, frame.source, frame.origin_x, frame.origin_y, uploaded};
  if (uploaded && checked.unit != nullptr) {
    shown.unit = true;
    shown.unit_identity = checked.unit->identity;
    shown.unit_x = checked.unit->world_x;
    shown.unit_y = checked.unit->world_y;
  }
  // The presenter is told about frames without layers too, with the uploaded flag false, so its
  // record of positions has no gaps.
  presenter_.prepare(shown, now_ns);
  trace_.blocked = frame.blocked != 0;
  trace_.available = uploaded;
  trace_.x = frame.origin_x;
  trace_.y = frame.origin_y;
  prepare_entry_ns_ = start;
  prepare_exit_ns_ = platform::monotonic_ns();
  camera_frame_ = frame.frame;
  trace_.prepare_us = static_cast<std::uint32_t>((prepare_exit_ns_ - start) / 1000);
}

bool CameraLayers::draw(SDL_Renderer* renderer, const SDL_Rect& dst, std::int64_t now_ns) {
  trace_.drawn = false;
  trace_.dx = trace_.dy = 0;
  trace_.unit_dx = trace_.unit_dy = 0;
  const CameraTween& tween = presenter_.tween();
  trace_.reason = usable_ ? std::to_string(static_cast<int>(tween.reason())) : "none";
  presenter_.advance(now_ns);
  trace_.continuous_scroll = presenter_.continuous_scroll();
  trace_.unit_layer = usable_ && presenter_.unit() ? 1 : 0;
  trace_.unit_reason =
      trace_.unit_layer != 0 ? std::to_string(static_cast<int>(presenter_.unit_tween().reason())) : "none";
  // Checked after the trace has been filled in, so the diagnostics describe this pass even when
  // nothing is drawn.
  if (!usable_ || dst.w < 1 || dst.h < 1) {
    return false;
  }
  const std::vector<DrawOp> ops = presenter_.plan(now_ns, dst.w, dst.h);
  if (ops.size() == 1 && ops.front().kind == DrawKind::Composed) {
    return false;
  }
  // Shifted layers reach past the destination rectangle, and the clip cuts off what would spill
  // over. It is switched off after the loop, so a clip set earlier by the caller does not survive.
  SDL_RenderSetClipRect(renderer, &dst);
  bool ok = true;
  for (const DrawOp& op : ops) {
    if (op.kind == DrawKind::Unit || op.kind == DrawKind::UnitAbove) {
      // The box in layout pixels, shifted.
      const int x0 = layout_at(dst.x, dst.w, unit_box_.x, kLayerCanvasWidth);
      const int y0 = layout_at(dst.y, dst.h, unit_box_.y, kLayerCanvasHeight);
      // Width and height are differences between two scaled edges, not a scaled size, so the box
      // rounds the same way as the canvas positions it covers.
      const SDL_Rect at{x0 + op.dx, y0 + op.dy,
                        layout_at(dst.x, dst.w, unit_box_.x + unit_box_.w, kLayerCanvasWidth) - x0,
                        layout_at(dst.y, dst.h, unit_box_.y + unit_box_.h, kLayerCanvasHeight) - y0};
      const SDL_Rect from{0, 0, unit_box_.w, unit_box_.h};
      // The copy stands before `&& ok`, so the remaining layers are still attempted after one has
      // failed.
      ok = SDL_RenderCopy(renderer, texture_for(op), &from, &at) == 0 && ok;
      continue;
    }
    const SDL_Rect at{dst.x + op.dx, dst.y + op.dy, dst.w, dst.h};
    ok = SDL_RenderCopy(renderer, texture_for(op), nullptr, &at) == 0 && ok;
    if (op.kind == DrawKind::Base && op.history == 0 && (op.dx != 0 || op.dy != 0)) {
      trace_.dx = op.dx;
      trace_.dy = op.dy;
    }
  }
  // This is the unit's own shift, kept apart from the camera shift in dx and dy; fill adds the two
  // for the total.
  trace_.unit_dx = layout_pixels(presenter_.unit_offset_x(now_ns), dst.w, kLayerCanvasWidth);
  trace_.unit_dy = layout_pixels(presenter_.unit_offset_y(now_ns), dst.h, kLayerCanvasHeight);
  SDL_RenderSetClipRect(renderer, nullptr);
  // A failed copy leaves the direct image to the window.
  trace_.drawn = ok;
  draw_errors_ += ok ? 0 : 1;
  return ok;
}

// Snapped offsets come from the last draw, whereas raw offsets are evaluated at now_ns, so the two
// agree best when both calls get the same time.
void CameraLayers::fill(DiagnosticRow& row, std::int64_t now_ns, int width, int height) const {
  const CameraTween& camera = presenter_.tween();
  const CameraTween& unit = presenter_.unit_tween();
  row.camera_source_frame = static_cast<std::int64_t>(camera_frame_);
  row.camera_upload_entry_ns = prepare_entry_ns_;
  row.camera_upload_exit_ns = row.camera_uploaded_ns = prepare_exit_ns_;
  // Zero stands for no completed prepare yet, which avoids reporting the whole clock value as an
  // age.
  row.camera_upload_age_ns = prepare_exit_ns_ != 0 ? now_ns - prepare_exit_ns_ : 0;
  row.camera_blocked = trace_.blocked ? 1 : 0;
  row.camera_available = trace_.available ? 1 : 0;
  row.camera_drawn = trace_.drawn ? 1 : 0;
  row.camera_upload_errors = static_cast<std::int32_t>(upload_errors_);
  row.camera_draw_errors = static_cast<std::int32_t>(draw_errors_);
  row.camera_tween_reason = static_cast<std::int32_t>(camera.reason());
  row.unit_motion_reason = presenter_.unit() ? 1 : 0;
  row.unit_tween_reason = presenter_.unit() ? static_cast<std::int32_t>(unit.reason()) : 0;
  row.unit_layer = trace_.unit_layer;
  row.continuous_scroll = presenter_.continuous_scroll() ? 1 : 0;
  row.history_depth = presenter_.history_depth();
  const double lag_x = presenter_.lag_x(now_ns), lag_y = presenter_.lag_y(now_ns);
  row.camera_target_x = camera.target_x();
  row.camera_target_y = camera.target_y();
  row.camera_raw_dx = static_cast<float>(lag_x);
  row.camera_raw_dy = static_cast<float>(lag_y);
  row.camera_snapped_dx = trace_.dx;
  row.camera_snapped_dy = trace_.dy;
  // The lag is subtracted, while the unit offset further down is added. A camera target of 100
  // with lag 4 shows 96; a unit target of 100 needs offset -4 for the same result.
  row.camera_displayed_x = row.camera_sim_x = static_cast<float>(camera.target_x() - lag_x);
  row.camera_displayed_y = row.camera_sim_y = static_cast<float>(camera.target_y() - lag_y);
  row.camera_alpha = static_cast<float>(camera.alpha(now_ns));
  row.camera_duration_ns = static_cast<std::int64_t>(camera.duration_ns());
  // Without a unit these fields are left as the caller's row had them.
  if (presenter_.unit()) {
    const double unit_x = presenter_.unit_offset_x(now_ns), unit_y = presenter_.unit_offset_y(now_ns);
    row.unit_target_x = unit.target_x();
    row.unit_target_y = unit.target_y();
    row.unit_raw_dx = static_cast<float>(unit_x);
    row.unit_raw_dy = static_cast<float>(unit_y);
    row.unit_snapped_dx = trace_.unit_dx;
    row.unit_snapped_dy = trace_.unit_dy;
    row.unit_displayed_x = static_cast<float>(unit.target_x() + unit_x);
    row.unit_displayed_y = static_cast<float>(unit.target_y() + unit_y);
    row.unit_total_dx = trace_.dx + trace_.unit_dx;
    row.unit_total_dy = trace_.dy + trace_.unit_dy;
    row.unit_alpha = static_cast<float>(unit.alpha(now_ns));
    row.unit_duration_ns = static_cast<std::int64_t>(unit.duration_ns());
  }
  row.layout_width = width;
  row.layout_height = height;
  const ScrollSmoother& scroll = presenter_.scroll();
  row.scroll_vx = static_cast<float>(scroll.velocity_x());
  row.scroll_vy = static_cast<float>(scroll.velocity_y());
  row.scroll_period_ns = static_cast<std::int64_t>(presenter_.interval().seconds() * 1e9);
  row.scroll_queue_depth = static_cast<std::int32_t>(scroll.queue_depth());
}

} // namespace velmora
