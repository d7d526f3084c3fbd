/*
 * Records units' HP over a fight and, back on the battlefield, turns the losses and misses into
 * numbers placed relative to the camera. update() drives it once per guest frame through three
 * stages: in combat, waiting for a steady picture, showing. The slot and miss calls add records
 * between updates; end_combat() converts them to pending numbers if the fight was skipped,
 * wait_on_battlefield() holds them back, and show() fills the display list and ages them. Leaving
 * for an unrelated scene, or switching the numbers off, discards what is pending.
 */
#include "game/damage_tracker.hpp"

#include <algorithm>

#include "game/guest_addresses.hpp"

namespace velmora {

namespace {

constexpr std::uint32_t kActorHp = 135;   // signed byte; below 0 reads as 0
constexpr std::uint32_t kFightFirst = 24; // scene data in combat: the two fighting units
constexpr std::uint32_t kFightSecond = 28;
constexpr std::uint32_t kUnitFlag = 0x10; // word +12: the unit stands on the field
constexpr std::size_t kMaxListedActors = 512;
constexpr std::int32_t kCameraLimit = 8192;

std::int32_t hp_of(const GuestMemory& live, std::uint32_t actor) {
  const auto hp = static_cast<std::int8_t>(read_guest(live, actor + kActorHp, 1));
  return std::max<std::int32_t>(hp, 0);
}

// enter_slot() indexes slots_ with kind - 5, so a further kind here needs a further slot there.
bool is_unit_kind(std::uint32_t kind) { return kind == 5 || kind == 6; }

bool same_actor(const CombatantRecord& a, const CombatantRecord& b) {
  return a.actor == b.actor && a.kind == b.kind && a.character == b.character;
}

// The arithmetic shift rounds down: 0x00508000 gives 80, 0xFFFF8000 gives -1.
std::int32_t world_pixels(const GuestMemory& live, std::uint32_t address) {
  return static_cast<std::int32_t>(read_guest(live, address, 4)) >> 16; // 16.16
}

struct Unit {
  std::uint32_t actor;
  std::int32_t x, y;
};

// The units standing on the field, walked from the actor list's head.
std::vector<Unit> field_units(const GuestMemory& live) {
  std::vector<Unit> units;
  std::uint32_t actor = read_guest(live, guest::kActorListHead, 4);
  // The limit counts every actor visited, not just units, so a list that loops back on itself
  // still ends.
  for (std::size_t n = 0; n < kMaxListedActors && accept_pointer(actor, guest::kActorHighest); ++n) {
    if (is_unit_kind(read_guest(live, actor + guest::kActorKind, 1)) &&
        (read_guest(live, actor + guest::kActorFlags, 4) & kUnitFlag) != 0) {
      units.push_back(
          {actor, world_pixels(live, actor + guest::kActorX), world_pixels(live, actor + guest::kActorY)});
    }
    actor = read_guest(live, actor + guest::kActorNext, 4);
  }
  return units;
}

} // namespace

// Leaves `out` untouched on failure. HP before and after start equal, so a record shows no loss
// until it is refreshed.
bool read_combatant(const GuestMemory& live, std::uint32_t address, CombatantRecord& out) {
  if (!accept_pointer(address, guest::kActorHighest)) {
    return false;
  }
  const std::uint32_t kind = read_guest(live, address + guest::kActorKind, 1);
  if (!is_unit_kind(kind)) {
    return false;
  }
  out.actor = address;
  out.kind = kind;
  out.character = read_guest(live, address + guest::kActorCharacter, 2);
  out.hp_before = out.hp_after = hp_of(live, address);
  out.x = world_pixels(live, address + guest::kActorX);
  out.y = world_pixels(live, address + guest::kActorY);
  return true;
}

void DamageTracker::reset() {
  started_ = false;
  in_combat_ = fight_skipped_ = false;
  combatants_.clear();
  misses_.clear();
  slots_ = {};
  waiting_ = showing_ = false;
  wait_frames_ = visible_frames_ = 0;
  pending_.clear();
  display_.clear();
}

void DamageTracker::add_combatant(const CombatantRecord& record) {
  // A repeat is ignored so that re-entering a slot cannot replace hp_before; past kMaxCombatants
  // new units are dropped.
  const bool known = std::any_of(combatants_.begin(), combatants_.end(),
                                 [&](const CombatantRecord& c) { return same_actor(c, record); });
  if (!known && combatants_.size() < kMaxCombatants) {
    combatants_.push_back(record);
  }
}

void DamageTracker::note_miss(const GuestMemory& live, std::uint32_t record) {
  CombatantRecord miss;
  if (!read_combatant(live, record, miss) || misses_.size() >= kMaxMisses) {
    return;
  }
  if (std::none_of(misses_.begin(), misses_.end(),
                   [&](const CombatantRecord& m) { return same_actor(m, miss); })) {
    misses_.push_back(miss);
  }
}

void DamageTracker::enter_slot(const GuestMemory& live, std::uint32_t actor) {
  CombatantRecord record;
  if (!read_combatant(live, actor, record)) {
    return;
  }
  slots_[record.kind - 5] = record;
  add_combatant(record); // HP before is what the unit had when it first took a slot
}

void DamageTracker::leave_slot(std::uint32_t actor) {
  // Clears only the slot: the record in combatants_ stays, since the loss is worked out when the
  // fight ends.
  for (CombatantRecord& slot : slots_) {
    if (slot.actor == actor) {
      slot = {};
    }
  }
}

void DamageTracker::refresh_combatants(const GuestMemory& live) {
  for (CombatantRecord& c : combatants_) {
    CombatantRecord now;
    // If the unit can no longer be read or has changed identity, its last HP and position stand.
    if (read_combatant(live, c.actor, now) && same_actor(now, c)) {
      c.hp_after = now.hp_after;
      c.x = now.x;
      c.y = now.y;
    }
  }
}

void DamageTracker::end_combat(const GuestMemory& live, const DamageFrame& in) {
  // One last reading, before the lists are cleared, catches HP written after the last update in
  // combat.
  refresh_combatants(live);
  if (fight_skipped_ && in.damage_numbers) {
    for (const CombatantRecord& c : combatants_) {
      // From 30 to 12 HP gives 18; unchanged or raised HP gives no number.
      if (c.hp_after < c.hp_before) {
        pending_.push_back({c.actor, c.kind, c.character, c.x, c.y, c.hp_before - c.hp_after, false, 0});
      }
    }
    for (const CombatantRecord& m : misses_) {
      pending_.push_back({m.actor, m.kind, m.character, m.x, m.y, 0, true, 0});
    }
  }
  in_combat_ = fight_skipped_ = false;
  combatants_.clear();
  misses_.clear();
  slots_ = {};
  waiting_ = true;
  showing_ = false;
  wait_frames_ = visible_frames_ = 0;
}

void DamageTracker::wait_on_battlefield(const GuestMemory& live, const DamageFrame& in) {
  ++wait_frames_;
  // One hidden frame restarts the count, so kVisibleRun frames must be visible in a row.
  visible_frames_ = in.screen_visible ? visible_frames_ + 1 : 0;
  // The cheap tests first: the unit list is walked only once the rest hold.
  if (visible_frames_ >= kVisibleRun && read_guest(live, guest::kNextScene, 4) == guest::kSceneBattlefield &&
      !field_units(live).empty()) {
    waiting_ = false;
    showing_ = !pending_.empty();
  } else if (wait_frames_ >= kWaitLimit) {
    waiting_ = false;
    pending_.clear();
  }
}

void DamageTracker::show(const GuestMemory& live) {
  const std::vector<Unit> units = field_units(live);
  for (PendingNumber& p : pending_) {
    const auto unit =
        std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.actor == p.actor; });
    if (unit != units.end()) {
      p.x = unit->x;
      p.y = unit->y;
    }
  }
  const std::uint32_t player = read_guest(live, guest::kPlayer, 1);
  const auto camera_x = static_cast<std::int32_t>(read_guest(live, guest::kCameraX + 8 * player, 4));
  const auto camera_y = static_cast<std::int32_t>(read_guest(live, guest::kCameraY + 8 * player, 4));
  const auto sane = [](std::int32_t v) { return v >= -kCameraLimit && v <= kCameraLimit; };
  if (player <= 1 && sane(camera_x) && sane(camera_y)) {
    for (const PendingNumber& p : pending_) {
      if (p.age >= kShowFrames) {
        continue;
      }
      // A unit with both a miss and a loss gets the miss raised, so the two do not share a spot.
      const bool lifted =
          p.miss && std::any_of(pending_.begin(), pending_.end(),
                                [&](const PendingNumber& o) { return !o.miss && o.actor == p.actor; });
      display_.push_back({p.x - camera_x, p.y - camera_y - kAboveUnit - (lifted ? kMissLift : 0), p.value,
                          p.age, p.miss, camera_x, camera_y});
    }
  }
  // Ages advance even when the player or camera values were refused, so numbers expire all the
  // same. An entry starting at age 0 lasts kShowFrames calls.
  for (PendingNumber& p : pending_) {
    ++p.age;
  }
  std::erase_if(pending_, [](const PendingNumber& p) { return p.age >= kShowFrames; });
  showing_ = !pending_.empty();
}

void DamageTracker::update(const GuestMemory& live, const DamageFrame& in) {
  // A frame number that goes back, say from 500 to 200, discards everything just as a new epoch
  // does.
  if (started_ && (in.epoch != epoch_ || in.frame < last_frame_)) {
    reset();
  }
  // A repeated frame keeps display_ as it is and ages nothing.
  if (started_ && in.frame == last_frame_) {
    return;
  }
  started_ = true;
  epoch_ = in.epoch;
  last_frame_ = in.frame;
  display_.clear();

  const std::uint32_t scene = read_guest(live, guest::kScene, 4);
  if (scene == guest::kSceneCombat) {
    if (!in_combat_) {
      in_combat_ = true;
      // enter_slot() may have filled the list already, with HP from the moment of entry; only an
      // empty list is filled from the scene data.
      if (combatants_.empty()) {
        const std::uint32_t data = read_guest(live, guest::kSceneDataAddress, 4);
        if (accept_pointer(data, guest::kActorHighest)) {
          for (const std::uint32_t offset : {kFightFirst, kFightSecond}) {
            CombatantRecord record;
            if (read_combatant(live, read_guest(live, data + offset, 4), record)) {
              add_combatant(record);
            }
          }
        }
      }
    }
    // Latched: one frame with the switch or the request on marks the whole fight as skipped.
    fight_skipped_ = fight_skipped_ || in.skip_combat || in.space_requested;
    refresh_combatants(live);
  } else if (in_combat_) {
    end_combat(live, in);
  }

  if (!in.damage_numbers) {
    pending_.clear();
  }
  // The menu keeps the numbers pending, but waiting and showing advance only on the battlefield.
  if (scene != guest::kSceneBattlefield && scene != guest::kSceneMenu && scene != guest::kSceneCombat) {
    pending_.clear();
    waiting_ = showing_ = false;
  }
  if (scene == guest::kSceneBattlefield) {
    if (waiting_) {
      wait_on_battlefield(live, in);
    }
    // Not an else: the frame that ends the wait also shows the first numbers.
    if (showing_) {
      show(live);
    }
  }
  if (pending_.empty()) {
    showing_ = false;
  }
}

} // namespace velmora
