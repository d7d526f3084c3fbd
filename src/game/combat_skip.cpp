/*
 * Decides once per handled frame whether a fight is being skipped, and between those decisions
 * edits guest registers and memory to shorten that fight's animation waits. update() turns the
 * scene, the switches and the Space request into the skip state; at_fast_combat_site() acts on the
 * state it left, while the miss and slot sites feed the damage tracker whether or not the fight is
 * skipped. An epoch change drops the skip state but keeps the counters.
 */
#include "game/combat_skip.hpp"

#include "armv4t/cpu_state.hpp"
#include "game/guest_addresses.hpp"
#include "gba/bus_access.hpp"

namespace velmora {

namespace {

constexpr std::uint32_t kAnimationStep = 78;     // u8
constexpr std::uint32_t kAnimationWait = 88;     // u32: frames left of a hidden wait
constexpr std::uint32_t kAnimationRoutine = 188; // u32
constexpr std::uint32_t kCelCounter = 276;       // R4 points here at the cel site
constexpr std::uint32_t kLongestShortenedWait = 45;
constexpr std::uint32_t kVisibleLines = 160;

bool thumb() { return (armv4t::g_cpu.cpsr & armv4t::CPSR_T_BIT) != 0; }

bool thumb_system() {
  return thumb() && (armv4t::g_cpu.cpsr & armv4t::CPSR_MODE_MASK) == armv4t::kModeSystem;
}

bool in_combat(const GuestMemory& live) { return read_guest(live, guest::kScene, 4) == guest::kSceneCombat; }

std::uint16_t io16(const std::uint8_t* io, std::uint32_t offset) {
  return static_cast<std::uint16_t>(io[offset] | (io[offset + 1] << 8));
}

} // namespace

bool screen_visible(const std::uint8_t* io_page) {
  const bool forced_blank = (io16(io_page, 0x00) & 0x80) != 0;
  // A BLDCNT of 0x00C0 shifts to 3 and counts as darkening once BLDY is above 0; 0x0080 gives 2, a
  // brightening, and stays visible.
  const bool darkening = ((io16(io_page, 0x50) >> 6) & 3) == 3 && (io16(io_page, 0x54) & 0x1F) != 0;
  return !forced_blank && !darkening;
}

CombatFrame CombatSkip::update(const GuestMemory& live, const CombatFrameInputs& in) {
  used_ = true;
  if (started_ && in.epoch != epoch_) {
    space_requested_ = skipping_ = fast_active_ = in_fight_ = false;
    hidden_until_vblank_ = 0;
  }
  started_ = true;
  epoch_ = in.epoch;

  const bool fight = in_combat(live);
  if (fight && !in_fight_) {
    space_requested_ = false; // each fight is asked anew
  }
  in_fight_ = fight;
  const bool skipped = fight && (switches_.skip_combat || space_requested_);
  // Counts the change into skipping, so a fight whose skipping is switched off and on again counts
  // twice.
  if (skipped && !skipping_) {
    ++scenes_;
  }
  if (skipping_ && !skipped) {
    // Held until the first picture drawn wholly after the fight is done:
    // the one that ends at the second VBlank from here when the picture
    // now being drawn began in the fight, else at the next.
    hidden_until_vblank_ = in.vblank_starts + (in.line < kVisibleLines ? 2 : 1);
  }
  skipping_ = skipped;
  fast_active_ = skipped && switches_.fast_combat;

  tracker_.update(live, {in.frame, in.epoch, switches_.skip_combat, space_requested_,
                         switches_.damage_numbers, in.screen_visible});

  CombatFrame out;
  out.skipped = skipped || in.vblank_starts < hidden_until_vblank_;
  out.fight = fight;
  out.skippable = fight && !skipped && switches_.skip_button;
  if (out.skipped) {
    ++frames_;
  }
  return out;
}

void CombatSkip::at_fast_combat_site(const GuestMemory& live, std::uint32_t pc) {
  // The scene is read again because fast_active_ dates from the last update() and the guest may
  // have run since.
  if (!fast_active_ || !thumb_system() || !in_combat(live)) {
    return;
  }
  const std::uint32_t data = read_guest(live, guest::kSceneDataAddress, 4);
  std::uint32_t* r = armv4t::g_cpu.R;
  const std::uint32_t actor = r[5];
  // R5 counts as the actor only if it is one of the three pointers at the start of the scene data
  // and has the expected routine; otherwise nothing is touched.
  if (!accept_pointer(data, guest::kActorHighest) || !accept_pointer(actor, guest::kActorHighest) ||
      (actor != read_guest(live, data, 4) && actor != read_guest(live, data + 4, 4) &&
       actor != read_guest(live, data + 8, 4)) ||
      read_guest(live, actor + kAnimationRoutine, 4) != kCombatAnimationRoutine) {
    return;
  }
  if (pc == kGuestCombatCel) {
    // The subtraction is unsigned, so this accepts 2 to 255: 0 and 1 wrap to huge values and are
    // left as they are.
    if (r[0] - 2 <= 253 && r[4] == actor + kCelCounter) {
      r[0] = 1; // one animation step instead of a long pause
      ++cels_;
    }
    return;
  }
  const std::uint32_t step = read_guest(live, actor + kAnimationStep, 1);
  const bool waits = pc == kGuestCombatPause23 ? step == 23 : (step == 24 || step == 25);
  const std::uint32_t wait = read_guest(live, actor + kAnimationWait, 4);
  // A wait of 0 is already over and is not counted; one above 45 is left alone on this call.
  if (waits && wait >= 1 && wait <= kLongestShortenedWait) {
    gba::bus_write_u32(actor + kAnimationWait, 0); // the wait ends now
    ++pauses_;
  }
}

void CombatSkip::at_miss_site(const GuestMemory& live) {
  if (thumb() && (armv4t::g_cpu.R[1] & 0xFFFF) == 0 && in_combat(live)) {
    tracker_.note_miss(live, armv4t::g_cpu.R[0]);
  }
}

void CombatSkip::at_slot_site(const GuestMemory& live, std::uint32_t pc) {
  if (!thumb() || !in_combat(live)) {
    return;
  }
  if (pc == kGuestCombatantEnter) {
    tracker_.enter_slot(live, armv4t::g_cpu.R[0]);
  } else {
    tracker_.leave_slot(armv4t::g_cpu.R[0]);
  }
}

void CombatSkip::print_exit_lines(std::FILE* out) const {
  std::fprintf(out, "tessaly_combat_skip scenes=%llu frames=%llu\n", static_cast<unsigned long long>(scenes_),
               static_cast<unsigned long long>(frames_));
  std::fprintf(out, "tessaly_fast_combat pauses=%llu cels=%llu\n", static_cast<unsigned long long>(pauses_),
               static_cast<unsigned long long>(cels_));
}

} // namespace velmora
