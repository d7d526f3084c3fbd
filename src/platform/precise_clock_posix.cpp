/*
 * Supplies the monotonic clock, sleep and yield through POSIX calls; the timer resolution pair
 * does nothing.
 */
#include <sched.h>
#include <time.h>

#include "platform/precise_clock.hpp"

namespace velmora::platform {

std::int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleep_ns(std::int64_t ns) {
  if (ns <= 0) {
    return;
  }
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  // nanosleep stores the time left back into ts, so a sleep interrupted by a signal resumes with
  // the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void yield_processor() { sched_yield(); }

// The system timer here is already fine-grained.
bool raise_timer_resolution() { return false; }
void restore_timer_resolution() {}

} // namespace velmora::platform
