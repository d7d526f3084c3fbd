/*
 * Builds the panel's model by reading a snapshot step by step, with indexes and pointers checked
 * before they form the next address. read_commander() fills the model as it goes and returns early
 * when a check fails; `valid` is set only at its two successful ends, so build_commander_model()
 * can swap a half-filled model for an empty one. A commander without an actor gets a side's name
 * and emblem, otherwise the actor supplies name and portrait.
 */
#include "game/commander_model.hpp"

#include <algorithm>

#include "game/guest_addresses.hpp"
#include "game/guest_reader.hpp"
#include "game/panel_scene.hpp"
#include "game/portrait_keys.hpp"
#include "game/portrait_resource.hpp"
#include "game/unit_names.hpp"

namespace velmora {

namespace {

constexpr std::uint32_t kCommanderValue = 0x03003434; // s16, + 92 * commander
constexpr std::uint32_t kCommanderStride = 92;
constexpr std::uint32_t kFreeMove = 0x0300352A;
constexpr std::uint32_t kOnslaughtBits = 0x03003407; // + 92 * commander + 12 * side
constexpr std::uint32_t kTurnCounter = 0x0300351A;
constexpr std::uint32_t kBattleMode = 0x03004820;
constexpr std::uint32_t kActingCommander = 0x03003530;
constexpr std::uint32_t kSpiritPoints = 0x03003522; // s16, + 2 * player
constexpr std::uint32_t kTurnPoints = 0x03003526;   // s16, + 2 * player
constexpr std::uint32_t kPanelStatusOffset = 374;   // + 220 * player

// The order of the tests is the precedence: free move hides onslaught, and both hide rally and
// disorder.
TurnMode turn_mode(const GuestReader& read, std::uint64_t scene_data, std::uint32_t player,
                   std::uint32_t commander, int value) {
  if (read.u8(kFreeMove) == 1) {
    return TurnMode::FreeMove;
  }
  const std::uint32_t side = read.u8(guest::kPanelSide);
  // A side above 1 only rules out this mode. For commander 2 and side 1 the byte is at 0x03003407
  // + 184 + 12 = 0x030034CB.
  if (side < 2 &&
      (read.u8(std::uint64_t{kOnslaughtBits} + kCommanderStride * commander + 12 * side) & 2) != 0) {
    return TurnMode::Onslaught;
  }
  const std::uint64_t block = scene_data + guest::kPlayerBlockStride * player;
  const std::uint32_t mode = read.u32(kBattleMode);
  if (read.u8(block + guest::kSetupPhaseOffset) == 5 && read.u16(kTurnCounter) > 7 && mode != 1 &&
      mode != 2 && read.u8(kActingCommander) == commander) {
    // `value` arrives clamped to 0 or more, so with status 4 a stored -3 gives Disorder just as 0
    // does.
    const std::uint32_t status = read.u8(block + kPanelStatusOffset);
    if (status == 1 && value > 0) {
      return TurnMode::Rally;
    }
    if (status == 4 && value == 0) {
      return TurnMode::Disorder;
    }
  }
  return TurnMode::None;
}

CommanderModel read_commander(const GuestSnapshot& guest, FallbackPortraits& portraits) {
  const GuestReader read(guest);
  CommanderModel model;
  if (!battlefield_panels_scene(read)) {
    return model;
  }
  const std::uint32_t player = read.u8(guest::kPlayer);
  const std::uint32_t scene_data = read.u32(guest::kSceneDataAddress);
  if (player > 1 || !accept_pointer(scene_data, guest::kCommanderSceneDataHighest)) {
    return model;
  }
  const std::uint32_t commander = read.u8(std::uint64_t{guest::kCommanderIndex} + 16 * player);
  if (commander > 2) {
    return model;
  }
  model.player = static_cast<int>(player);
  model.commander_index = static_cast<int>(commander);
  // A negative value becomes 0 here, while negative points below reject the whole model.
  model.commander_value =
      std::max(read.s16(std::uint64_t{kCommanderValue} + kCommanderStride * commander), 0);
  model.turn_mode = turn_mode(read, scene_data, player, commander, model.commander_value);
  model.spirit_points = read.s16(std::uint64_t{kSpiritPoints} + 2 * player);
  model.turn_points = read.s16(std::uint64_t{kTurnPoints} + 2 * player);
  if (model.spirit_points < 0 || model.turn_points < 0) {
    return model;
  }
  const std::uint32_t actor =
      read.u32(std::uint64_t{scene_data} + guest::kCommanderActorOffset + guest::kPlayerBlockStride * player);
  // No actor is a normal case, not a failure: the value, points and turn mode read above stay in
  // the model.
  if (actor == 0) {
    const std::uint32_t side = read.u8(guest::kPanelSide);
    if (side > 1) {
      return model;
    }
    model.name = side == 1 ? "Forces of Good" : "Forces of Evil";
    model.portrait.emblem = side == 1 ? kEmblemGood : kEmblemEvil;
    model.portrait.key = static_cast<int>(model.portrait.emblem);
    model.valid = true;
    return model;
  }
  if (!accept_pointer(actor, guest::kActorHighest)) {
    return model;
  }
  const int kind = static_cast<int>(read.u8(std::uint64_t{actor} + guest::kActorKind));
  const int character = static_cast<int>(read.u16(std::uint64_t{actor} + guest::kActorCharacter));
  if (!unit_kind_and_character(kind, character)) {
    return model;
  }
  std::string error;
  // Without a portrait address the model is invalid, and the error text is dropped. A missing key
  // (-1) or an undecodable name below does not invalidate it.
  if (!portrait_resource_address(guest.rom(), kind, character, kPortraitSide, model.portrait.resource,
                                 error)) {
    return model;
  }
  model.actor = actor;
  model.portrait.key = portrait_key_of(kind, character).value_or(-1);
  if (!decode_unit_name(guest, kind, character, model.name)) {
    model.name = "Commander";
  }
  portraits.copy(guest.rom(), model.portrait.resource, kPortraitSide, model.fallback);
  model.valid = true;
  return model;
}

} // namespace

// A ViewUnsupported from any step ends as the same empty model as a failed check, so callers need
// only test `valid`.
CommanderModel build_commander_model(const GuestSnapshot& guest, FallbackPortraits& portraits) {
  try {
    CommanderModel model = read_commander(guest, portraits);
    return model.valid ? model : CommanderModel{};
  } catch (const ViewUnsupported&) {
    return CommanderModel{};
  }
}

} // namespace velmora
