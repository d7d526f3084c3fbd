#pragma once
// The edge camera: while it is on, the battlefield camera moves only when
// the host pointer rests near an edge of the view. It keeps its own camera
// position and makes the game's camera routine settle there by answering
// the two loads of the cursor's position that routine makes; after a unit
// is commanded with the pointer it lets the game's camera follow the unit
// until it comes to rest. Every reset hands the camera back to the game.

#include <cstdint>

#include "game/guest_memory.hpp"

namespace velmora {

class EdgeCamera {
public:
  // Installs its bus-read hook (chained with any other) and its load sites.
  explicit EdgeCamera(const GuestMemory& live);
  ~EdgeCamera();
  EdgeCamera(const EdgeCamera&) = delete;
  EdgeCamera& operator=(const EdgeCamera&) = delete;

  // The expanded view and its left and top margins (40 and 10 when on).
  void set_view(bool expanded, int left_margin, int top_margin);
  // Pixels per frame at an edge, clamped to 1..6.
  void set_edge_speed(int speed);

  // The pointer at guest-picture pixel (x, y) (negative in the margins).
  void pointer(int x, int y);
  // Once a frame while the edge camera is on.
  void update(std::uint64_t frame);
  // The pointer control commanded `unit`: follow it while it moves.
  void follow(std::uint32_t unit, std::uint64_t frame);
  // Hands the camera back to the game.
  void reset();

  // Whether the game's state lets the edge camera steer the camera.
  bool active() const;
  bool following() const;
  // The presenter's continuous-scroll flags.
  bool panning_possible() const;
  bool pointer_in_edge_band() const;

  int camera_x() const { return camera_x_; }
  int camera_y() const { return camera_y_; }
  bool initialised() const { return initialised_; }

private:
  GuestMemory live_;
  bool initialised_ = false;
  int camera_x_ = 0;
  int camera_y_ = 0;
};

} // namespace velmora
