/*
 * Decides, between guest instructions, whether execution goes on or returns to the host. A VBlank
 * hand-off is pending while the clock's vblank_starts differs from last_yield_vblank, and carrying
 * it out copies the first into the second. The hand-off either pauses or, with a present callback,
 * shows the frame in place and continues. The quiet test mirrors these conditions without changing
 * any state, so the two must be changed together.
 */
#include "runtime/yield.hpp"

#include <cstdio>
#include <cstdlib>

#include "armv4t/cpu_state.hpp"
#include "gba/gba_bus.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/clock.hpp"
#include "runtime/hang_watchdog.hpp"

namespace velmora {

namespace {

YieldSwitches g_switches;

bool yield_on_vblank() { return g_switches.vblank_hand_off; }

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
bool is_power_of_two(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The VBlank hand-off: true when execution must pause for the host.
bool vblank_hand_off(std::uint32_t pc) {
  RuntimeClock& c = g_runtime_clock;
  const std::uint32_t mode = armv4t::g_cpu.cpsr & armv4t::CPSR_MODE_MASK;
  // Inside an interrupt or a privileged mode the counters stay unequal, so the hand-off is
  // postponed to a later check, not lost.
  if (armv4t::g_irq_counters.depth != 0 || c.vblank_starts == c.last_yield_vblank ||
      (mode != armv4t::kModeUser && mode != armv4t::kModeSystem)) {
    return false;
  }
  // Several VBlanks that started meanwhile collapse into this one hand-off.
  c.last_yield_vblank = c.vblank_starts;
  if (!g_runtime_callbacks.vblank_present) {
    return true;
  }
  // A true result from the callback asks for a stop, and the flag keeps later checks pausing too.
  if (g_runtime_callbacks.vblank_present()) {
    c.stop_requested = true;
    return true;
  }
  // Presented in place: keep going unless native calls nested too deeply.
  const std::uint32_t limit = present_in_place_depth_limit();
  // With a limit of 512, depth 511 continues and 512 unwinds.
  if (g_call_stack.depth < limit) {
    return false;
  }
  static std::uint64_t unwinds = 0;
  ++unwinds;
  // Logs unwinds 1, 2, 4, 8 and so on, so a frequent case cannot flood stderr.
  if (is_power_of_two(unwinds)) {
    std::fprintf(stderr,
                 "runtime: present-in-place call-depth unwind depth=%u limit=%u count=%llu pc=0x%08X\n",
                 g_call_stack.depth, limit, static_cast<unsigned long long>(unwinds), pc);
  }
  return true;
}

} // namespace

std::uint32_t parse_present_in_place_depth_limit(const char* value) {
  // Text without leading digits parses as 0 and so takes the default.
  const long n = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
  return n >= 1 && n <= 1023 ? static_cast<std::uint32_t>(n) : 512u;
}

void configure_yield(const YieldSwitches& switches) { g_switches = switches; }

std::uint32_t present_in_place_depth_limit() { return g_switches.present_in_place_call_depth; }

bool runtime_vblank_hand_off_pending() {
  return yield_on_vblank() && g_runtime_clock.vblank_starts != g_runtime_clock.last_yield_vblank;
}

bool runtime_yield_quiet() {
  const RuntimeClock& c = g_runtime_clock;
  const gba::GbaBus* bus = gba::g_active_bus;
  if (c.stop_requested || c.break_pc != 0 || hang_watchdog_enabled() || (bus != nullptr && bus->io.halt)) {
    return false;
  }
  if (c.vblank_starts == c.last_yield_vblank || !yield_on_vblank() || armv4t::g_irq_counters.depth != 0) {
    return true;
  }
  const std::uint32_t mode = armv4t::g_cpu.cpsr & armv4t::CPSR_MODE_MASK;
  return mode != armv4t::kModeUser && mode != armv4t::kModeSystem;
}

bool runtime_should_yield() {
  gba::GbaBus* bus = gba::g_active_bus;
  const std::uint32_t pc = armv4t::g_cpu.R[15];
  const RuntimeClock& clock = g_runtime_clock;
  // Nearly every instruction: nothing to latch, hand off or stop for.
  if (pc >= 0x4000 && !clock.stop_requested && clock.vblank_starts == clock.last_yield_vblank &&
      clock.break_pc == 0 && !hang_watchdog_enabled() && (bus == nullptr || !bus->io.halt)) {
    return false;
  }
  if (bus != nullptr && pc < 0x4000) {
    // Done ahead of the returns below, so the latch is refreshed even when this call pauses.
    bus->bios_latch = bus->open_bus_at(pc, (armv4t::g_cpu.cpsr & armv4t::CPSR_T_BIT) != 0);
  }
  const RuntimeClock& c = clock;
  // Tested before the hand-off, so a requested stop does not present another frame.
  if (c.stop_requested) {
    return true;
  }
  if (yield_on_vblank() && vblank_hand_off(pc)) {
    return true;
  }
  hang_watchdog_check();
  return (bus != nullptr && bus->io.halt) || (c.break_pc != 0 && c.break_pc == pc);
}

} // namespace velmora
