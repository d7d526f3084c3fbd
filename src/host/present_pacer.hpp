#pragma once
// The presentation clock of camera smoothing: with a rate set, presents
// fall on a deadline grid one period apart; an image that comes early
// waits for its deadline, and a present more than a period late starts
// the grid afresh.

#include <cstdint>

namespace velmora {

struct PresentPacer {
  std::uint64_t period_ns = 0; // 0: every image is presented when it comes
  std::uint64_t deadline_ns = 0;
  std::uint32_t resyncs = 0;
  bool attached = false; // the player's settings were applied
};

// 1e9 / hz for 60, 120, 144 or 165; 0 for anything else.
std::uint64_t presentation_period_ns(int hz);

inline bool pacing(const PresentPacer& p) { return p.period_ns != 0 && p.attached; }

inline bool presentation_due(const PresentPacer& p, std::uint64_t now_ns) {
  return !(pacing(p) && p.deadline_ns != 0 && p.deadline_ns > now_ns);
}

// After a present at `now_ns` (never before the deadline): the next
// deadline. True when the grid started afresh.
bool advance_deadline(PresentPacer& p, std::uint64_t now_ns);

// A new period; the grid starts at the next present. False when unchanged.
bool set_period(PresentPacer& p, std::uint64_t period_ns);

} // namespace velmora
