#pragma once
// Continuous scrolling while the player pans the camera: each step of the
// camera's target is spread over three guest frames with a trapezoidal
// speed profile (accelerate, cruise, brake), so a steady pan shows a steady
// speed instead of a staircase of one-frame glides.

#include <cstddef>
#include <cstdint>

namespace velmora {

class ScrollSmoother {
public:
  static constexpr std::size_t kMostSteps = 32;

  // Starts at the position the picture shows now.
  void start(double x, double y, std::int64_t now_ns);
  void stop() { active_ = false; }
  // One present: `guest_interval_s` is the host's estimate of the guest's
  // frame interval (0 when unknown); a slower guest stretches the steps.
  void update(int target_x, int target_y, std::int64_t now_ns, double guest_interval_s);

  bool active() const { return active_; }
  double displayed_x() const { return displayed_x_; }
  double displayed_y() const { return displayed_y_; }
  double velocity_x() const { return velocity_x_; } // pixels a second
  double velocity_y() const { return velocity_y_; }
  std::size_t queue_depth() const { return count_; }

  // The share of a step shown `age` guest seconds after it was taken, and
  // its rate of change (per second).
  static double progress(double age);
  static double speed(double age);

private:
  struct Step {
    double time, dx, dy;
  };
  void snap(double x, double y);

  bool active_ = false;
  double base_x_ = 0, base_y_ = 0;
  double displayed_x_ = 0, displayed_y_ = 0;
  double velocity_x_ = 0, velocity_y_ = 0;
  Step steps_[kMostSteps] = {};
  std::size_t first_ = 0, count_ = 0;
  double guest_time_ = 0;
  std::int64_t last_update_ns_ = 0;
  double last_target_x_ = 0, last_target_y_ = 0;
};

} // namespace velmora
