#pragma once
// Fights resolved without being watched: which frames belong to a skipped
// fight (the host neither presents them nor plays their sound), the
// shortcuts of fast combat at the game's animation waits, and the damage
// numbers shown afterwards.

#include <cstdint>
#include <cstdio>

#include "game/damage_tracker.hpp"
#include "game/guest_memory.hpp"

namespace velmora {

// The guest code addresses of a fight (Thumb).
inline constexpr std::uint32_t kGuestCombatCel = 0x08002764;      // R0: animation steps to wait
inline constexpr std::uint32_t kGuestCombatPause23 = 0x08007A3C;  // wait of animation step 23
inline constexpr std::uint32_t kGuestCombatPause24 = 0x08007D6C;  // wait of steps 24 and 25
inline constexpr std::uint32_t kGuestCombatMiss = 0x08008CD8;     // R0: a record of the fight
inline constexpr std::uint32_t kGuestCombatantEnter = 0x08008238; // R0: a combatant takes its slot
inline constexpr std::uint32_t kGuestCombatantLeave = 0x08008360;
// The animation routine of a combatant's actor (+188) that fast combat
// steps into.
inline constexpr std::uint32_t kCombatAnimationRoutine = 0x08007995;

// The settings skip_combat, combat_skip_button, fast_combat_skip and
// damage_numbers.
struct CombatSwitches {
  bool skip_combat = false;
  bool skip_button = false;
  bool fast_combat = true;
  bool damage_numbers = true;
  bool operator==(const CombatSwitches&) const = default;
};

// What the host knows of the frame it handles.
struct CombatFrameInputs {
  std::uint64_t frame = 0; // the guest frame number
  std::uint64_t epoch = 0;
  std::uint32_t line = 0;          // the picture unit's line now
  std::uint64_t vblank_starts = 0; // VBlanks begun so far
  bool screen_visible = false;
};

struct CombatFrame {
  bool skipped = false;   // neither presented nor heard
  bool fight = false;     // a fight is on (Space belongs to skipping with the button on)
  bool skippable = false; // a fight is on that Space may skip: the prompt shows
};

// Whether the picture can be seen: no forced blank (DISPCNT bit 7) and no
// brightness decrease under way (BLDCNT effect 3 with BLDY above 0).
bool screen_visible(const std::uint8_t* io_page);

class CombatSkip {
public:
  void set_switches(const CombatSwitches& switches) { switches_ = switches; }
  const CombatSwitches& switches() const { return switches_; }

  // Space asked to skip the fight that is on.
  void request_skip() { space_requested_ = true; }

  // Once per handled host frame: whether the frame belongs to a skipped
  // fight, and the damage tracker's frame.
  CombatFrame update(const GuestMemory& live, const CombatFrameInputs& in);
  // Fast combat may step in now (a skipped fight with fast_combat_skip on).
  bool fast_active() const { return fast_active_; }

  // The guest's code sites (called between instructions with the CPU
  // about to run `pc`); each acts only when its conditions hold.
  void at_fast_combat_site(const GuestMemory& live, std::uint32_t pc);
  void at_miss_site(const GuestMemory& live);
  void at_slot_site(const GuestMemory& live, std::uint32_t pc);

  const DamageTracker& tracker() const { return tracker_; }
  bool used() const { return used_; }
  std::uint64_t skipped_scenes() const { return scenes_; }
  std::uint64_t skipped_frames() const { return frames_; }
  std::uint64_t pauses() const { return pauses_; }
  std::uint64_t cels() const { return cels_; }
  void print_exit_lines(std::FILE* out) const;

private:
  CombatSwitches switches_;
  DamageTracker tracker_;
  bool used_ = false; // a host loop asked
  bool started_ = false;
  std::uint64_t epoch_ = 0;
  bool space_requested_ = false;
  bool skipping_ = false, fast_active_ = false, in_fight_ = false;
  std::uint64_t hidden_until_vblank_ = 0; // presentation held until this many VBlanks began
  std::uint64_t scenes_ = 0, frames_ = 0, pauses_ = 0, cels_ = 0;
};

} // namespace velmora
