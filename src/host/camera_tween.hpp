#pragma once
// Gliding between guest frames when the host presents faster than the
// guest draws: the estimate of the guest's frame interval, and a tween
// from the displayed position to each new target that lasts one guest
// frame (two when the guest moved every other frame), snapping on jumps.

#include <array>
#include <cstdint>

namespace velmora {

// One GBA frame: 280,896 cycles at 16.78 MHz.
inline constexpr double kGuestFrameSeconds = 0.016742706298828125;
inline constexpr double kGuestFrameNs = 16742706.298828125;

enum class TweenReason : int {
  None = 0,
  NoPrevious = 1, // no previous frame, or another source
  NotNext = 2,    // same source, but not the next frame
  Late = 3,       // the next frame, 2.5 guest periods or more after the last
  BigStep = 4,    // more than 16 pixels on an axis
  Unchanged = 5,  // the target did not move
  Gliding = 6,    // a tween started or still runs
};

class CameraTween {
public:
  // A new guest frame `frame` of `source` with the target (x, y), at `now_ns`.
  void update(std::uint64_t frame, std::uint64_t source, int x, int y, std::int64_t now_ns);
  // 0 at the tween's start, 1 at its end (and whenever not tweening).
  double alpha(std::int64_t now_ns) const;
  // How far the displayed position lags the target: (1 - alpha)(target - start).
  double offset_x(std::int64_t now_ns) const { return (1 - alpha(now_ns)) * (target_x_ - start_x_); }
  double offset_y(std::int64_t now_ns) const { return (1 - alpha(now_ns)) * (target_y_ - start_y_); }

  // Glides from (x, y) to the current target over `duration_ns`, e.g.
  // when continuous scrolling hands the camera back.
  void glide_from(double x, double y, std::int64_t now_ns, double duration_ns);

  TweenReason reason() const { return reason_; }
  bool tweening() const { return tweening_; }
  double duration_ns() const { return duration_ns_; }
  int target_x() const { return target_x_; }
  int target_y() const { return target_y_; }
  void reset() { *this = CameraTween(); }

private:
  bool has_previous_ = false;
  std::uint64_t last_frame_ = 0;
  std::uint64_t last_source_ = 0;
  std::uint64_t tween_start_frame_ = 0;
  int target_x_ = 0, target_y_ = 0;
  std::int64_t start_ns_ = 0;
  double duration_ns_ = kGuestFrameNs;
  std::int64_t last_update_ns_ = 0;
  double start_x_ = 0, start_y_ = 0;
  bool tweening_ = false;
  TweenReason reason_ = TweenReason::None;
};

// The host's estimate of the time between guest frames (seconds; 0 when
// unknown), from the upper median of the last five intervals, smoothed.
class GuestIntervalEstimate {
public:
  void on_frame(std::uint64_t frame, std::int64_t now_ns);
  double seconds() const { return estimate_; }

private:
  bool has_previous_ = false;
  std::uint64_t last_frame_ = 0;
  std::int64_t last_ns_ = 0;
  std::array<double, 5> ring_{};
  std::size_t stored_ = 0, next_ = 0;
  double estimate_ = 0;
};

} // namespace velmora
