/*
 * Computes what the two unit cards show by reading actor records, ROM tables and guest variables
 * from one snapshot. The choosing step picks the actors for both cards, and each pick goes through
 * a builder that checks pointers and ranges as it reads. A card counts only once its last step
 * marks it valid; an early return leaves it unmarked and the wrapper swaps it for an empty one.
 * Nothing is kept between calls except what the caller's fallback portraits hold.
 */
#include "game/unit_card_model.hpp"

#include <algorithm>
#include <string>

#include "game/guest_addresses.hpp"
#include "game/guest_reader.hpp"
#include "game/panel_scene.hpp"
#include "game/portrait_keys.hpp"
#include "game/portrait_resource.hpp"
#include "game/terrain_card.hpp"
#include "game/unit_names.hpp"

namespace velmora {

namespace {

// ROM tables, per kind or side.
constexpr std::uint32_t kCharacterStats = 0x08A0C21C; // + 4 * kind: 16-byte records
constexpr std::uint32_t kRosterLists = 0x08A0A694;    // + 4 * side: 8 character indexes
constexpr std::uint32_t kItemFlags = 0x08A0C238;      // + 4 * side: 8 bytes per item
constexpr std::uint32_t kHealthBonus = 0x0805C73A;    // u16 percent, + 2 * level
constexpr std::uint32_t kSwordBonus = 0x0805C746;     // u16, + 2 * level
// Guest variables.
constexpr std::uint32_t kRosterLeader = 0x030048F6; // + 8 * side
constexpr std::uint32_t kSlotRecords = 0x03007590;  // + 4 * side: 40 bytes per roster slot
constexpr std::uint32_t kBattleMode = 0x03004820;
constexpr std::uint32_t kGroupLimitX = 0x03003424; // u16, + 92 * group
constexpr std::uint32_t kGroupLimit = 0x03003430;  // u8, + 92 * group
// This address and the two terrain ones below share one offset, 92 * group + 12 * side, so group 2
// on side 1 reads 196 bytes further on.
constexpr std::uint32_t kGroupBits = 0x03003407;   // + 92 * group + 12 * side
constexpr std::uint32_t kBowTerrain = 0x030033FC;  // s8, + 92 * group + 12 * side
constexpr std::uint32_t kFootTerrain = 0x030033FF; // s8, likewise
constexpr std::uint32_t kCurrentUnitOffset = 156;  // scene data, + 220 * player
constexpr std::uint32_t kPlayerLockOffset = 360;   // scene data, + 220 * player
constexpr std::uint32_t kEngagedFirst = 24, kEngagedSecond = 28;
constexpr std::uint32_t kSideBonusLevelOffset = 1133;
// The bonus applies when the first byte is 1 and the second equals the unit's side.
constexpr std::uint32_t kAiBonusOn = 1398, kAiBonusSide = 1401;
constexpr std::uint32_t kNoItem = 255;
constexpr int kMostActors = 512;

bool accept_actor(std::uint32_t actor) { return accept_pointer(actor, guest::kActorHighest); }

// The slot record's fields the stats use; all 0 without a record.
struct SlotBonus {
  int health = 0;
  int sword = 0;  // + 6
  int foot = 0;   // + 10
  int weapon = 0; // + 22
};

// The first of three groups whose limit reaches the actor, or 3 when none does. A halfword of
// 0xFFFF at + 260 selects comparison by x position, where the limit is scaled by 65536 to match
// the actor's fixed-point x. Otherwise the low byte of that halfword is compared: with limits 10,
// 20 and 30, a value of 15 gives group 1.
int army_group(const GuestReader& read, std::uint64_t actor) {
  const std::uint32_t limit = read.u16(actor + 260);
  for (std::uint32_t g = 0; g < 3; ++g) {
    if (limit == 0xFFFF ? std::uint64_t{read.u16(std::uint64_t{kGroupLimitX} + 92 * g)} * 65536 >=
                              read.u32(actor + guest::kActorX)
                        : read.u8(std::uint64_t{kGroupLimit} + 92 * g) >= read.u8(actor + 260)) {
      return static_cast<int>(g);
    }
  }
  return 3;
}

// Fills the card step by step and may return with some fields already set, so callers must test
// valid before using any of them.
UnitCardModel read_unit_card(const GuestSnapshot& guest, std::uint32_t actor, bool current_unit,
                             FallbackPortraits& portraits) {
  const GuestReader read(guest);
  UnitCardModel card;
  const std::uint32_t scene_data = read.u32(guest::kSceneDataAddress);
  const std::uint32_t player = read.u8(guest::kPlayer);
  const std::uint64_t s_data = scene_data;
  // These conditions bind only the player's current unit; engaged, selected and hovered units are
  // shown without them.
  if (current_unit &&
      (read.u32(guest::kScene) != 1 || read.u32(guest::kNextScene) != 1 || player > 1 ||
       !accept_pointer(scene_data, guest::kCommanderSceneDataHighest) ||
       (read.u32(s_data + kPlayerLockOffset + guest::kPlayerBlockStride * player) & 0x604) != 0)) {
    return card;
  }
  if (!accept_actor(actor)) {
    return card;
  }
  const std::uint64_t a = actor;
  const int kind = static_cast<int>(read.u8(a + guest::kActorKind));
  const int character = static_cast<int>(read.u16(a + guest::kActorCharacter));
  if (!unit_kind_and_character(kind, character)) {
    return card;
  }
  const std::uint32_t flags = read.u32(a + guest::kActorFlags);
  // The current unit needs flag 0x10 set and flag 0x2 clear.
  if (current_unit && ((flags & 0x10) == 0 || (flags & 0x2) != 0)) {
    return card;
  }
  const auto c = static_cast<std::uint32_t>(character);
  // Kind 5 is side 0 and kind 6 is side 1, which indexes the per-side tables below.
  const auto side = static_cast<std::uint32_t>(kind - 5);
  card.actor = actor;
  card.kind = kind;
  card.character = character;
  card.side = kind - 5;
  card.health = std::max(read.s8(a + 135), 0);

  // The table holds one pointer per kind. For kind 6 and character 3 the pointer is read at
  // 0x08A0C234 and the record lies 48 bytes after its target.
  const std::uint64_t record =
      std::uint64_t{read.u32(std::uint64_t{kCharacterStats} + 4 * static_cast<std::uint32_t>(kind))} + 16 * c;
  const int base_health = static_cast<int>(read.u8(record));
  const int bow_base = static_cast<int>(read.u8(record + 8));
  const int sword_base = static_cast<int>(read.u8(record + 9));
  const int foot_base = static_cast<int>(read.u8(record + 10));
  const std::uint32_t item = read.u8(record + 12);
  // Item numbers run from 0 to 31, with 255 for none; any other value makes the card invalid.
  if (item != kNoItem && item > 31) {
    return card;
  }

  // Slot 0 belongs to the roster leader and the eight listed characters take slots 1 to 8, so list
  // position 2 is slot 3. A character found in neither place has no slot record, and the card
  // stays invalid.
  std::uint32_t slot = 0;
  if (read.u8(std::uint64_t{kRosterLeader} + 8 * side) != c) {
    const std::uint64_t list = read.u32(std::uint64_t{kRosterLists} + 4 * side);
    std::uint32_t at = 0;
    while (at < 8 && read.u8(list + at) != c) {
      ++at;
    }
    if (at == 8) {
      return card;
    }
    slot = at + 1;
  }
  SlotBonus bonus;
  // The slot's bonuses count only with an item whose flag bit 0 is clear; otherwise they all stay
  // 0.
  if (item != kNoItem &&
      (read.u8(std::uint64_t{read.u32(std::uint64_t{kItemFlags} + 4 * side)} + 8 * item + 3) & 1) == 0) {
    const std::uint64_t e = std::uint64_t{read.u32(std::uint64_t{kSlotRecords} + 4 * side)} + 40 * slot;
    bonus = SlotBonus{static_cast<int>(read.u16(e + 2)), read.s8(e + 6), read.s8(e + 10), read.s8(e + 22)};
  }

  const std::uint32_t ai = read.u32(guest::kAiRecordAddress);
  if (!within(ai, kGuestEwramBase, guest::kProbeAiHighest)) {
    return card;
  }
  const bool side_bonus =
      read.u8(std::uint64_t{ai} + kAiBonusOn) == 1 && read.u8(std::uint64_t{ai} + kAiBonusSide) == side;
  const std::uint32_t level = read.u8(s_data + kSideBonusLevelOffset);
  // The level indexes the health and sword bonus tables, so it is bounded before either is read.
  if (level > 2) {
    return card;
  }
  const std::uint64_t l = 92 * static_cast<std::uint64_t>(army_group(read, a)) + 12 * side;

  int side_health = 0;
  if (side_bonus && read.u32(kBattleMode) != 1) {
    // The division drops the fraction: 25 percent of a base of 30 adds 7. The product is formed
    // first, as dividing first would lose the bonus.
    side_health = base_health * static_cast<int>(read.u16(std::uint64_t{kHealthBonus} + 2 * level)) / 100;
  }
  card.max_health = base_health + side_health + bonus.health;
  // The maximum must fit a positive signed byte, like the current health, and must not lie below
  // it.
  if (card.max_health < 1 || card.max_health > 127 || card.max_health < card.health) {
    return card;
  }

  const int group_bonus = (read.u8(kGroupBits + l) & 2) != 0 ? 2 : 0;
  // The weapon part is left out when the byte at + 122 is nonzero. The sum is then narrowed to a
  // signed byte before it joins the wider total, so 100 + 50 counts as -106.
  const auto equipment = static_cast<std::int8_t>((read.u8(a + 122) != 0 ? 0 : bonus.weapon) + bonus.sword);
  const int sword = read.s8(a + 139) + sword_base + equipment +
                    (side_bonus ? static_cast<int>(read.u16(std::uint64_t{kSwordBonus} + 2 * level)) : 0) +
                    group_bonus;
  int bow = 0;
  // Without a bow base, or with a nonzero byte at + 124, the stat stays 0 and gets no group bonus.
  if (bow_base != 0 && read.u8(a + 124) == 0) {
    const int terrain = read.s8(kBowTerrain + l) + bow_base;
    // Terrain can cancel the base but not the other parts: base 3 with terrain -5 counts as 0, to
    // which the group bonus and the byte at + 130 are still added.
    bow = group_bonus + static_cast<int>(read.u8(a + 130)) + std::max(terrain, 0);
    // Bit 14 cuts any positive result to 1, so this must follow the additions.
    if ((read.u32(a + 104) & (1u << 14)) != 0 && bow > 0) {
      bow = 1;
    }
  }
  int foot = foot_base;
  // A base of 0 or 1 is kept as it is, untouched by terrain or bonuses.
  if (foot_base > 1) {
    foot = static_cast<std::int16_t>(bonus.foot + read.s8(kFootTerrain + l) + foot_base + read.s8(a + 131));
  }
  const std::uint32_t p = read.u8(guest::kPlayer);
  if (p < 2) {
    const std::uint32_t cursor = read.u32(std::uint64_t{guest::kCursorAddress} + 16 * p);
    if (within(cursor, kGuestEwramBase, kGuestEwramEnd - 1) && read.u8(std::uint64_t{cursor} + 77) == 32) {
      // This replaces the computed value whatever the base was, so it has to come last.
      foot = 7;
    }
  }
  card.stats = {std::max(sword, 0), std::max(bow, 0), std::max(foot, 0)};

  std::string error;
  // Pictures are optional: when no portrait resource is found the card still becomes valid. The
  // fallback sprite is looked up only after the portrait itself was found, and a portrait without
  // a key gets -1.
  if (portrait_resource_address(guest.rom(), kind, character, kPortraitSide, card.portrait.resource, error)) {
    card.portrait.key = portrait_key_of(kind, character).value_or(-1);
    std::uint32_t sprite = 0;
    if (portrait_resource_address(guest.rom(), kind, character, kUnitSpriteSide, sprite, error)) {
      portraits.copy(guest.rom(), sprite, kUnitSpriteSide, card.fallback);
    }
  }
  // The result is not checked, so a failed name does not invalidate the card.
  decode_unit_name(guest, kind, character, card.name);
  card.valid = true;
  return card;
}

// The cursor actor of `player`, when it is one.
std::uint32_t cursor_actor(const GuestReader& read, std::uint32_t player) {
  const std::uint32_t cursor = read.u32(std::uint64_t{guest::kCursorAddress} + 16 * player);
  // The mask ignores bits 0 and 7 of the lowest flag byte, so 0x18, 0x19, 0x98 and 0x99 all pass.
  if (!accept_actor(cursor) || (read.u8(std::uint64_t{cursor} + guest::kActorFlags) & 0x7E) != 0x18) {
    return 0;
  }
  return cursor;
}

// The first unit on the cursor's map tile; 0 for none.
std::uint32_t unit_on_cursor_tile(const GuestReader& read, std::uint32_t cursor) {
  MapTile at;
  if (!map_tile_at(read, read.s32(std::uint64_t{cursor} + guest::kActorX),
                   read.s32(std::uint64_t{cursor} + guest::kActorY), at)) {
    return 0;
  }
  std::uint32_t actor = read.u32(guest::kActorListHead);
  // The walk ends at the first pointer that is not an actor. The step limit also ends it when the
  // links form a loop.
  for (int i = 0; i < kMostActors && accept_actor(actor); ++i) {
    const std::uint32_t kind = read.u8(std::uint64_t{actor} + guest::kActorKind);
    MapTile tile;
    // The cursor is itself an actor and stands on its own tile, so it is passed over.
    if (actor != cursor && (kind == 5 || kind == 6) &&
        map_tile_at(read, read.s32(std::uint64_t{actor} + guest::kActorX),
                    read.s32(std::uint64_t{actor} + guest::kActorY), tile) &&
        tile.column == at.column && tile.row == at.row) {
      return actor;
    }
    actor = read.u32(std::uint64_t{actor} + guest::kActorNext);
  }
  return 0;
}

// Sets the cards in order of priority: an engagement decides both, otherwise the primary is the
// current unit and the secondary follows the cursor. A return leaves the cards not yet set as the
// caller made them, which is why the caller empties both first.
void choose_cards(const GuestSnapshot& guest, FallbackPortraits& portraits, UnitCardModel& primary,
                  UnitCardModel& secondary) {
  const GuestReader read(guest);
  if (!battlefield_panels_scene(read)) {
    return;
  }
  const std::uint32_t player = read.u8(guest::kPlayer);
  const std::uint32_t scene_data = read.u32(guest::kSceneDataAddress);
  if (player > 1 || !accept_pointer(scene_data, guest::kCommanderSceneDataHighest)) {
    return;
  }
  const std::uint64_t s = scene_data;
  const std::uint32_t first = read.u32(s + kEngagedFirst), second = read.u32(s + kEngagedSecond);
  if (accept_actor(first) && accept_actor(second)) {
    const std::uint32_t first_kind = read.u8(std::uint64_t{first} + guest::kActorKind);
    const std::uint32_t second_kind = read.u8(std::uint64_t{second} + guest::kActorKind);
    // An engagement needs one unit of each kind; any other pair falls through to the ordinary
    // choice.
    if ((first_kind == 6 && second_kind == 5) || (first_kind == 5 && second_kind == 6)) {
      primary = build_unit_card(guest, first_kind == 6 ? first : second, false, portraits);
      secondary = build_unit_card(guest, first_kind == 5 ? first : second, false, portraits);
      return;
    }
  }
  primary = build_unit_card(guest, read.u32(s + kCurrentUnitOffset + guest::kPlayerBlockStride * player),
                            true, portraits);
  const std::uint32_t cursor = cursor_actor(read, player);
  if (cursor == 0) {
    return;
  }
  const std::uint32_t selected = read.u32(std::uint64_t{cursor} + guest::kActorSelected);
  // Once a selected unit passes this test the choice is final, even if its card turns out invalid;
  // the tile is not tried instead.
  if (accept_actor(selected) && (read.u32(std::uint64_t{selected} + guest::kActorFlags) & 0x10) != 0) {
    secondary = build_unit_card(guest, selected, false, portraits);
    return;
  }
  if (const std::uint32_t unit = unit_on_cursor_tile(read, cursor); unit != 0) {
    secondary = build_unit_card(guest, unit, false, portraits);
    return;
  }
  secondary = build_terrain_card(guest, cursor);
}

} // namespace

UnitCardModel build_unit_card(const GuestSnapshot& guest, std::uint32_t actor, bool current_unit,
                              FallbackPortraits& portraits) {
  try {
    UnitCardModel card = read_unit_card(guest, actor, current_unit, portraits);
    // Partly filled fields are discarded here, so an invalid card is always a default one.
    return card.valid ? card : UnitCardModel{};
  } catch (const ViewUnsupported&) {
    return UnitCardModel{};
  }
}

void build_unit_cards(const GuestSnapshot& guest, FallbackPortraits& portraits, UnitCardModel& primary,
                      UnitCardModel& secondary) {
  primary = UnitCardModel{};
  secondary = UnitCardModel{};
  try {
    choose_cards(guest, portraits, primary, secondary);
  } catch (const ViewUnsupported&) {
    // The primary may already be filled when a read for the secondary fails, so both are emptied
    // again.
    primary = UnitCardModel{};
    secondary = UnitCardModel{};
  }
}

} // namespace velmora
