/*
 * Chooses between the player's override and the game's hook for the sensor's light level, looked
 * up afresh on each call.
 */
#include "launch/solar_control.hpp"

#include <algorithm>
#include <cstdio>

namespace velmora {

std::uint8_t SolarLightControl::level() const {
  if (override_) {
    // Levels count from 1, so level 5 reads kLevels[4], which is 31.
    return kLevels[*override_ - 1];
  }
  return game_hook_ ? game_hook_() : 0;
}

void SolarLightControl::print_level() const {
  std::printf("solar_level=%d/9 brightness=%u (override; SolarLive releases)\n", *override_,
              static_cast<unsigned>(kLevels[*override_ - 1]));
}

// Live wins over both steps, and brighter with dimmer cancels out. At either end the level stays
// put but still prints.
void SolarLightControl::apply(bool brighter, bool dimmer, bool live) {
  if (live) {
    override_.reset();
    std::printf("solar_override=off (%s)\n",
                game_hook_ ? "game provider resumes" : "no provider, sensor dark");
    return;
  }
  if (brighter && !dimmer) {
    override_ = override_ ? std::min(*override_ + 1, 9) : 1;
    print_level();
  } else if (dimmer && !brighter) {
    override_ = override_ ? std::max(*override_ - 1, 1) : 9;
    print_level();
  }
}

} // namespace velmora
