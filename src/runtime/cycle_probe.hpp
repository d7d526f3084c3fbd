#pragma once
// The cycle probe: while the master clock lies within [VELMORA_CYC_LO,
// VELMORA_CYC_HI], every charge of cycles is printed with its cause, for
// comparing the timing of two runs cycle by cycle.

#include <cstdint>

#include "runtime/runtime_trace.hpp"

namespace velmora {

struct CycleProbeConfig {
  bool enabled = false;
  std::uint64_t lo = 0, hi = 0;
};

// Off until set; the start-up sets it when both bounds are given.
const CycleProbeConfig& cycle_probe_config();
// Replaces the bounds (and turns the probe on or off).
void set_cycle_probe_config(const CycleProbeConfig& config);

// The causes of a charge.
enum class CycleCharge : std::uint8_t { Tick, IrqWake, DmaSteal, Resync };

// Prints the charge when it falls in the window. `before` is the clock
// before the charge; the clock already holds the cycles.
void cycle_probe_note(CycleCharge cause, std::uint32_t amount, std::uint64_t before);

// One flag test when the probe is off.
inline void cycle_probe(CycleCharge cause, std::uint32_t amount, std::uint64_t before) {
  if (g_trace.cycle_probe) {
    cycle_probe_note(cause, amount, before);
  }
}

} // namespace velmora
