/*
 * Runs one pass of pointer events, edge camera and key choice, and returns the active-low keys for
 * the guest.
 */
#include "game/pointer_frame.hpp"

namespace velmora {

std::uint16_t step_pointer_frame(PointerControl& pointer, EdgeCamera& camera, const PointerFrame& pass) {
  pointer.set_edge_camera_on(pass.edge_camera_on);
  if (!pass.blocked && pass.events != nullptr) {
    pointer.handle_pointer(pass.frame, *pass.events);
  }
  if (!pass.edge_camera_on) {
    camera.reset();
  } else if (pass.new_frame) {
    camera.update(pass.frame);
  }
  const std::uint16_t keys =
      pointer.pointer_keys(pass.frame, pass.keys, pass.blocked, camera.pointer_in_edge_band());
  // The unit is taken even with the edge camera off, so a stale one cannot reach a later pass.
  if (const std::uint32_t unit = pointer.take_follow_unit(); unit != 0 && pass.edge_camera_on) {
    camera.follow(unit, pass.frame);
  }
  return keys;
}

} // namespace velmora
