#pragma once
// Mouse control of the supported game: the pointer hovers over a menu
// item to select it and clicks to confirm, hovers over the battlefield to
// walk the game's cursor to a cell and clicks to command. The game's
// memory is never written: each frame the control chooses the keys to
// press (one small step at a time, active-high sets below) and watches
// the game's state to see whether the goal is reached. For a direct move
// it also answers the two loads of the cursor's position the cursor
// routine makes (the bus-read hook), so that one key press lands the
// cursor on the target.
//
// Key sets are KEYINPUT bits, active high (A = 1, B = 2, Select = 4,
// Start = 8, Right = 16, Left = 32, Up = 64, Down = 128, R = 256, L = 512);
// pointer_keys returns the active-low KEYINPUT value.

#include <cstdint>

#include "game/guest_memory.hpp"
#include "game/pointer_battlefield.hpp"
#include "game/pointer_menus.hpp"

namespace velmora {

class EdgeCamera;

// One frame's pointer events in guest-picture pixels (negative in the
// expanded view's left and top margins).
struct PointerEvents {
  bool clicked = false;
  int click_x = 0, click_y = 0;
  int button = 0; // 1 left, 2 middle, 3 right, 4 wheel up, 5 wheel down
  int clicks = 1;
  bool moved = false;
  int x = 0, y = 0;
};

enum PointerKind : int {
  kPointerNone = 0,
  kPointerPress = 1,    // one key (or the confirm keys), then done
  kPointerWalk = 2,     // walk the cursor to a cell
  kPointerSelect = 3,   // move a menu's selection
  kPointerGrid = 4,     // the scene-13 grid
  kPointerTabs = 5,     // scene-23 tabs
  kPointerCorner = 6,   // a corner button
  kPointerWheel = 7,    // try directions until the cursor moves
  kPointerBattle = 8,   // a battle-menu item
  kPointerTabs19 = 9,   // scene-19 tabs
  kPointerSelectA = 10, // A on a picked unit, until the game selects it
  kPointerOwnCell = 11, // A on the selected unit's own cell
};

class PointerControl {
public:
  struct Command {
    int kind = kPointerNone;
    std::uint32_t scene = 0;
    int target = 0, second = 0; // item and second coordinate, or cell x and y
    std::uint32_t address = 0;  // the selection it steers
    std::uint32_t recorded = 0; // substate, tab byte or battle-menu identity
    std::uint16_t confirm_keys = 1;
    bool confirm = false; // a click (a hover does not confirm)
    int action = -1;      // the cursor's action at the command, -1 none
    std::uint32_t cursor = 0;
    bool two_button = false; // issued on the two-button confirmation
    std::uint32_t identity = 0;
    std::uint64_t frame = 0;
    // The stuck rule: the cursor's position and action when it last changed.
    std::int32_t last_x = 0, last_y = 0;
    int last_action = -1;
    std::uint64_t changed_frame = 0;
    // Kinds 10 and 11.
    std::uint64_t confirm_frame = 0;
    std::uint32_t actor = 0;
  };
  struct Press {
    std::uint16_t keys = 0;
    std::uint64_t began = 0;
  };
  struct PickedUnit {
    bool set = false;
    std::uint32_t unit = 0, cursor = 0;
    int action = 0;       // stored minus one for actions 18 and 20
    bool lowered = false; // it was
    int x = 0, y = 0;     // the pointer plus margins at the click
    std::uint64_t frame = 0;
  };
  struct Hover {
    bool set = false;
    int x = 0, y = 0;
    pointer::Cell cell;
    int action = -1;
    std::uint32_t cursor = 0;
  };
  struct DeferredHover {
    bool set = false;
    std::uint32_t identity = 0;
    int x = 0, y = 0;
    std::uint64_t frame = 0;
  };
  struct WheelProbe {
    int index = 0, step = 1, tries = 0;
    bool pressed = false;
    std::int32_t x = 0, y = 0;
    bool has_last = false;
    int last = 0;
    std::uint32_t cursor = 0, selected = 0; // when `last` was stored
  };

  // `camera` (optional) is the edge camera the pointer hands positions to.
  explicit PointerControl(const GuestMemory& live, EdgeCamera* camera = nullptr);
  ~PointerControl();
  PointerControl(const PointerControl&) = delete;
  PointerControl& operator=(const PointerControl&) = delete;

  // The `mouse` setting: while on, the read hook is installed and its two
  // load sites watched; off costs the guest nothing.
  void set_enabled(bool on);
  bool enabled() const { return enabled_; }
  // The `edge_camera` setting.
  void set_edge_camera_on(bool on) { edge_camera_on_ = on; }
  // The expanded view and its left and top margins.
  void set_view(bool expanded, int left_margin, int top_margin);
  // The camera the presenter shows this frame, in world pixels; forgets
  // the last hover when it changed.
  void set_displayed_camera(bool set, double x = 0, double y = 0);

  // The frame's pointer events (not while blocked).
  void handle_pointer(std::uint64_t frame, const PointerEvents& events);
  // The key state to give the guest: `keys` (active low) as the player
  // pressed them, or the control's own when the player pressed nothing.
  std::uint16_t pointer_keys(std::uint64_t frame, std::uint16_t keys, bool blocked, bool in_edge_band);
  // The unit the last pointer_keys named for the edge camera to follow
  // (0 none); taking it forgets it.
  std::uint32_t take_follow_unit();

  void cancel();

  // Whether the direct move holds now (the read hook answers).
  bool direct_move_holds() const;

  const Command& command() const { return command_; }
  const Press& press() const { return press_; }
  const PickedUnit& picked() const { return picked_; }
  bool pending_confirmation() const { return pending_; }
  std::uint16_t edge_direction() const { return edge_direction_; }
  const DeferredHover& deferred_hover() const { return deferred_; }
  const WheelProbe& wheel() const { return wheel_; }

private:
  static int read_hook(std::uint32_t pc, std::uint32_t addr, std::uint32_t width, std::uint32_t value,
                       std::uint32_t* replacement);
  std::uint32_t u8(std::uint32_t a) const { return read_guest(live_, a, 1); }
  std::uint32_t u32(std::uint32_t a) const { return read_guest(live_, a, 4); }
  std::uint32_t scene() const;
  bool inside(int x, int y) const;
  bool following() const;
  bool camera_world(int x, int y, int& wx, int& wy) const;
  void start_afresh(std::uint64_t frame);
  void end_command();
  std::uint16_t start_press(std::uint16_t keys, std::uint64_t frame);

  void click_step(std::uint64_t frame, int x, int y, int button, int clicks);
  void hover_step(std::uint64_t frame, int x, int y);
  void battlefield_step(std::uint64_t frame, int x, int y, bool confirm);
  void menu_step(std::uint64_t frame, int x, int y, bool confirm);
  bool second_click(std::uint64_t frame, int x, int y) const;
  bool near_picked_unit(std::uint64_t frame, int x, int y) const;
  bool unit_cycling() const;
  bool handback_on_battlefield() const;

  // pointer_keys' steps; each returns true when it decided the frame's keys.
  bool checks_fail(std::uint64_t frame);
  bool follow_up(std::uint64_t frame, std::uint16_t& out);
  std::uint16_t next_step(std::uint64_t frame);
  std::uint16_t walk_step(std::uint64_t frame);
  std::uint16_t wheel_step(std::uint64_t frame);
  std::uint16_t arrived(std::uint64_t frame);

  GuestMemory live_;
  EdgeCamera* camera_;
  bool enabled_ = false;
  bool hooked_ = false; // its read hook is in the chain
  bool edge_camera_on_ = false;
  bool expanded_ = false;
  int left_ = 0, top_ = 0;
  bool displayed_set_ = false;
  double displayed_x_ = 0, displayed_y_ = 0;

  Command command_;
  Press press_;
  std::uint64_t not_before_ = 0;
  PickedUnit picked_;
  bool pending_ = false;
  Hover hover_;
  std::uint16_t edge_direction_ = 0;
  DeferredHover deferred_;
  WheelProbe wheel_;
  CarouselMemory carousel_;
  std::uint32_t follow_unit_ = 0;
  std::uint64_t last_frame_ = 0;
};

} // namespace velmora
