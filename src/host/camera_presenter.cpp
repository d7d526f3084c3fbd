/*
 * Turns guest frames into camera and unit targets, and each present into an ordered list of draws.
 * prepare stores a frame's origin and feeds the tweens; advance then steps the continuous scroll,
 * and the const plan reads the lags to place every layer. While the scroll is active, its
 * displayed position replaces the camera tween's as the source of the lag.
 */
#include "host/camera_presenter.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double kLargestUnitLag = 8;

} // namespace

// Halves round away from zero, so opposite shifts stay equal in size: 0.125 canvas pixels in a
// 1280 layout for 320 come to 0.5 and give 1, and -0.125 gives -1.
int layout_pixels(double canvas_pixels, int layout, int canvas) {
  return static_cast<int>(std::lround(layout * canvas_pixels / canvas));
}

void CameraPresenter::prepare(const PresenterFrame& frame, std::int64_t now_ns) {
  interval_.on_frame(frame.frame, now_ns);
  if (!frame.layered) {
    layered_ = false;
    unit_ = false;
    history_depth_ = 0;
    return;
  }
  // Only a layered predecessor enters the history. The copy runs from the oldest slot down, so no
  // origin is overwritten before it has moved.
  if (layered_) {
    for (int i = 2; i > 0; --i) {
      origin_x_[static_cast<std::size_t>(i)] = origin_x_[static_cast<std::size_t>(i - 1)];
      origin_y_[static_cast<std::size_t>(i)] = origin_y_[static_cast<std::size_t>(i - 1)];
    }
    history_depth_ = history_depth_ < 2 ? history_depth_ + 1 : 2;
  }
  layered_ = true;
  origin_x_[0] = frame.origin_x;
  origin_y_[0] = frame.origin_y;
  tween_.update(frame.frame, frame.source, frame.origin_x, frame.origin_y, now_ns);
  if (tween_.reason() == TweenReason::NoPrevious) {
    history_depth_ = 0; // pictures of another source (before a load) never show
  }
  unit_ = frame.unit;
  if (unit_) {
    // Another unit is another source: it starts where it stands.
    unit_tween_.update(frame.frame, frame.source ^ frame.unit_identity, frame.unit_x, frame.unit_y, now_ns);
  }
}

void CameraPresenter::set_continuous_scroll(bool on, std::int64_t now_ns) {
  if (on == scroll_.active()) {
    return;
  }
  if (on) {
    scroll_.start(tween_.target_x() - tween_.offset_x(now_ns), tween_.target_y() - tween_.offset_y(now_ns),
                  now_ns);
    return;
  }
  // The glide starts from the scroll's displayed position, so that is read before the scroll
  // stops.
  tween_.glide_from(scroll_.displayed_x(), scroll_.displayed_y(), now_ns, kGuestFrameNs);
  scroll_.stop();
}

void CameraPresenter::advance(std::int64_t now_ns) {
  if (scroll_.active()) {
    scroll_.update(tween_.target_x(), tween_.target_y(), now_ns, interval_.seconds());
  }
}

double CameraPresenter::lag_x(std::int64_t now_ns) const {
  return scroll_.active() ? tween_.target_x() - scroll_.displayed_x() : tween_.offset_x(now_ns);
}

double CameraPresenter::lag_y(std::int64_t now_ns) const {
  return scroll_.active() ? tween_.target_y() - scroll_.displayed_y() : tween_.offset_y(now_ns);
}

// Negated because the unit trails its target: 12 pixels still to go right would draw it 12 to the
// left, which the clamp cuts to 8.
double CameraPresenter::unit_offset_x(std::int64_t now_ns) const {
  return unit_ ? std::clamp(-unit_tween_.offset_x(now_ns), -kLargestUnitLag, kLargestUnitLag) : 0.0;
}

double CameraPresenter::unit_offset_y(std::int64_t now_ns) const {
  return unit_ ? std::clamp(-unit_tween_.offset_y(now_ns), -kLargestUnitLag, kLargestUnitLag) : 0.0;
}

std::vector<DrawOp> CameraPresenter::plan(std::int64_t now_ns, int width, int height) const {
  if (!layered_) {
    return {{DrawKind::Composed, 0, 0, 0}};
  }
  const double lag_x = this->lag_x(now_ns), lag_y = this->lag_y(now_ns);
  const int dx = layout_pixels(lag_x, width, kLayerCanvasWidth);
  const int dy = layout_pixels(lag_y, height, kLayerCanvasHeight);
  const int unit_dx = layout_pixels(unit_offset_x(now_ns), width, kLayerCanvasWidth);
  const int unit_dy = layout_pixels(unit_offset_y(now_ns), height, kLayerCanvasHeight);
  if (dx == 0 && dy == 0 && unit_dx == 0 && unit_dy == 0) {
    return {{DrawKind::Composed, 0, 0, 0}};
  }
  std::vector<DrawOp> ops;
  // Under the shifted image: the current one in place, then the earlier ones
  // where their own camera puts them, so the leading edge shows no stale strip.
  ops.push_back({DrawKind::Base, 0, 0, 0});
  // With origins 100 then 108 and a lag of 4, the picture shows 104. In a 1280 layout the current
  // image moves by 16 and the earlier one by -16.
  const double shown_x = origin_x_[0] - lag_x, shown_y = origin_y_[0] - lag_y;
  // Oldest first, so newer images cover older ones.
  for (int i = history_depth_; i >= 1; --i) {
    const auto at = static_cast<std::size_t>(i);
    ops.push_back({DrawKind::Base, i, layout_pixels(shown_x - origin_x_[at], width, kLayerCanvasWidth) * -1,
                   layout_pixels(shown_y - origin_y_[at], height, kLayerCanvasHeight) * -1});
  }
  ops.push_back({DrawKind::Base, 0, dx, dy});
  if (unit_) {
    ops.push_back({DrawKind::Unit, 0, dx + unit_dx, dy + unit_dy});
    ops.push_back({DrawKind::UnitAbove, 0, dx, dy});
  }
  ops.push_back({DrawKind::Hud, 0, 0, 0});
  return ops;
}

void CameraPresenter::reset() { *this = CameraPresenter(); }

} // namespace velmora
