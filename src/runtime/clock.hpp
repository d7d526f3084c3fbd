#pragma once
// The runtime's master clock. Every CPU cycle is charged here; the other
// hardware is brought up to date lazily, in batches.

#include <cstdint>

namespace velmora {

struct RuntimeClock {
  std::uint64_t cycles_elapsed = 0;
  std::uint64_t pending_cycles = 0;
  std::int64_t cycles_to_deadline = 0;
  bool in_hardware_step = false;
  std::uint64_t vblank_starts = 0;
  std::uint64_t last_yield_vblank = 0;
  bool stop_requested = false;
  std::uint32_t break_pc = 0;
  std::uint64_t steps = 0;
  std::uint64_t halt_steps = 0;
  std::uint32_t last_step_cycles = 0;
};

extern RuntimeClock g_runtime_clock;

// Starts the clock at zero and hooks the bus access functions to it.
void runtime_clock_reset();

// Charges cycles: advances the clock, brings the hardware up to date at the
// deadline, and takes a pending interrupt (waking the CPU from HALT).
void runtime_tick(std::uint32_t cycles);

// Applies all pending cycles to the hardware.
void runtime_apply_pending();

} // namespace velmora
