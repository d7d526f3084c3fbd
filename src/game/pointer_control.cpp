/*
 * Keeps the pointer control's shared state and answers the bus reads of its direct move.
 * set_enabled registers one control in g_hooked, because the hook is a static function without an
 * object of its own. The displayed camera set here feeds camera_world, which turns picture pixels
 * into world pixels for the click and hover code. The reset helpers differ in reach: end_command
 * drops the command and its press, cancel also the picked unit, the pending confirmation, the edge
 * direction and the deferred hover, and start_afresh then stamps the scene and frame that later
 * checks compare.
 */
#include "game/pointer_control.hpp"

#include <cmath>

#include "game/edge_camera.hpp"
#include "game/game_state.hpp"
#include "game/guest_addresses.hpp"
#include "game/pointer_rules.hpp"
#include "gba/bus_access.hpp"
#include "runtime/code_sites.hpp"

namespace velmora {

using namespace pointer;

namespace {

// The one control the read hook answers for.
PointerControl* g_hooked = nullptr;

} // namespace

PointerControl::PointerControl(const GuestMemory& live, EdgeCamera* camera) : live_(live), camera_(camera) {}

// Disabling removes the hook and clears g_hooked, which would otherwise point at a destroyed
// control.
PointerControl::~PointerControl() { set_enabled(false); }

void PointerControl::set_enabled(bool on) {
  if (on == enabled_) {
    return;
  }
  enabled_ = on;
  if (on) {
    g_hooked = this;
    // Without its hook (the chain is full) a direct move would press keys
    // the loads do not answer for: there is none then.
    hooked_ = gba::add_bus_read_hook(&PointerControl::read_hook);
    runtime_watch_code_site(pointer::kLoadCursorX, kSiteLoad);
    runtime_watch_code_site(pointer::kLoadCursorY, kSiteLoad);
  } else {
    runtime_unwatch_code_site(pointer::kLoadCursorX, kSiteLoad);
    runtime_unwatch_code_site(pointer::kLoadCursorY, kSiteLoad);
    if (hooked_) {
      gba::remove_bus_read_hook(&PointerControl::read_hook);
    }
    hooked_ = false;
    // Another control enabled since then would own the pointer, so it is cleared only while it is
    // still this one.
    if (g_hooked == this) {
      g_hooked = nullptr;
    }
    cancel();
  }
}

void PointerControl::set_view(bool expanded, int left_margin, int top_margin) {
  expanded_ = expanded;
  // Zero margins outside the expanded view let other code add or subtract left_ and top_ without
  // testing expanded_.
  left_ = expanded ? left_margin : 0;
  top_ = expanded ? top_margin : 0;
}

void PointerControl::set_displayed_camera(bool set, double x, double y) {
  // A hover's stored cell belongs to the camera it was computed under, so a changed position
  // invalidates it; while unset, the coordinates are ignored.
  if (set != displayed_set_ || (set && (x != displayed_x_ || y != displayed_y_))) {
    hover_ = Hover{};
  }
  displayed_set_ = set;
  displayed_x_ = x;
  displayed_y_ = y;
}

std::uint32_t PointerControl::take_follow_unit() {
  const std::uint32_t unit = follow_unit_;
  follow_unit_ = 0;
  return unit;
}

void PointerControl::cancel() {
  command_ = Command{};
  press_ = Press{};
  picked_ = PickedUnit{};
  pending_ = false;
  edge_direction_ = 0;
  deferred_ = DeferredHover{};
}

void PointerControl::start_afresh(std::uint64_t frame) {
  cancel();
  command_.scene = scene();
  command_.frame = frame;
}

void PointerControl::end_command() {
  command_ = Command{};
  press_ = Press{};
}

std::uint16_t PointerControl::start_press(std::uint16_t keys, std::uint64_t frame) {
  press_ = {keys, frame};
  return pressed(keys);
}

std::uint32_t PointerControl::scene() const { return u32(guest::kScene); }

bool PointerControl::following() const { return camera_ != nullptr && camera_->following(); }

bool PointerControl::inside(int x, int y) const {
  if (expanded_ && scene() == guest::kSceneBattlefield) {
    // With a left margin of 40, x runs from -40 to 279, still 320 pixels wide.
    return x >= -left_ && x < 320 - left_ && y >= -top_ && y < 180 - top_;
  }
  return x >= 0 && x <= 239 && y >= 0 && y <= 159;
}

// The world point under guest-picture pixel (x, y) on the battlefield.
bool PointerControl::camera_world(int x, int y, int& wx, int& wy) const {
  double cx = 0, cy = 0;
  if (displayed_set_) {
    cx = displayed_x_;
    cy = displayed_y_;
  } else {
    const std::uint32_t player = pointer::current_player(live_);
    if (player > 1) {
      return false;
    }
    cx = static_cast<std::int32_t>(u32(guest::kCameraX + 8 * player));
    cy = static_cast<std::int32_t>(u32(guest::kCameraY + 8 * player));
  }
  // Written as a negated range so that a NaN position is rejected too.
  if (!(cx >= 0 && cx <= 8192 && cy >= 0 && cy <= 8192)) {
    return false;
  }
  wx = static_cast<int>(std::floor(cx)) + x;
  wy = static_cast<int>(std::floor(cy)) + y;
  return true;
}

bool PointerControl::unit_cycling() const {
  const int action = pointer::cursor_action(live_, pointer::accepted_cursor(live_));
  return scene() == guest::kSceneBattlefield && (action == 22 || action == 25);
}

bool PointerControl::handback_on_battlefield() const {
  return scene() == guest::kSceneBattlefield && is_turn_handback(live_);
}

// ---------------------------------------------------------------------
// The direct move and the read hook.

bool PointerControl::direct_move_holds() const {
  if (!hooked_ || command_.kind != kPointerWalk || !command_.confirm || !selected_action(command_.action) ||
      !expanded_ || scene() != guest::kSceneBattlefield ||
      u32(guest::kNextScene) != guest::kSceneBattlefield || !player_may_act(live_)) {
    return false;
  }
  const std::uint32_t cursor = pointer::accepted_cursor(live_);
  if (cursor == 0 || pointer::cursor_action(live_, cursor) != command_.action) {
    return false;
  }
  // The selected unit's own cell is excluded; arrived() gives that target its own follow-up.
  const std::uint32_t selected = u32(cursor + guest::kActorSelected);
  if (accept_pointer(selected, guest::kActorHighest) &&
      pointer::actor_cell(live_, selected) == Cell{command_.target, command_.second}) {
    return false;
  }
  return pointer::reachable_cell(live_, command_.target, command_.second);
}

int PointerControl::read_hook(std::uint32_t pc, std::uint32_t addr, std::uint32_t width, std::uint32_t,
                              std::uint32_t* replacement) {
  if (width != 2 || (pc != pointer::kLoadCursorX && pc != pointer::kLoadCursorY) || g_hooked == nullptr) {
    return 0;
  }
  const PointerControl& self = *g_hooked;
  const std::uint32_t cursor = pointer::accepted_cursor(self.live_);
  const bool x_load = pc == pointer::kLoadCursorX && addr == cursor + 26;
  const bool y_load = pc == pointer::kLoadCursorY && addr == cursor + 30;
  if (cursor == 0 || !(x_load || y_load) || !self.direct_move_holds()) {
    return 0;
  }
  // The answer is a position one cell beside the target, in whole pixels, so the single key from
  // walk_step makes the last step. For cell (5, 3) the x load gets 4 * 32 + 16 = 144 and the y
  // load 3 * 32 + 23 = 119. Column 0 has no left neighbour, so it gets 48, the centre of column 1,
  // and the key is Left.
  const int cx = self.command_.target, cy = self.command_.second;
  *replacement =
      static_cast<std::uint32_t>(x_load ? (cx == 0 ? 48 : (cx - 1) * 32 + 16) : cy * 32 + 23) & 0xFFFF;
  return 1;
}

} // namespace velmora
