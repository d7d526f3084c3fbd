#pragma once
// The pointer control and the edge camera, once per pass of the frame
// loop's host services, in the order they depend on each other: the
// pointer's events first (they may end a follow or engage the edge
// camera), then the edge camera's move, then the keys, and last the unit
// the keys' step named for the edge camera to follow.

#include <cstdint>

#include "game/edge_camera.hpp"
#include "game/pointer_control.hpp"

namespace velmora {

struct PointerFrame {
  std::uint64_t frame = 0;
  std::uint16_t keys = 0x3FF; // the player's own (active low)
  bool blocked = false;       // the pointer is ignored this pass
  bool edge_camera_on = false;
  // The first pass of this guest frame: the edge camera moves once a frame
  // however often the services run.
  bool new_frame = true;
  const PointerEvents* events = nullptr; // none while blocked
};

// The keys the guest gets from this pass.
std::uint16_t step_pointer_frame(PointerControl& pointer, EdgeCamera& camera, const PointerFrame& pass);

} // namespace velmora
