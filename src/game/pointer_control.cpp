#include "game/pointer_control.hpp"

#include <cmath>
#include <cstdlib>

#include "game/edge_camera.hpp"
#include "game/game_state.hpp"
#include "game/guest_addresses.hpp"
#include "gba/bus_access.hpp"
#include "runtime/code_sites.hpp"

namespace velmora {

namespace {

using pointer::Cell;

constexpr std::uint16_t kA = 1, kB = 2, kSelect = 4, kStart = 8, kRight = 16, kLeft = 32, kUp = 64,
                        kDown = 128, kR = 256;
constexpr std::uint16_t kNeutral = 0x3FF;
constexpr std::uint16_t kProbeDirections[4] = {kRight, kDown, kLeft, kUp};

constexpr std::uint64_t kPickedUnitFrames = 30;
constexpr std::uint64_t kCommandFrames = 240;
constexpr std::uint64_t kDeferredFrames = 120;
constexpr std::uint64_t kFollowUpFrames = 24;
constexpr std::uint64_t kStuckFrames = 23;

// The one control the read hook answers for.
PointerControl* g_hooked = nullptr;

std::uint16_t pressed(std::uint16_t keys) { return static_cast<std::uint16_t>(~keys & kNeutral); }

bool walking_action(int action) { return action == 17 || action == 19; }
bool selected_action(int action) { return action == 18 || action == 20; }

} // namespace

PointerControl::PointerControl(const GuestMemory& live, EdgeCamera* camera) : live_(live), camera_(camera) {}

PointerControl::~PointerControl() { set_enabled(false); }

void PointerControl::set_enabled(bool on) {
  if (on == enabled_) {
    return;
  }
  enabled_ = on;
  if (on) {
    g_hooked = this;
    gba::add_bus_read_hook(&PointerControl::read_hook);
    runtime_watch_code_site(pointer::kLoadCursorX, kSiteLoad);
    runtime_watch_code_site(pointer::kLoadCursorY, kSiteLoad);
  } else {
    runtime_unwatch_code_site(pointer::kLoadCursorX, kSiteLoad);
    runtime_unwatch_code_site(pointer::kLoadCursorY, kSiteLoad);
    gba::remove_bus_read_hook(&PointerControl::read_hook);
    if (g_hooked == this) {
      g_hooked = nullptr;
    }
    cancel();
  }
}

void PointerControl::set_view(bool expanded, int left_margin, int top_margin) {
  expanded_ = expanded;
  left_ = expanded ? left_margin : 0;
  top_ = expanded ? top_margin : 0;
}

void PointerControl::set_displayed_camera(bool set, double x, double y) {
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
// The pointer's events.

void PointerControl::handle_pointer(std::uint64_t frame, const PointerEvents& events) {
  int x = events.clicked ? events.click_x : events.x;
  int y = events.clicked ? events.click_y : events.y;
  if (expanded_ && scene() == guest::kSceneMenu && u32(guest::kUnderlyingScene) == guest::kSceneBattlefield) {
    x += left_ - 40;
    y += top_ - 10;
  }
  if (events.clicked) {
    const bool second = events.button == 1 && second_click(frame, x, y);
    if (!second && camera_ != nullptr && camera_->following()) {
      camera_->reset();
    }
    click_step(frame, x, y, events.button, events.clicks);
    if (!second && edge_camera_on_ && camera_ != nullptr) {
      camera_->pointer(x, y);
    }
  } else if (events.moved) {
    if (!following()) {
      hover_step(frame, x, y);
    }
    if (edge_camera_on_ && camera_ != nullptr) {
      camera_->pointer(x, y);
    }
  }
}

// Near the picked unit: picked at most 30 frames ago on the battlefield
// where the player may act, the same cursor in the same action (or one on
// with the unit selected), and the pointer within 4 pixels of the first
// click or on the unit.
bool PointerControl::near_picked_unit(std::uint64_t frame, int x, int y) const {
  if (!picked_.set || frame > picked_.frame + kPickedUnitFrames || scene() != guest::kSceneBattlefield ||
      !player_may_act(live_)) {
    return false;
  }
  const std::uint32_t cursor = pointer::accepted_cursor(live_);
  if (cursor == 0 || cursor != picked_.cursor || !pointer::is_unit(live_, picked_.unit)) {
    return false;
  }
  const int action = pointer::cursor_action(live_, cursor);
  const bool selected = u32(cursor + guest::kActorSelected) == picked_.unit;
  if (!(action == picked_.action || (action == picked_.action + 1 && selected)) || !inside(x, y)) {
    return false;
  }
  if (std::abs(x + left_ - picked_.x) <= 4 && std::abs(y + top_ - picked_.y) <= 4) {
    return true;
  }
  int wx = 0, wy = 0;
  return camera_world(x, y, wx, wy) && pointer::in_unit_box(live_, picked_.unit, wx, wy);
}

bool PointerControl::second_click(std::uint64_t frame, int x, int y) const {
  return near_picked_unit(frame, x, y);
}

void PointerControl::click_step(std::uint64_t frame, int x, int y, int button, int clicks) {
  not_before_ = frame + 2;
  if (button == 1 && second_click(frame, x, y)) {
    if (!picked_.lowered) {
      pending_ = true;
    }
    return;
  }
  const std::uint32_t now_scene = scene();
  const bool menu_over_handback = now_scene == guest::kSceneMenu &&
                                  u32(guest::kUnderlyingScene) == guest::kSceneBattlefield &&
                                  is_turn_handback(live_);
  if (menu_over_handback || handback_on_battlefield() || unit_cycling()) {
    start_afresh(frame);
    if (!inside(x, y)) {
      return;
    }
    if (menu_over_handback) {
      if (button == 1) {
        command_.kind = kPointerPress;
        command_.confirm = true;
        command_.confirm_keys = kA;
      }
      return;
    }
    if (!player_may_act(live_)) {
      return;
    }
    const std::uint32_t cursor = pointer::accepted_cursor(live_);
    command_.cursor = cursor;
    command_.action = pointer::cursor_action(live_, cursor);
    if (unit_cycling() && (button == 4 || button == 5)) {
      const std::uint32_t selected = u32(cursor + guest::kActorSelected);
      if (wheel_.cursor != cursor || wheel_.selected != selected) {
        wheel_.has_last = false;
      }
      wheel_.step = button == 5 ? 1 : -1;
      wheel_.index = ((button == 4 ? 2 : 0) + (wheel_.has_last ? wheel_.last : 0)) % 4;
      wheel_.tries = 0;
      wheel_.pressed = false;
      wheel_.x = static_cast<std::int32_t>(u32(cursor + guest::kActorX));
      wheel_.y = static_cast<std::int32_t>(u32(cursor + guest::kActorY));
      command_.kind = kPointerWheel;
      command_.confirm = true;
      return;
    }
    command_.kind = kPointerPress;
    command_.confirm = true;
    command_.confirm_keys = button == 1 ? kA : button == 3 ? kB : button == 2 ? kSelect : kR;
    return;
  }
  if (now_scene == guest::kSceneBattlefield && button == 1) {
    battlefield_step(frame, x, y, true);
    if (clicks > 1 && picked_.set && !picked_.lowered) {
      pending_ = true;
    }
    return;
  }
  start_afresh(frame);
  command_.confirm_keys = kA;
  if (!inside(x, y)) {
    return;
  }
  if (!(button == 1 && now_scene == 22)) {
    carousel_ = CarouselMemory{};
  }
  std::uint16_t key = 0;
  switch (button) {
  case 1:
    if (scene_has_hit_test(live_)) {
      menu_step(frame, x, y, true);
      return;
    }
    key = now_scene == 29 ? kStart : kA;
    break;
  case 2:
    key = kSelect;
    break;
  case 3:
    if (now_scene == 19 && u32(guest::kSceneArg) == 1) {
      command_.kind = kPointerTabs19;
      command_.target = -1;
      command_.address = guest::kSelection;
      command_.confirm_keys = kB;
      command_.confirm = true;
      return;
    }
    key = kB;
    break;
  case 4:
    key = now_scene == 22 ? kLeft : kUp;
    break;
  case 5:
    key = now_scene == 22 ? kRight : kDown;
    break;
  default:
    return;
  }
  command_.kind = kPointerPress;
  command_.confirm = true;
  command_.confirm_keys = key;
}

void PointerControl::hover_step(std::uint64_t frame, int x, int y) {
  if (battle_menu_list_present(live_) && u32(guest::kSubstate) <= 2) {
    deferred_ = {true, battle_menu_identity(live_), x, y, frame};
    return;
  }
  const int kind = command_.kind;
  if ((kind != kPointerNone && command_.confirm) || kind == kPointerPress || kind == kPointerSelectA ||
      kind == kPointerOwnCell) {
    return;
  }
  if (near_picked_unit(frame, x, y)) {
    return;
  }
  if (scene() == 22 && !(x >= 44 && x <= 194 && y >= 122 && y <= 159)) {
    carousel_ = CarouselMemory{};
  }
  if (handback_on_battlefield() || unit_cycling()) {
    if (kind == kPointerWalk) {
      cancel();
    }
    return;
  }
  if (scene() == guest::kSceneBattlefield) {
    battlefield_step(frame, x, y, false);
  } else {
    menu_step(frame, x, y, false);
  }
}

void PointerControl::battlefield_step(std::uint64_t frame, int x, int y, bool confirm) {
  const std::uint32_t cursor = pointer::accepted_cursor(live_);
  int wx = 0, wy = 0;
  if (!player_may_act(live_) || !inside(x, y) || cursor == 0 || !camera_world(x, y, wx, wy)) {
    cancel();
    return;
  }
  const int width = static_cast<int>(u32(pointer::kMapWidthTiles) & 0xFFFF) * 8;
  const int height = static_cast<int>(u32(pointer::kMapHeightTiles) & 0xFFFF) * 8;
  // Left of or above the map (the expanded view's margins over a camera
  // at the map's edge) is no more inside it than right of or below.
  if (wx < 0 || wy < 0 || wx >= width || wy >= height ||
      (expanded_ && (wx >= width - 1 || wy <= 31 || wy >= height - 65))) {
    cancel();
    return;
  }
  const int action = pointer::cursor_action(live_, cursor);
  std::optional<std::uint32_t> unit;
  if (action != 18 && action != 20 && action != 30) {
    unit = pointer::unit_under(live_, wx, wy);
  }
  Cell target =
      unit ? pointer::actor_cell(live_, *unit) : Cell{wx / pointer::kCellPixels, wy / pointer::kCellPixels};
  if (selected_action(action)) {
    const std::uint32_t selected = u32(cursor + guest::kActorSelected);
    if (pointer::is_unit(live_, selected) && pointer::in_unit_box(live_, selected, wx, wy)) {
      unit = selected;
      target = pointer::actor_cell(live_, selected);
    }
  }
  if (confirm && hover_.set && hover_.x == x && hover_.y == y && hover_.cursor == cursor &&
      hover_.action == action) {
    target = hover_.cell;
  }

  // A hover over a running walk keeps its press; anything else starts afresh.
  if (!confirm && command_.kind == kPointerWalk && !command_.confirm) {
    command_ = Command{};
  } else {
    start_afresh(frame);
  }
  command_.kind = kPointerWalk;
  command_.scene = guest::kSceneBattlefield;
  command_.confirm_keys = kA;
  command_.target = target.x;
  command_.second = target.y;
  command_.confirm = confirm;
  command_.cursor = cursor;
  command_.action = action;
  command_.last_x = static_cast<std::int32_t>(u32(cursor + guest::kActorX));
  command_.last_y = static_cast<std::int32_t>(u32(cursor + guest::kActorY));
  command_.last_action = action;
  command_.changed_frame = frame;
  command_.frame = frame;

  if (!confirm) {
    if (is_turn_handback(live_)) {
      edge_direction_ = 0;
    } else if (x < 6 - left_) {
      edge_direction_ = kLeft;
    } else if (x >= (expanded_ ? 314 - left_ : 234)) {
      edge_direction_ = kRight;
    } else if (y < 6 - top_) {
      edge_direction_ = kUp;
    } else if (y >= (expanded_ ? 174 - top_ : 154)) {
      edge_direction_ = kDown;
    } else {
      edge_direction_ = 0;
    }
    hover_ = {true, x, y, target, action, cursor};
    return;
  }
  if (unit && action >= 17 && action <= 20 && pointer::actor_cell(live_, *unit) == target) {
    picked_ = {
        true,      *unit,    cursor, selected_action(action) ? action - 1 : action, selected_action(action),
        x + left_, y + top_, frame};
  }
}

void PointerControl::menu_step(std::uint64_t frame, int x, int y, bool confirm) {
  const std::uint32_t now_scene = scene();
  const std::optional<MenuHit> hit = menu_hit_test(live_, x, y, carousel_);
  if (!hit) {
    const int kind = command_.kind;
    if (!confirm && !(kind != kPointerNone && command_.confirm) &&
        (kind == kPointerSelect || kind == kPointerGrid || kind == kPointerTabs || kind == kPointerBattle)) {
      cancel();
    }
    return;
  }
  if (!confirm && (hit->kind == kPointerCorner || hit->kind == kPointerTabs19)) {
    return;
  }
  std::uint32_t recorded = u32(guest::kSubstate);
  if (hit->kind == kPointerBattle) {
    recorded = battle_menu_identity(live_);
  } else if (now_scene == 23) {
    recorded = u8(u32(guest::kSceneDataAddress) + 670);
  }
  if (!confirm && command_.kind == hit->kind && command_.scene == now_scene &&
      command_.target == hit->index && command_.recorded == recorded) {
    return;
  }
  command_ = Command{};
  press_ = Press{};
  command_.kind = hit->kind;
  command_.scene = now_scene;
  command_.target = hit->index;
  command_.second = hit->second;
  command_.address = hit->address != 0 ? hit->address : guest::kSelection;
  command_.confirm_keys = hit->confirm_keys;
  command_.confirm = confirm;
  command_.recorded = recorded;
  command_.frame = frame;
  if (hit->two_button) {
    command_.two_button = true;
    command_.identity = battle_menu_identity(live_);
  }
  if (hit->kind == kPointerBattle) {
    command_.identity = recorded;
  }
  if (now_scene == 22 && !confirm) {
    carousel_ = {true, u32(guest::kSceneDataAddress), x < 95 ? 0 : (x < 145 ? 1 : 2),
                 static_cast<std::uint32_t>(hit->index)};
  }
}

// ---------------------------------------------------------------------
// The keys of a frame.

std::uint16_t PointerControl::pointer_keys(std::uint64_t frame, std::uint16_t keys, bool blocked,
                                           bool in_edge_band) {
  if (live_.iwram == nullptr || live_.ewram == nullptr) {
    return keys;
  }
  if (blocked || keys != kNeutral || frame < last_frame_) {
    cancel();
    last_frame_ = frame;
    return keys;
  }
  last_frame_ = frame;

  if (in_edge_band && command_.kind == kPointerWalk && !command_.confirm) {
    end_command();
  }
  if (deferred_.set) {
    if (battle_menu_list_present(live_) && battle_menu_identity(live_) == deferred_.identity) {
      if (u32(guest::kSubstate) == 3 || frame < deferred_.frame ||
          frame > deferred_.frame + kDeferredFrames) {
        deferred_ = DeferredHover{};
      } else if (battle_menu_list_ready(live_)) {
        const DeferredHover hover = deferred_;
        deferred_ = DeferredHover{};
        menu_step(frame, hover.x, hover.y, false);
      }
    } else {
      deferred_ = DeferredHover{};
    }
  }
  if (picked_.set) {
    if (following()) {
      picked_.frame = frame;
    } else if (frame > picked_.frame + kPickedUnitFrames && !pending_ &&
               !(command_.kind != kPointerNone && command_.confirm) && command_.kind != kPointerSelectA) {
      picked_ = PickedUnit{};
    }
  }
  if (hover_.set) {
    const std::uint32_t cursor = pointer::accepted_cursor(live_);
    if (scene() != guest::kSceneBattlefield || hover_.cursor != cursor ||
        pointer::cursor_action(live_, cursor) != hover_.action) {
      hover_ = Hover{};
    }
  }
  if (command_.kind == kPointerNone && press_.keys == 0 && !pending_) {
    return kNeutral;
  }
  if (checks_fail(frame)) {
    return kNeutral;
  }
  std::uint16_t out = kNeutral;
  if (follow_up(frame, out)) {
    return out;
  }
  if (frame < not_before_) {
    return kNeutral;
  }
  if (command_.kind == kPointerWalk && command_.action >= 0 &&
      ((command_.action >= 17 && command_.action <= 20) || command_.action == 31)) {
    const std::uint32_t cursor = pointer::accepted_cursor(live_);
    if (cursor == 0 || cursor != command_.cursor ||
        pointer::cursor_action(live_, cursor) != command_.action) {
      cancel();
      return kNeutral;
    }
    press_ = Press{};
    if (read_guest(live_, cursor + pointer::kCursorMoving, 1) != 0) {
      return kNeutral;
    }
  }
  if (press_.keys != 0) {
    const bool long_press = command_.kind == kPointerPress || command_.kind == kPointerSelectA ||
                            command_.kind == kPointerOwnCell;
    const std::uint64_t age = frame - press_.began;
    const std::uint64_t length = long_press ? 4 : 2;
    if (age < length) {
      return pressed(press_.keys);
    }
    if (age < length + 2) {
      return kNeutral;
    }
    press_ = Press{};
    if (command_.kind == kPointerPress) {
      const std::uint32_t cursor = pointer::accepted_cursor(live_);
      if (picked_.set &&
          !(cursor == command_.cursor && pointer::cursor_action(live_, cursor) == picked_.action + 1 &&
            u32(cursor + guest::kActorSelected) == picked_.unit)) {
        cancel();
      } else {
        end_command();
      }
      return kNeutral;
    }
  }
  if (command_.kind == kPointerNone) {
    return kNeutral;
  }
  return next_step(frame);
}

// The conditions a running command needs; false when it may go on.
bool PointerControl::checks_fail(std::uint64_t frame) {
  if (command_.kind == kPointerNone) {
    return false;
  }
  const int kind = command_.kind;
  const std::uint32_t now_scene = scene();
  bool ok = true;
  if (command_.two_button) {
    ok = two_button_confirmation(live_) && battle_menu_identity(live_) == command_.identity;
  } else if (kind == kPointerBattle) {
    ok = battle_menu_list_ready(live_) && battle_menu_identity(live_) == command_.identity;
  }
  if (ok && (kind == kPointerWalk || kind == kPointerWheel) && command_.action >= 0) {
    const std::uint32_t cursor = pointer::accepted_cursor(live_);
    ok = player_may_act(live_) && cursor != 0 && pointer::cursor_action(live_, cursor) == command_.action;
  }
  if (!ok) {
    cancel();
    return true;
  }
  if (kind == kPointerWalk && (handback_on_battlefield() || unit_cycling())) {
    end_command();
    return true;
  }
  const std::uint32_t next = u32(guest::kNextScene);
  switch (command_.scene) {
  case 19:
  case 22:
  case 26:
  case 27:
  case 28:
  case 30:
    ok = next == command_.scene;
    break;
  default:
    break;
  }
  if (kind == kPointerSelect) {
    if (now_scene == guest::kSceneMenu) {
      ok = ok && two_button_confirmation(live_);
    } else if (now_scene == 17 && (u32(guest::kSubstate) == 2 || next != 17)) {
      end_command();
      return true;
    } else if (now_scene == 15 || now_scene == 16) {
      ok = ok && u32(guest::kSubstate) == command_.recorded;
    }
  }
  const bool edge_hover = kind == kPointerWalk && !command_.confirm && edge_direction_ != 0;
  ok = ok && now_scene == command_.scene && (edge_hover || frame <= command_.frame + kCommandFrames);
  if (!ok) {
    cancel();
    return true;
  }
  if (now_scene == 23 && (kind == kPointerSelect || kind == kPointerTabs)) {
    const std::uint32_t data = u32(guest::kSceneDataAddress);
    if (kind == kPointerSelect && u8(data + 670) != command_.recorded) {
      cancel();
      return true;
    }
    if (next != 23 || u8(data + 668) != 1 || u8(data + 672) == 0) {
      not_before_ = frame + 2;
      return true;
    }
  }
  return false;
}

// Kinds 10 and 11, the pending confirmation and the stuck rule; true when
// they decided the frame (`out` holds the keys).
bool PointerControl::follow_up(std::uint64_t frame, std::uint16_t& out) {
  out = kNeutral;
  const std::uint32_t cursor = pointer::accepted_cursor(live_);
  const int action = pointer::cursor_action(live_, cursor);
  const std::uint32_t selected = cursor != 0 ? u32(cursor + guest::kActorSelected) : 0;
  if (command_.kind == kPointerSelectA) {
    if (frame > command_.confirm_frame + kFollowUpFrames || cursor == 0 || cursor != picked_.cursor ||
        !pointer::is_unit(live_, picked_.unit)) {
      cancel();
      return true;
    }
    if (action == command_.action + 1 && selected == picked_.unit) {
      end_command();
      not_before_ = frame + 2;
    } else if (action != command_.action) {
      cancel();
      return true;
    }
  } else if (command_.kind == kPointerOwnCell) {
    const Cell cell = pointer::actor_cell(live_, command_.actor);
    const bool holds = cursor != 0 && cursor == command_.cursor && action == command_.action &&
                       pointer::is_unit(live_, command_.actor) && selected == command_.actor &&
                       pointer::on_cell_x(static_cast<std::int32_t>(u32(cursor + guest::kActorX)), cell.x) &&
                       pointer::on_cell_y(static_cast<std::int32_t>(u32(cursor + guest::kActorY)), cell.y) &&
                       frame <= command_.confirm_frame + kFollowUpFrames;
    if (!holds) {
      cancel();
      return true;
    }
    if (following()) {
      command_.confirm_frame = frame;
      return true;
    }
  }
  if (pending_) {
    if (cursor == 0 || cursor != picked_.cursor || !pointer::is_unit(live_, picked_.unit)) {
      cancel();
      return true;
    }
    if (action == picked_.action + 1 && selected == picked_.unit) {
      if (following()) {
        return true;
      }
      if (command_.kind == kPointerNone) {
        const Cell cell = pointer::actor_cell(live_, picked_.unit);
        pending_ = false;
        command_ = Command{};
        press_ = Press{};
        command_.kind = kPointerWalk;
        command_.scene = guest::kSceneBattlefield;
        command_.target = cell.x;
        command_.second = cell.y;
        command_.confirm = true;
        command_.confirm_keys = kA;
        command_.cursor = cursor;
        command_.action = action;
        command_.last_x = static_cast<std::int32_t>(u32(cursor + guest::kActorX));
        command_.last_y = static_cast<std::int32_t>(u32(cursor + guest::kActorY));
        command_.last_action = action;
        command_.changed_frame = frame;
        command_.frame = frame;
        not_before_ = frame + 2;
        return true;
      }
    } else if (action != picked_.action) {
      cancel();
      return true;
    }
  }
  if (command_.kind == kPointerWalk && command_.confirm && cursor != 0) {
    const auto x = static_cast<std::int32_t>(u32(cursor + guest::kActorX));
    const auto y = static_cast<std::int32_t>(u32(cursor + guest::kActorY));
    if (x != command_.last_x || y != command_.last_y || action != command_.last_action) {
      command_.last_x = x;
      command_.last_y = y;
      command_.last_action = action;
      command_.changed_frame = frame;
    } else if (frame > command_.changed_frame + kStuckFrames) {
      cancel();
      return true;
    }
  }
  return false;
}

std::uint16_t PointerControl::next_step(std::uint64_t frame) {
  switch (command_.kind) {
  case kPointerWheel:
    return wheel_step(frame);
  case kPointerWalk:
    return walk_step(frame);
  case kPointerSelect:
  case kPointerGrid:
  case kPointerTabs:
  case kPointerBattle:
  case kPointerTabs19: {
    const SelectionStep step =
        selection_step(live_, command_.kind, static_cast<int>(command_.scene), command_.address,
                       command_.target, command_.second, command_.confirm_keys);
    if (step.cancel) {
      cancel();
      return kNeutral;
    }
    if (step.ends) {
      end_command();
      return kNeutral;
    }
    if (step.arrived || step.keys == 0) {
      return arrived(frame);
    }
    return start_press(step.keys, frame);
  }
  case kPointerSelectA:
  case kPointerOwnCell:
    if (pointer::input_busy(live_)) {
      return kNeutral;
    }
    return start_press(command_.confirm_keys != 0 ? command_.confirm_keys : kA, frame);
  default:
    return arrived(frame);
  }
}

std::uint16_t PointerControl::wheel_step(std::uint64_t frame) {
  const std::uint32_t cursor = pointer::accepted_cursor(live_);
  if (!wheel_.pressed) {
    wheel_.pressed = true;
    return start_press(kProbeDirections[wheel_.index], frame);
  }
  const auto x = static_cast<std::int32_t>(u32(cursor + guest::kActorX));
  const auto y = static_cast<std::int32_t>(u32(cursor + guest::kActorY));
  if (cursor != 0 && (x != wheel_.x || y != wheel_.y)) {
    wheel_.has_last = true;
    wheel_.last = (wheel_.index + (wheel_.step < 0 ? 2 : 0)) % 4;
    wheel_.cursor = cursor;
    wheel_.selected = u32(cursor + guest::kActorSelected);
    end_command();
    return kNeutral;
  }
  if (++wheel_.tries >= 4) {
    end_command();
    return kNeutral;
  }
  wheel_.index = (wheel_.index + wheel_.step + 4) % 4;
  return start_press(kProbeDirections[wheel_.index], frame);
}

std::uint16_t PointerControl::walk_step(std::uint64_t frame) {
  const bool edge_hover = !command_.confirm && edge_direction_ != 0;
  if (edge_hover && hover_.set) {
    int wx = 0, wy = 0;
    if (camera_world(hover_.x, hover_.y, wx, wy)) {
      command_.target = wx / pointer::kCellPixels;
      command_.second = wy / pointer::kCellPixels;
    }
  }
  const std::uint32_t cursor = pointer::accepted_cursor(live_);
  if (cursor == 0) {
    cancel();
    return kNeutral;
  }
  const auto x = static_cast<std::int32_t>(u32(cursor + guest::kActorX));
  const auto y = static_cast<std::int32_t>(u32(cursor + guest::kActorY));
  const int cx = command_.target, cy = command_.second;
  if (walking_action(command_.action)) {
    const Cell at = pointer::cell_at(x, y);
    if ((cx == at.x || cx == at.x - 1) && (cy == at.y || cy == at.y - 1)) {
      return arrived(frame);
    }
  }
  std::uint16_t keys = 0;
  if (!pointer::on_cell_x(x, cx)) {
    keys = std::int64_t{x} < (std::int64_t{cx} * 32 + 16) * 65536 ? kRight : kLeft;
  }
  if (!pointer::on_cell_y(y, cy)) {
    keys |= std::int64_t{y} < (std::int64_t{cy} * 32 + 23) * 65536 ? kDown : kUp;
  }
  if (keys == 0) {
    return arrived(frame);
  }
  if (direct_move_holds()) {
    keys = cx == 0 ? kLeft : kRight;
  }
  return start_press(keys, frame);
}

std::uint16_t PointerControl::arrived(std::uint64_t frame) {
  if (!command_.confirm) {
    if (!(command_.kind == kPointerWalk && edge_direction_ != 0)) {
      end_command();
    }
    return kNeutral;
  }
  const std::uint32_t cursor = pointer::accepted_cursor(live_);
  if (command_.kind == kPointerWalk) {
    if (pointer::input_busy(live_)) {
      return kNeutral;
    }
    const bool picked_here = picked_.set && picked_.cursor == cursor && cursor != 0;
    if (walking_action(command_.action) && picked_here) {
      follow_unit_ = picked_.unit;
    }
    const std::uint32_t selected = cursor != 0 ? u32(cursor + guest::kActorSelected) : 0;
    if (selected_action(command_.action) && pointer::is_unit(live_, selected) &&
        pointer::actor_cell(live_, selected) == Cell{command_.target, command_.second}) {
      command_.kind = kPointerOwnCell;
      command_.actor = selected;
      command_.cursor = cursor;
      command_.confirm_frame = frame;
      follow_unit_ = selected;
      return kNeutral;
    }
    if (walking_action(command_.action) && picked_here) {
      command_.kind = kPointerSelectA;
      command_.confirm_frame = frame;
      return start_press(command_.confirm_keys, frame);
    }
  }
  if (command_.confirm_keys == 0) {
    end_command();
    return kNeutral;
  }
  command_.kind = kPointerPress;
  return start_press(command_.confirm_keys, frame);
}

// ---------------------------------------------------------------------
// The direct move and the read hook.

bool PointerControl::direct_move_holds() const {
  if (command_.kind != kPointerWalk || !command_.confirm || !selected_action(command_.action) || !expanded_ ||
      scene() != guest::kSceneBattlefield || u32(guest::kNextScene) != guest::kSceneBattlefield ||
      !player_may_act(live_)) {
    return false;
  }
  const std::uint32_t cursor = pointer::accepted_cursor(live_);
  if (cursor == 0 || pointer::cursor_action(live_, cursor) != command_.action) {
    return false;
  }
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
  const int cx = self.command_.target, cy = self.command_.second;
  *replacement =
      static_cast<std::uint32_t>(x_load ? (cx == 0 ? 48 : (cx - 1) * 32 + 16) : cy * 32 + 23) & 0xFFFF;
  return 1;
}

} // namespace velmora
