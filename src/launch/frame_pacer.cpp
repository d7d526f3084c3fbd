#include "launch/frame_pacer.hpp"

#include <algorithm>
#include <cmath>

#include "platform/precise_clock.hpp"

namespace velmora {

namespace {

// Sleeps end this long before the deadline; a yielding spin covers the rest,
// so an oversleeping system timer does not make frames late.
constexpr std::int64_t kSpinMarginNs = 500'000;
constexpr std::int64_t kIdleSleepThresholdNs = 300'000;
constexpr std::int64_t kIdleSleepNs = 250'000;

} // namespace

PacerClock system_pacer_clock() {
  return {platform::monotonic_ns, platform::sleep_ns, platform::yield_processor};
}

FramePacer::FramePacer(double rate_hz, PacerClock clock)
    : clock_(std::move(clock)),
      period_ns_(static_cast<std::int64_t>(std::llround(1e9 / (rate_hz > 0 ? rate_hz : kGbaRefreshHz)))),
      deadline_ns_(clock_.now_ns() + period_ns_) {
  raised_resolution_ = platform::raise_timer_resolution();
}

FramePacer::~FramePacer() {
  if (raised_resolution_) {
    platform::restore_timer_resolution();
  }
}

void FramePacer::reset_deadline() { deadline_ns_ = clock_.now_ns() + period_ns_; }

void FramePacer::set_idle_callback(std::function<void()> idle, std::function<bool(std::int64_t)> accept) {
  idle_ = std::move(idle);
  accept_ = std::move(accept);
}

void FramePacer::wait() {
  std::int64_t now = clock_.now_ns();
  if (unthrottled_) {
    deadline_ns_ = now;
    return;
  }
  if (now > deadline_ns_ + period_ns_) {
    // More than a period behind: drop the backlog rather than run frames
    // back to back.
    deadline_ns_ = now + period_ns_;
    return;
  }
  if (idle_ && (!accept_ || accept_(deadline_ns_ + period_ns_))) {
    while ((now = clock_.now_ns()) < deadline_ns_) {
      idle_();
      const std::int64_t remaining = deadline_ns_ - clock_.now_ns();
      if (remaining > kIdleSleepThresholdNs) {
        clock_.sleep_ns(std::min(remaining, kIdleSleepNs));
      }
    }
  } else if (deadline_ns_ > now) {
    if (deadline_ns_ - now > kSpinMarginNs) {
      clock_.sleep_ns(deadline_ns_ - now - kSpinMarginNs);
    }
    while (clock_.now_ns() < deadline_ns_) {
      clock_.yield();
    }
  }
  now = clock_.now_ns();
  deadline_ns_ = now <= deadline_ns_ + kOnTimeSlackNs ? deadline_ns_ + period_ns_ : now + period_ns_;
}

} // namespace velmora
