#pragma once
// What the host draws when it presents faster than the guest draws: per
// new guest frame the camera tween moves towards the frame's canvas
// origin, and per present a list of draws (the base images shifted by the
// camera's lag, the HUD fixed on top) that the window carries out with its
// textures. Without layers the frame is drawn as it is.

#include <array>
#include <cstdint>
#include <vector>

#include "host/camera_tween.hpp"
#include "host/scroll_smoother.hpp"

namespace velmora {

// The expanded view's canvas, which the layers cover.
inline constexpr int kLayerCanvasWidth = 320;
inline constexpr int kLayerCanvasHeight = 180;

struct PresenterFrame {
  std::uint64_t frame = 0;
  std::uint64_t source = 0; // the view's identity mixed with the emulation epoch
  int origin_x = 0, origin_y = 0;
  bool layered = false; // base image and HUD mask supplied
  // The walking unit lifted out of the base, at its world position.
  bool unit = false;
  std::uint32_t unit_identity = 0;
  int unit_x = 0, unit_y = 0;
};

// Composed: the frame as it is. Base: a base image (the current one without
// the walking unit when there is one). Unit: the unit's pixels. UnitAbove:
// what covers the unit, moving with the terrain. Hud: fixed on top.
enum class DrawKind { Composed, Base, Unit, UnitAbove, Hud };

struct DrawOp {
  DrawKind kind = DrawKind::Composed;
  int history = 0;    // base images: 0 the current one, 1 and 2 the earlier ones
  int dx = 0, dy = 0; // layout pixels
  bool operator==(const DrawOp&) const = default;
};

// A distance of `canvas_pixels` on the canvas in a layout `layout` pixels
// wide (or high) for `canvas` canvas pixels, rounded.
int layout_pixels(double canvas_pixels, int layout, int canvas);

// The source identity of a view's frames: a savestate load starts another.
inline std::uint64_t presenter_source(std::uint64_t view_id, std::uint64_t epoch) {
  return view_id ^ ((epoch + 1) * 0x9E3779B97F4A7C15ull);
}

class CameraPresenter {
public:
  // A new guest frame: the tween takes its origin as the target. Earlier
  // base images shift one place in the history.
  void prepare(const PresenterFrame& frame, std::int64_t now_ns);
  // Continuous scrolling while the player pans: on, it starts from where the
  // picture is; off, a one-frame glide takes the camera to its target.
  void set_continuous_scroll(bool on, std::int64_t now_ns);
  bool continuous_scroll() const { return scroll_.active(); }
  const ScrollSmoother& scroll() const { return scroll_; }
  // Once per present, before `plan`.
  void advance(std::int64_t now_ns);
  // How far the picture lags the camera's target, canvas pixels.
  double lag_x(std::int64_t now_ns) const;
  double lag_y(std::int64_t now_ns) const;
  const GuestIntervalEstimate& interval() const { return interval_; }
  // The draws of one present into a `width` x `height` layout.
  std::vector<DrawOp> plan(std::int64_t now_ns, int width, int height) const;
  void reset();

  int history_depth() const { return history_depth_; }
  const CameraTween& tween() const { return tween_; }
  const CameraTween& unit_tween() const { return unit_tween_; }
  bool unit() const { return unit_; }
  // How far the unit is drawn from its place in the base, canvas pixels:
  // it lags its new position by at most 8 pixels an axis.
  double unit_offset_x(std::int64_t now_ns) const;
  double unit_offset_y(std::int64_t now_ns) const;

private:
  CameraTween tween_;
  CameraTween unit_tween_;
  GuestIntervalEstimate interval_;
  ScrollSmoother scroll_;
  bool layered_ = false;
  bool unit_ = false;
  int history_depth_ = 0;
  // The canvas origins of the current and the two earlier base images.
  std::array<int, 3> origin_x_{}, origin_y_{};
};

} // namespace velmora
