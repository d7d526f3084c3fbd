/*
 * Turns raw guest RAM into a per-frame sample and into answers about whose turn it is.
 * sample_game_state works inward from the scene to the battlefield, the cursor actor and the AI
 * record, and sets a valid bit as a stage passes its check; fields it does not reach keep their
 * defaults. player_may_act and is_turn_handback read live memory themselves instead of taking a
 * sample, but use the same cursor and AI tests. Nothing is kept between calls.
 */
#include "game/game_state.hpp"

#include "game/guest_addresses.hpp"

namespace velmora {

namespace {

constexpr std::int32_t kCameraLimit = 8192;

// The mask drops bits 0 and 7 of the flags byte, so 0x18, 0x19, 0x98 and 0x99 pass while 0x1A does
// not. The pointer test runs first, so the flags come from an address that can hold an actor.
bool is_cursor_actor(const GuestMemory& m, std::uint32_t address) {
  return accept_pointer(address, guest::kActorHighest) &&
         (read_guest(m, address + guest::kActorFlags, 1) & 0x7E) == 0x18;
}

std::uint32_t player_side(const GuestMemory& m, std::uint32_t player) {
  return read_guest(m, guest::kPlayerSides + player, 1);
}

// Whether the AI holds the turn: it is moving, or it plays this player's side.
bool ai_holds_turn(const GuestMemory& m, std::uint32_t ai, std::uint32_t player) {
  if (read_guest(m, ai + guest::kAiActiveOffset, 1) != 0) {
    return true;
  }
  return read_guest(m, ai + guest::kAiEnabledOffset, 1) != 0 &&
         read_guest(m, ai + guest::kAiSideOffset, 1) == player_side(m, player);
}

// Whose turn the turn mode and side codes describe: 1 the local player's,
// 0 not, -1 unknown codes.
std::int32_t turn_from_codes(std::int32_t mode, std::int32_t side) {
  // Side 2 owns mode 2, the other known sides own mode 0, and mode 1 belongs to nobody here. So
  // mode 0 with side 1 gives 1, mode 2 with side 1 gives 0, and mode 3 gives -1.
  if (mode > 2 || side > 2) {
    return -1;
  }
  if (mode == 1 || (mode == 2 && side != 2) || (mode == 0 && side == 2)) {
    return 0;
  }
  return 1;
}

// The order sets the priority: a moving AI beats the set-up phase, and a handback in phase 5 beats
// the turn codes. It reads s.action, so the cursor must be sampled first; if no cursor was
// accepted, action is -1 and phase 5 falls through to the turn codes.
std::int32_t control_gate(const GameStateSample& s, bool ai_holds) {
  if (ai_holds) {
    return 2;
  }
  if (s.setup_phase_raw >= 1 && s.setup_phase_raw <= 4) {
    return 0;
  }
  if (s.setup_phase_raw == 5 && s.action == static_cast<std::int32_t>(guest::kActionHandback)) {
    return 1;
  }
  return turn_from_codes(s.turn_mode_raw, s.side_raw);
}

} // namespace

GameStateSample sample_game_state(const GuestMemory& m) {
  GameStateSample s;
  if (m.iwram == nullptr || m.ewram == nullptr) {
    return s;
  }
  s.scene = read_guest(m, guest::kScene, 4);
  s.scene_arg = read_guest(m, guest::kSceneArg, 4);
  s.selection = read_guest(m, guest::kSelection, 4);
  s.substate = read_guest(m, guest::kSubstate, 4);
  s.next_scene = read_guest(m, guest::kNextScene, 4);
  // An out-of-range scene is still stored for the reader; it just lacks the bit.
  if (s.scene >= 1 && s.scene <= 25) {
    s.valid |= kValidScene;
  }
  if (s.scene == guest::kSceneSteady) {
    if (s.next_scene == guest::kSceneSteady && s.selection <= 3) {
      s.valid |= kValidSteady;
    }
    return s;
  }
  // Both codes must name the battlefield, so during a change of scene in either direction the
  // battlefield fields stay at their defaults.
  if (s.scene != guest::kSceneBattlefield || s.next_scene != guest::kSceneBattlefield) {
    return s;
  }
  const std::uint32_t player = read_guest(m, guest::kPlayer, 1);
  const std::uint32_t scene_data = read_guest(m, guest::kSceneDataAddress, 4);
  // The player number scales the offsets below, so a value above 1 would read some other variable
  // as a camera or cursor.
  if (player > 1 || !accept_pointer(scene_data, guest::kProbeSceneDataHighest)) {
    return s;
  }
  s.player = static_cast<std::int32_t>(player);
  s.valid |= kValidBattlefield;
  s.side_raw = static_cast<std::int32_t>(read_guest(m, guest::kSideRaw, 1));
  s.turn_mode_raw = static_cast<std::int32_t>(read_guest(m, guest::kTurnModeRaw, 1));
  // For player 1 the phase lies at 375 + 220 = 595 bytes into the record, which the limit on
  // scene_data keeps inside EWRAM.
  s.setup_phase_raw = static_cast<std::int32_t>(
      read_guest(m, scene_data + guest::kSetupPhaseOffset + guest::kPlayerBlockStride * player, 1));
  s.camera_x = static_cast<std::int32_t>(read_guest(m, guest::kCameraX + 8 * player, 4));
  s.camera_y = static_cast<std::int32_t>(read_guest(m, guest::kCameraY + 8 * player, 4));
  if (s.camera_x >= -kCameraLimit && s.camera_x <= kCameraLimit && s.camera_y >= -kCameraLimit &&
      s.camera_y <= kCameraLimit) {
    s.valid |= kValidCamera;
  }

  const std::uint32_t cursor = read_guest(m, guest::kCursorAddress + 16 * player, 4);
  // A rejected cursor does not end the sample; the AI record is still read.
  if (is_cursor_actor(m, cursor)) {
    s.cursor_address = cursor;
    s.valid |= kValidCursor;
    s.cursor_x_fp = static_cast<std::int32_t>(read_guest(m, cursor + guest::kActorX, 4));
    s.cursor_y_fp = static_cast<std::int32_t>(read_guest(m, cursor + guest::kActorY, 4));
    s.action = static_cast<std::int32_t>(read_guest(m, cursor + guest::kActorAction, 1));
    const std::uint32_t selected = read_guest(m, cursor + guest::kActorSelected, 4);
    if (accept_pointer(selected, guest::kActorHighest) &&
        (read_guest(m, selected + guest::kActorFlags, 4) & 0x10) != 0) {
      s.selected_address = selected;
      s.valid |= kValidSelected;
    }
  }

  const std::uint32_t ai = read_guest(m, guest::kAiRecordAddress, 4);
  if (!accept_pointer(ai, guest::kProbeAiHighest)) {
    return s;
  }
  s.valid |= kValidAi;
  s.ai_active = static_cast<std::int32_t>(read_guest(m, ai + guest::kAiActiveOffset, 1));
  s.ai_enabled = static_cast<std::int32_t>(read_guest(m, ai + guest::kAiEnabledOffset, 1));
  // Filled in last because it depends on the phase, action, mode and side stored above. Without an
  // accepted AI record it stays -1, even though those were read.
  s.control_gate = control_gate(s, ai_holds_turn(m, ai, player));
  return s;
}

// Does not look at the scene, so a caller must establish that the battlefield is running, as
// player_may_act does. Both pointers are fetched up front, but the chain of && follows neither
// until it has been accepted.
bool is_turn_handback(const GuestMemory& m) {
  const std::uint32_t player = read_guest(m, guest::kPlayer, 1);
  if (player > 1) {
    return false;
  }
  const std::uint32_t cursor = read_guest(m, guest::kCursorAddress + 16 * player, 4);
  const std::uint32_t scene_data = read_guest(m, guest::kSceneDataAddress, 4);
  return is_cursor_actor(m, cursor) &&
         read_guest(m, cursor + guest::kActorAction, 1) == guest::kActionHandback &&
         accept_pointer(scene_data, guest::kProbeSceneDataHighest) &&
         read_guest(m, scene_data + guest::kSetupPhaseOffset + guest::kPlayerBlockStride * player, 1) == 5;
}

bool player_may_act(const GuestMemory& m) {
  const std::uint32_t ai = read_guest(m, guest::kAiRecordAddress, 4);
  const std::uint32_t player = read_guest(m, guest::kPlayer, 1);
  // The AI test comes before the handback, so a handback cannot give the local player a turn the
  // AI holds. It is also last in this condition, after the record address and player have been
  // bounded.
  if (ai < kGuestEwramBase || ai > guest::kMayActAiHighest || player > 1 || ai_holds_turn(m, ai, player)) {
    return false;
  }
  if (read_guest(m, guest::kScene, 4) == guest::kSceneBattlefield && is_turn_handback(m)) {
    return true;
  }
  const std::uint32_t mode = read_guest(m, guest::kTurnModeRaw, 1);
  const std::uint32_t side = read_guest(m, guest::kSideRaw, 1);
  switch (mode) {
  case 1:
    return false;
  case 2:
    return side == 2;
  case 0:
    return side != 2;
  // A mode above 2 lets the player act, where turn_from_codes reports -1.
  default:
    return true;
  }
}

// Returns the pointer as the guest stores it, without the is_cursor_actor test, so the caller has
// to check it before following it.
std::uint32_t cursor_actor_address(const GuestMemory& m) {
  const std::uint32_t player = read_guest(m, guest::kPlayer, 1);
  return player > 1 ? 0 : read_guest(m, guest::kCursorAddress + 16 * player, 4);
}

} // namespace velmora
