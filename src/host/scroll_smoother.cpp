/*
 * Turns whole-pixel targets into a gliding picture position. Each target change is queued as a
 * step in a ring, and the position is the base plus every queued step weighted by progress at its
 * age, with speed giving the velocity. start has to come before update, which measures time from
 * the previous call.
 */
#include "host/scroll_smoother.hpp"

#include <algorithm>
#include <cmath>

#include "host/camera_tween.hpp"

namespace velmora {

namespace {

constexpr double kT = kGuestFrameSeconds;
// A present this long after the last one starts afresh.
constexpr double kLongestGap = 0.15;
// A target further than this from the picture is a jump, not a pan.
constexpr double kLongestPan = 32;

double positive(double v) { return v > 0 ? v : 0; }

} // namespace

// Eases in, runs evenly and eases out: 1/4 after one guest frame, 3/4 after two, 1 after three.
double ScrollSmoother::progress(double age) {
  if (age <= 0) {
    return 0;
  }
  if (age >= 3 * kT) {
    return 1;
  }
  const double a = positive(age - kT), b = positive(age - 2 * kT);
  return (age * age - a * a - b * b) / (4 * kT * kT);
}

double ScrollSmoother::speed(double age) {
  if (age <= 0 || age >= 3 * kT) {
    return 0;
  }
  return (age - positive(age - kT) - positive(age - 2 * kT)) / (2 * kT * kT);
}

void ScrollSmoother::snap(double x, double y) {
  base_x_ = displayed_x_ = last_target_x_ = x;
  base_y_ = displayed_y_ = last_target_y_ = y;
  velocity_x_ = velocity_y_ = 0;
  first_ = count_ = 0;
}

void ScrollSmoother::start(double x, double y, std::int64_t now_ns) {
  snap(x, y);
  active_ = true;
  guest_time_ = 0;
  last_update_ns_ = now_ns;
}

void ScrollSmoother::update(int target_x, int target_y, std::int64_t now_ns, double guest_interval_s) {
  const double dt = static_cast<double>(now_ns - last_update_ns_) * 1e-9;
  last_update_ns_ = now_ns;
  // A full ring also snaps, since another step would overwrite the oldest.
  if (dt > kLongestGap || dt < 0 || std::abs(target_x - displayed_x_) > kLongestPan ||
      std::abs(target_y - displayed_y_) > kLongestPan || count_ == kMostSteps) {
    snap(target_x, target_y);
    return;
  }
  // A guest interval of 2 kT gives 0.5, stretching each step over six kT of real time.
  const double g = guest_interval_s > kT ? kT / guest_interval_s : 1.0;
  guest_time_ += dt * g;
  // Finished steps move into the base; the oldest comes first, so the loop can stop at the first
  // unfinished one.
  while (count_ > 0 && guest_time_ - steps_[first_].time >= 3 * kT) {
    base_x_ += steps_[first_].dx;
    base_y_ += steps_[first_].dy;
    first_ = (first_ + 1) % kMostSteps;
    --count_;
  }
  if (target_x != last_target_x_ || target_y != last_target_y_) {
    steps_[(first_ + count_) % kMostSteps] = {guest_time_, target_x - last_target_x_,
                                              target_y - last_target_y_};
    ++count_;
    last_target_x_ = target_x;
    last_target_y_ = target_y;
  }
  displayed_x_ = base_x_;
  displayed_y_ = base_y_;
  velocity_x_ = velocity_y_ = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    const Step& step = steps_[(first_ + i) % kMostSteps];
    const double age = guest_time_ - step.time;
    displayed_x_ += progress(age) * step.dx;
    displayed_y_ += progress(age) * step.dy;
    // The factor g turns speed per guest second into speed per real second.
    velocity_x_ += speed(age) * g * step.dx;
    velocity_y_ += speed(age) * g * step.dy;
  }
}

} // namespace velmora
