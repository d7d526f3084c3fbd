#pragma once
// The light level the cartridge's light sensor sees: a host override (nine
// levels the player steps through) or else the game's own light-level hook.

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

class SolarLightControl {
public:
  static constexpr std::uint8_t kLevels[9] = {0, 8, 16, 24, 31, 63, 95, 127, 159};

  explicit SolarLightControl(std::function<std::uint8_t()> game_hook = {})
      : game_hook_(std::move(game_hook)) {}

  // The level the sensor reads at its next reset.
  std::uint8_t level() const;

  // One frame's host requests: brighter or dimmer step the override (from
  // off: level 1 or level 9), live releases it. Each change prints its line.
  void apply(bool brighter, bool dimmer, bool live);

  // 1-9, or nothing while the game's provider is in charge.
  std::optional<int> override_level() const { return override_; }

private:
  void print_level() const;

  std::function<std::uint8_t()> game_hook_;
  std::optional<int> override_;
};

} // namespace velmora
