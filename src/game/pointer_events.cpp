// What the pointer's clicks and movements start: the click, hover,
// battlefield and menu steps.

#include "game/pointer_control.hpp"

#include <cstdlib>

#include "game/edge_camera.hpp"
#include "game/game_state.hpp"
#include "game/guest_addresses.hpp"
#include "game/pointer_rules.hpp"

namespace velmora {

using namespace pointer;

// A click outranks a movement in the same events. A fresh click resets a following camera before
// click_step runs, while a second click on the picked unit leaves the follow alone. Hovers are
// dropped during a follow, though the edge camera still gets the position.
void PointerControl::handle_pointer(std::uint64_t frame, const PointerEvents& events) {
  // Positions are in the game's picture, wherever the expanded view's
  // margins put it: a menu over the battlefield is drawn there too (the
  // game's own and the HD one alike), so no fixed margins are assumed.
  const int x = events.clicked ? events.click_x : events.x;
  const int y = events.clicked ? events.click_y : events.y;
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
  // picked_.action is the value before selection, so with 17 stored, 18 also counts once the
  // cursor holds the unit.
  if (!(action == picked_.action || (action == picked_.action + 1 && selected)) || !inside(x, y)) {
    return false;
  }
  // picked_.x and picked_.y include the margins, so the comparison still works if the margins
  // changed after the first click.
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
    // A unit that was already selected at the first click needs no pending confirmation, so its
    // second click is swallowed.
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
    // The reset comes before the bounds test, so a click outside the picture still drops the
    // running command.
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
      // Wheel up starts two places further round the four directions and steps backwards. With
      // last = 3 it starts at (2 + 3) % 4 = 1; if that direction works, wheel_step stores (1 + 2)
      // % 4 = 3 again.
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
    // Any button other than 1 to 3 becomes R; the wheel gets here only when unit_cycling() is
    // false.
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
  // The carousel memory made by a hover survives only a left click in scene 22, where menu_step
  // passes it to the hit test.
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
  // The position is kept with the menu's identity, and pointer_keys replays it through menu_step
  // once the list is ready; a later hover overwrites it.
  if (battle_menu_list_present(live_) && u32(guest::kSubstate) <= 2) {
    deferred_ = {true, battle_menu_identity(live_), x, y, frame};
    return;
  }
  const int kind = command_.kind;
  // A hover must not replace a clicked command or a press in progress, which would lose the
  // player's confirmation.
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

// Turns a picture position into a walk to a cell. Any failed precondition cancels, rather than
// leaving an old walk running towards a place the pointer has left. A hover only walks; a click
// also confirms on arrival and may record a picked unit.
void PointerControl::battlefield_step(std::uint64_t frame, int x, int y, bool confirm) {
  const std::uint32_t cursor = pointer::accepted_cursor(live_);
  int wx = 0, wy = 0;
  if (!player_may_act(live_) || !inside(x, y) || cursor == 0 || !camera_world(x, y, wx, wy)) {
    cancel();
    return;
  }
  // The map size is in 8-pixel tiles in the low 16 bits, so 60 tiles make 480 pixels.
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
  // Tested separately because unit_under is skipped for actions 18 and 20; a hit here replaces
  // what it found.
  if (selected_action(action)) {
    const std::uint32_t selected = u32(cursor + guest::kActorSelected);
    if (pointer::is_unit(live_, selected) && pointer::in_unit_box(live_, selected, wx, wy)) {
      unit = selected;
      target = pointer::actor_cell(live_, selected);
    }
  }
  // Clicking the very pixel last hovered keeps the hover's cell, so the click confirms the cell
  // the hover was walking to, even if the lookup now gives another.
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
    // The outermost 6 pixels of the picture set an edge direction, horizontal before vertical in
    // the corners. With an expanded left margin of 40, Left applies below x = -34 and Right from
    // 274. checks_fail then lifts the time limit and walk_step retargets while the pointer rests
    // there.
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
  // The cell comparison rejects a unit whose cell the reused hover replaced. Storing an already
  // selected unit's action one lower, 18 as 17 with lowered set, lets later checks use action + 1
  // for the selected state in both cases.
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
    // A hover that leaves the items stops a selection another hover started, but not a clicked
    // one, which goes on to its confirm.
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
  // checks_fail compares this later, so that a selection does not run on in a menu that has
  // changed: the battle menu's identity, the byte at 670 in scene 23, otherwise the substate.
  std::uint32_t recorded = u32(guest::kSubstate);
  if (hit->kind == kPointerBattle) {
    recorded = battle_menu_identity(live_);
  } else if (now_scene == 23) {
    recorded = u8(u32(guest::kSceneDataAddress) + 670);
  }
  // Repeating a hover on the same item keeps the running command and its press; restarting would
  // begin the key timing again.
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
  // The hovered region is remembered with the item it hit: x = 100 falls in the range 95 to 144
  // and stores 1.
  if (now_scene == 22 && !confirm) {
    carousel_ = {true, u32(guest::kSceneDataAddress), x < 95 ? 0 : (x < 145 ? 1 : 2),
                 static_cast<std::uint32_t>(hit->index)};
  }
}

} // namespace velmora
