#pragma once
// Which unit is walking, for the moving-unit layer: the one unit of kind 5
// or 6 whose position changed by at most 8 pixels since the last frame
// while it stayed the same unit. A walk pauses for up to two frames
// without losing its unit; two units moving at once give none.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmora {

struct UnitSighting {
  std::uint32_t actor = 0;    // the actor record's address
  std::uint32_t identity = 0; // kind << 16 | character index
  int x = 0, y = 0;           // world pixels
};

class UnitMotion {
public:
  static constexpr int kLargestStep = 8;
  static constexpr int kFramesKept = 2;

  // This frame's drawable units; the moving unit's actor, if any.
  std::optional<std::uint32_t> update(const std::vector<UnitSighting>& units);
  // Another map, a loaded state: no history.
  void reset();

private:
  std::unordered_map<std::uint32_t, UnitSighting> last_;
  std::optional<std::uint32_t> moving_;
  int idle_frames_ = 0;
};

} // namespace velmora
