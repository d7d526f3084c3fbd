#pragma once
// Paces the frame loop to a fixed rate: waits for each frame's deadline
// with a high-resolution sleep and a final yielding spin, and never tries to
// catch up after falling behind.

#include <cstdint>
#include <functional>

namespace velmora {

// The clock and waits the pacer uses; tests supply their own.
struct PacerClock {
  std::function<std::int64_t()> now_ns;
  std::function<void(std::int64_t ns)> sleep_ns;
  std::function<void()> yield;
};

PacerClock system_pacer_clock();

class FramePacer {
public:
  // The GBA refresh rate, 16777216 / 280896 Hz.
  static constexpr double kGbaRefreshHz = 16777216.0 / 280896.0;
  // Late by at most this much, the next deadline still follows the last one.
  static constexpr std::int64_t kOnTimeSlackNs = 1'500'000;

  // A rate of 0 or below means the GBA refresh rate.
  explicit FramePacer(double rate_hz, PacerClock clock = system_pacer_clock());
  ~FramePacer();
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  void wait();
  void reset_deadline();
  void set_unthrottled(bool on) { unthrottled_ = on; }
  // While waiting, call `idle` repeatedly instead of sleeping in one go
  // (when `accept` is absent or accepts the deadline after this one).
  void set_idle_callback(std::function<void()> idle, std::function<bool(std::int64_t)> accept = {});

  std::int64_t period_ns() const { return period_ns_; }
  std::int64_t deadline_ns() const { return deadline_ns_; }

private:
  PacerClock clock_;
  std::int64_t period_ns_;
  std::int64_t deadline_ns_;
  bool unthrottled_ = false;
  bool raised_resolution_ = false;
  std::function<void()> idle_;
  std::function<bool(std::int64_t)> accept_;
};

} // namespace velmora
