#pragma once
// The key codes and time limits the pointer control works with, shared by
// its parts.

#include <cstdint>

namespace velmora::pointer {

inline constexpr std::uint16_t kA = 1, kB = 2, kSelect = 4, kStart = 8, kRight = 16, kLeft = 32, kUp = 64,
                               kDown = 128, kR = 256;
inline constexpr std::uint16_t kNeutral = 0x3FF;
// The wheel probe's directions, in the order its index walks them.
inline constexpr std::uint16_t kProbeDirections[4] = {kRight, kDown, kLeft, kUp};

inline constexpr std::uint64_t kPickedUnitFrames = 30; // a picked unit is kept this long
inline constexpr std::uint64_t kCommandFrames = 240;   // a command's life
inline constexpr std::uint64_t kDeferredFrames = 120;  // a hover over an opening battle menu
inline constexpr std::uint64_t kFollowUpFrames = 24;   // kinds 10 and 11 after the confirm
inline constexpr std::uint64_t kStuckFrames = 23;      // a walk that changes nothing

// The active-low KEYINPUT value with `keys` pressed.
inline std::uint16_t pressed(std::uint16_t keys) { return static_cast<std::uint16_t>(~keys & kNeutral); }

// Cursor actions: 17 and 19 walk the cursor freely, 18 and 20 have a unit
// selected.
inline bool walking_action(int action) { return action == 17 || action == 19; }
inline bool selected_action(int action) { return action == 18 || action == 20; }

} // namespace velmora::pointer
