#pragma once
// What a fight cost each unit, read from guest memory: the combatants with
// their HP before and after, the confirmed misses, and afterwards the
// numbers that float over the units on the battlefield once the fight was
// skipped. Idle -> in combat -> waiting for the battlefield -> showing
// (each number ages out after 90 frames) -> idle; a new epoch or a frame
// number going backwards returns to idle.

#include <array>
#include <cstdint>
#include <vector>

#include "game/guest_memory.hpp"

namespace velmora {

// A unit of a fight as the game keeps it.
struct CombatantRecord {
  std::uint32_t actor = 0;
  std::uint32_t kind = 0;      // 5 or 6
  std::uint32_t character = 0; // u16 at +10
  std::int32_t hp_before = 0, hp_after = 0;
  std::int32_t x = 0, y = 0; // world pixels
  bool operator==(const CombatantRecord&) const = default;
};

// A number waiting to be shown, or showing.
struct PendingNumber {
  std::uint32_t actor = 0, kind = 0, character = 0;
  std::int32_t x = 0, y = 0; // world pixels
  std::int32_t value = 0;    // HP lost; 0 for a miss
  bool miss = false;
  std::int32_t age = 0; // frames shown
};

// One number to draw this frame, in guest screen pixels.
struct DamageDisplay {
  std::int32_t screen_x = 0, screen_y = 0;
  std::int32_t value = 0, age = 0;
  bool miss = false;
  std::int32_t camera_x = 0, camera_y = 0;
  bool operator==(const DamageDisplay&) const = default;
};

struct DamageFrame {
  std::uint64_t frame = 0; // the guest frame number
  std::uint64_t epoch = 0;
  bool skip_combat = false;
  bool space_requested = false; // the player asked to skip this fight
  bool damage_numbers = true;
  bool screen_visible = false; // no forced blank, no fade to black
};

// The combatant record of the actor at `address`, when it is an actor of
// kind 5 or 6 that fits in EWRAM.
bool read_combatant(const GuestMemory& live, std::uint32_t address, CombatantRecord& out);

class DamageTracker {
public:
  static constexpr std::size_t kMaxMisses = 128;
  static constexpr std::size_t kMaxCombatants = 8;
  static constexpr std::int32_t kWaitLimit = 120; // frames on the battlefield before numbers are dropped
  static constexpr std::int32_t kShowFrames = 90; // how long a number shows
  static constexpr std::int32_t kVisibleRun = 2;  // frames the screen must have been visible
  static constexpr std::int32_t kMissLift = 12;   // a miss beside an HP number sits higher
  static constexpr std::int32_t kAboveUnit = 32;  // numbers float this far above a unit

  DamageTracker() {
    combatants_.reserve(kMaxCombatants); // the guest's hooks add without allocating
    misses_.reserve(kMaxMisses);
  }

  // Once per guest frame; a repeated frame number changes nothing.
  void update(const GuestMemory& live, const DamageFrame& in);
  void reset();

  // The guest's own moments in a fight (scene 8, Thumb): a miss of the
  // record at `record`, a combatant taking or leaving its slot.
  void note_miss(const GuestMemory& live, std::uint32_t record);
  void enter_slot(const GuestMemory& live, std::uint32_t actor);
  void leave_slot(std::uint32_t actor);

  bool in_combat() const { return in_combat_; }
  bool waiting() const { return waiting_; }
  bool showing() const { return showing_; }
  const std::vector<CombatantRecord>& combatants() const { return combatants_; }
  const std::vector<CombatantRecord>& misses() const { return misses_; }
  const std::array<CombatantRecord, 2>& slots() const { return slots_; }
  const std::vector<PendingNumber>& pending() const { return pending_; }
  // This frame's numbers (empty outside showing).
  const std::vector<DamageDisplay>& display() const { return display_; }

private:
  void add_combatant(const CombatantRecord& record);
  void refresh_combatants(const GuestMemory& live);
  void end_combat(const GuestMemory& live, const DamageFrame& in);
  void wait_on_battlefield(const GuestMemory& live, const DamageFrame& in);
  void show(const GuestMemory& live);

  bool started_ = false;
  std::uint64_t epoch_ = 0, last_frame_ = 0;
  bool in_combat_ = false, fight_skipped_ = false;
  std::vector<CombatantRecord> combatants_, misses_;
  std::array<CombatantRecord, 2> slots_{}; // kinds 5 and 6; actor 0 when free
  bool waiting_ = false, showing_ = false;
  std::int32_t wait_frames_ = 0, visible_frames_ = 0;
  std::vector<PendingNumber> pending_;
  std::vector<DamageDisplay> display_;
};

} // namespace velmora
