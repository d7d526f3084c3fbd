#pragma once
// Whether guest execution must pause before the next instruction.

#include <cstdint>

namespace velmora {

// Evaluated before every instruction: a requested stop, the VBlank hand-off
// to the host (or the present-in-place depth limit), the hang watchdog, a
// halted CPU or the break address.
bool runtime_should_yield();

// True when runtime_should_yield would return false, and do nothing else,
// before any instruction outside the BIOS until the next hardware event:
// no stop, break address, watchdog, HALT or pending VBlank hand-off.
bool runtime_yield_quiet();

// Whether a VBlank started since execution last paused for the host: the
// hand-off is still to come. A restored machine starts without one.
bool runtime_vblank_hand_off_pending();

// The yield rules' switches, set at start-up; the defaults are those of a
// run that asks for nothing.
struct YieldSwitches {
  // Control goes to the host at each VBlank (VELMORA_YIELD_ON_VBLANK).
  bool vblank_hand_off = true;
  // How deep native calls may nest while presenting in place before the
  // hand-off unwinds them (VELMORA_PRESENT_IN_PLACE_CALL_DEPTH).
  std::uint32_t present_in_place_call_depth = 512;
};
void configure_yield(const YieldSwitches& switches);

std::uint32_t present_in_place_depth_limit();
// The depth limit a text names: 512 when absent or outside 1-1023.
std::uint32_t parse_present_in_place_depth_limit(const char* value);

} // namespace velmora
