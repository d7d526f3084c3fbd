#pragma once
// The edge camera: while it is on, the battlefield camera moves only when
// the host pointer rests near an edge of the view. It keeps its own camera
// position and makes the game's camera routine settle there by answering
// the two loads of the cursor's position that routine makes; after a unit
// is commanded with the pointer it lets the game's camera follow the unit
// until it comes to rest. Every reset hands the camera back to the game.
//
// One at a time: the bus-read hook is a plain function that answers for
// the camera created last.

#include <cstdint>

#include "game/guest_memory.hpp"

namespace velmora {

// The game's camera routine (Thumb): its loads of the followed cursor's
// y (word +28) and x (word +24).
inline constexpr std::uint32_t kCameraLoadY = 0x0800D2AE;
inline constexpr std::uint32_t kCameraLoadX = 0x0800D2B0;

class EdgeCamera {
public:
  // Marks its load sites; its bus-read hook (chained with any other) is
  // installed while it steers the camera.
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
  bool engaged() const { return engaged_; }
  int edge_speed() const { return edge_speed_; }

  // The bus-read hook's answer for a word read of `addr` at guest `pc`;
  // false lets the read through. Public for the hook and its tests.
  bool answer_read(std::uint32_t pc, std::uint32_t addr, std::uint32_t* value);

private:
  bool pointer_inside(int x, int y) const;
  // The horizontal and vertical edge the pointer rests at (-1, 0, +1).
  int edge_x() const;
  int edge_y() const;
  void capture_cursor();
  bool read_guest_camera(int& x, int& y) const;
  void advance(std::uint64_t frame);
  void update_follow(std::uint64_t frame);
  // Clears the state as reset() does, but leaves the read hooks alone.
  void forget();
  void hook_reads(bool on);
  // How far the game's reference may move between two reads.
  int drift_limit() const { return 2 * edge_speed_ + 2 > 8 ? 2 * edge_speed_ + 2 : 8; }
  std::uint32_t word(std::uint32_t address) const { return read_guest(live_, address, 4); }
  std::uint32_t byte(std::uint32_t address) const { return read_guest(live_, address, 1); }
  // The captured player's camera coordinate at `base` (kCameraX or kCameraY).
  int guest_camera(std::uint32_t base) const { return static_cast<std::int32_t>(word(base + 8 * player_)); }

  GuestMemory live_;
  bool hooked_ = false;
  bool expanded_ = false;
  int left_margin_ = 0, top_margin_ = 0;
  int edge_speed_ = 3;

  bool inside_ = false;
  int pointer_x_ = -1, pointer_y_ = -1;
  bool engaged_ = false;
  bool initialised_ = false;
  int camera_x_ = 0;
  int camera_y_ = 0;
  std::uint32_t player_ = 0xFF; // captured at initialisation; above 1: none
  std::uint32_t cursor_ = 0;
  std::uint64_t last_frame_ = 0;

  // Following a commanded unit.
  std::uint32_t follow_unit_ = 0; // 0: not following
  std::uint32_t follow_action_ = 0;
  bool follow_selects_ = false; // the command was given in action 18 or 20
  std::uint64_t command_frame_ = 0, last_movement_ = 0;
  int follow_camera_x_ = 0, follow_camera_y_ = 0;
  bool command_inside_ = false;
  int command_x_ = -1, command_y_ = -1;

  // The drift guard: the game's own reference, as last read.
  bool reference_recorded_ = false;
  int reference_x_ = 0, reference_y_ = 0;
  // Reads left during which the reference is recorded but not compared:
  // the edge camera itself just moved the camera further than a step.
  int reference_grace_ = 0;
};

} // namespace velmora
