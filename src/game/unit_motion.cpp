/*
 * Compares each frame's units with the previous frame's by actor to pick the one walking. update
 * stores that history itself, so it expects one call per frame.
 */
#include "game/unit_motion.hpp"

#include <cstdlib>

namespace velmora {

std::optional<std::uint32_t> UnitMotion::update(const std::vector<UnitSighting>& units) {
  int moved = 0;
  const UnitSighting* mover = nullptr;
  int step_x = 0, step_y = 0;
  for (const UnitSighting& unit : units) {
    const auto it = last_.find(unit.actor);
    // An actor whose identity changed counts as newly seen, not as moved.
    if (it == last_.end() || it->second.identity != unit.identity) {
      continue;
    }
    if (it->second.x != unit.x || it->second.y != unit.y) {
      ++moved;
      mover = &unit;
      step_x = unit.x - it->second.x;
      step_y = unit.y - it->second.y;
    }
  }
  if (moved == 1 && std::abs(step_x) <= kLargestStep && std::abs(step_y) <= kLargestStep) {
    moving_ = mover->actor;
    idle_frames_ = 0;
  } else if (moved == 0 && moving_ && idle_frames_ < kFramesKept) {
    // Still frames one and two raise this to 2; the third drops the walker.
    ++idle_frames_;
  } else {
    moving_.reset();
    idle_frames_ = 0;
  }
  // Rebuilding forgets units absent this frame.
  last_.clear();
  for (const UnitSighting& unit : units) {
    last_[unit.actor] = unit;
  }
  return moving_;
}

void UnitMotion::reset() {
  last_.clear();
  moving_.reset();
  idle_frames_ = 0;
}

} // namespace velmora
