// The keys of each frame: the checks a running command needs, its
// follow-up after the confirm and the next press towards its goal.

#include "game/pointer_control.hpp"

#include "game/game_state.hpp"
#include "game/guest_addresses.hpp"
#include "game/pointer_rules.hpp"

namespace velmora {

using namespace pointer;

// Decides the guest's keys in a fixed order: drop stale state, test the running command, handle
// its follow-up, finish the current press, and only then choose a new one. A return of kNeutral
// means no key is pressed this frame. Without guest memory the player's keys pass through.
std::uint16_t PointerControl::pointer_keys(std::uint64_t frame, std::uint16_t keys, bool blocked,
                                           bool in_edge_band) {
  if (live_.iwram == nullptr || live_.ewram == nullptr) {
    return keys;
  }
  // Any key from the player takes over and cancels the pointer's work. A frame number that went
  // back does too, since the stored frames would lie in the future and break the unsigned age
  // arithmetic below.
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
      // The time window for a second click does not run down while the camera follows.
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
  // Tested after checks_fail and follow_up, so a command can still be cancelled while its keys
  // wait.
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
    // In these actions the timed hold and release below is skipped: the press is dropped each
    // frame and walk_step chooses again from the current position, once the cursor's moving byte
    // is zero.
    press_ = Press{};
    if (read_guest(live_, cursor + pointer::kCursorMoving, 1) != 0) {
      return kNeutral;
    }
  }
  if (press_.keys != 0) {
    const bool long_press = command_.kind == kPointerPress || command_.kind == kPointerSelectA ||
                            command_.kind == kPointerOwnCell;
    // A press that began on frame 100 is held on 100 and 101, released on 102 and 103, and frame
    // 104 may start the next. A long press is held on 100 to 103 and released on 104 and 105. The
    // released frames let the game see two equal presses as separate.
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
      // If the game selected the picked unit, end_command keeps picked_ for a second click; if it
      // did not, cancel forgets the pick.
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
  // A hover resting at the picture's edge may walk for as long as it lasts, so the frame limit
  // applies to the other commands.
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
    // Not a failure: the command stays and is tried again, with two more frames of waiting.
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
      // The command ends but picked_ and pending_ stay, so the pending block below can build the
      // next walk in this same call.
      end_command();
      not_before_ = frame + 2;
    } else if (action != command_.action) {
      cancel();
      return true;
    }
  } else if (command_.kind == kPointerOwnCell) {
    const Cell cell = pointer::actor_cell(live_, command_.actor);
    // The unit must still be selected with the cursor on its cell; a change since arrived()
    // cancels before an A could act on something else.
    const bool holds = cursor != 0 && cursor == command_.cursor && action == command_.action &&
                       pointer::is_unit(live_, command_.actor) && selected == command_.actor &&
                       pointer::on_cell_x(static_cast<std::int32_t>(u32(cursor + guest::kActorX)), cell.x) &&
                       pointer::on_cell_y(static_cast<std::int32_t>(u32(cursor + guest::kActorY)), cell.y) &&
                       frame <= command_.confirm_frame + kFollowUpFrames;
    if (!holds) {
      cancel();
      return true;
    }
    // Keys are held back while the camera follows, and moving confirm_frame along keeps the
    // follow-up time from expiring.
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
    // A second click is carried out only after the first has taken effect: for a pick stored as
    // 17, the cursor's action must be 18 with the unit selected. Until then action 17 simply
    // waits.
    if (action == picked_.action + 1 && selected == picked_.unit) {
      if (following()) {
        return true;
      }
      if (command_.kind == kPointerNone) {
        const Cell cell = pointer::actor_cell(live_, picked_.unit);
        pending_ = false;
        command_ = Command{};
        press_ = Press{};
        // The new walk aims at the unit's own cell, so arrived() can turn it into kPointerOwnCell,
        // which presses A there.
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
    // Waits without starting a press; the limit in follow_up still ends a command that waits too
    // long.
    if (pointer::input_busy(live_)) {
      return kNeutral;
    }
    return start_press(command_.confirm_keys != 0 ? command_.confirm_keys : kA, frame);
  default:
    return arrived(frame);
  }
}

// Probes up to four directions, one press at a time. pointer_keys calls this again only after each
// press has been held and released, so a changed position shows that the last direction worked.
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
    // Stored as wheel down would use it, so an upward probe turns it by two: index 1 becomes 3.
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
  // Adding 4 keeps the remainder from going negative: 0 - 1 + 4 gives 3.
  wheel_.index = (wheel_.index + wheel_.step + 4) % 4;
  return start_press(kProbeDirections[wheel_.index], frame);
}

std::uint16_t PointerControl::walk_step(std::uint64_t frame) {
  const bool edge_hover = !command_.confirm && edge_direction_ != 0;
  // The pointer rests while the camera may move under it, so the target cell is computed again
  // from the same picture position.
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
  // A walking action accepts the cell the cursor is in or the one before it on each axis: with the
  // cursor in column 5, targets 5 and 4 count as reached.
  if (walking_action(command_.action)) {
    const Cell at = pointer::cell_at(x, y);
    if ((cx == at.x || cx == at.x - 1) && (cy == at.y || cy == at.y - 1)) {
      return arrived(frame);
    }
  }
  std::uint16_t keys = 0;
  // Positions have 16 fraction bits and column centres lie at 32 * cell + 16: column 3 is 112 *
  // 65536 = 7340032. The 64-bit product cannot overflow for any int cell.
  if (!pointer::on_cell_x(x, cx)) {
    keys = std::int64_t{x} < (std::int64_t{cx} * 32 + 16) * 65536 ? kRight : kLeft;
  }
  if (!pointer::on_cell_y(y, cy)) {
    keys |= std::int64_t{y} < (std::int64_t{cy} * 32 + 23) * 65536 ? kDown : kUp;
  }
  if (keys == 0) {
    return arrived(frame);
  }
  // The read hook reports the neighbouring cell for this press, so one key replaces the whole
  // walk, and its direction must match the side read_hook chose.
  if (direct_move_holds()) {
    keys = cx == 0 ? kLeft : kRight;
  }
  return start_press(keys, frame);
}

// Ends a hover without a key; for a click, sends the confirm or hands over to one of the two
// follow-up kinds. A hover at the edge keeps its command, because its target moves on with the
// camera.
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
    // No A yet on the unit's own cell: a follow may start after this pass, and next_step presses A
    // only once follow_up sees none running.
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
  // As kPointerPress the confirm is held for four frames, and the command ends after its release.
  command_.kind = kPointerPress;
  return start_press(command_.confirm_keys, frame);
}

} // namespace velmora
