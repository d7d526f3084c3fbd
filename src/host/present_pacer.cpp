/*
 * Moves a pacer's deadline along its period grid or restarts the grid; a deadline of 0 means none
 * has begun.
 */
#include "host/present_pacer.hpp"

#include "support/presentation_rate.hpp"

namespace velmora {

std::uint64_t presentation_period_ns(int hz) {
  return is_presentation_rate(hz) ? 1'000'000'000ull / static_cast<std::uint64_t>(hz) : 0;
}

bool advance_deadline(PresentPacer& p, std::uint64_t now_ns) {
  if (p.period_ns == 0) {
    return false;
  }
  // With period 10 and deadline 100, a present at 107 yields 110 and one at 111 restarts at 121.
  if (p.deadline_ns != 0 && now_ns - p.deadline_ns <= p.period_ns) {
    while (p.deadline_ns <= now_ns) {
      p.deadline_ns += p.period_ns;
    }
    return false;
  }
  p.deadline_ns = now_ns + p.period_ns;
  ++p.resyncs;
  return true;
}

bool set_period(PresentPacer& p, std::uint64_t period_ns) {
  if (period_ns == p.period_ns) {
    return false;
  }
  p.period_ns = period_ns;
  p.deadline_ns = 0;
  return true;
}

} // namespace velmora
