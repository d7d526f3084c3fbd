/*
 * Prints a line to stderr for each reported charge that touches the configured window of the
 * master clock. The inline cycle_probe tests only g_trace.cycle_probe, so setting the
 * configuration has to copy the enabled flag there as well.
 */
#include "runtime/cycle_probe.hpp"

#include <cstdio>

#include "armv4t/cpu_state.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime_trace.hpp"

namespace velmora {

namespace {

CycleProbeConfig g_config;

const char* cause_label(CycleCharge cause) {
  switch (cause) {
  case CycleCharge::Tick:
    return "tick";
  case CycleCharge::IrqWake:
    return "irq_wake";
  case CycleCharge::DmaSteal:
    return "dma_steal";
  case CycleCharge::Resync:
    return "resync";
  }
  return "tick";
}

} // namespace

const CycleProbeConfig& cycle_probe_config() { return g_config; }

void set_cycle_probe_config(const CycleProbeConfig& c) {
  g_config = c;
  g_trace.cycle_probe = c.enabled;
  trace_switches_changed();
}

void cycle_probe_note(CycleCharge cause, std::uint32_t amount, std::uint64_t before) {
  const CycleProbeConfig& c = g_config;
  const std::uint64_t after = g_runtime_clock.cycles_elapsed;
  // Both bounds are inclusive: with lo 100 and hi 200, charges from 95 to 100 and from 200 to 207
  // are printed, but one starting at 201 is not.
  if (!c.enabled || after < c.lo || before > c.hi) {
    return;
  }
  // "finterp" inside an interpreted instruction (a high-level BIOS service
  // runs within its SWI); every other charge, such as a halt's
  // fast-forward, is "gen".
  std::fprintf(stderr, "[cycprobe] %-12s [%s] +%u  clk=%llu->%llu  pc=%08x cpsr=%08x\n", cause_label(cause),
               g_trace.in_instruction ? "finterp" : "gen", amount, static_cast<unsigned long long>(before),
               static_cast<unsigned long long>(after), armv4t::g_cpu.R[15], armv4t::g_cpu.cpsr);
}

} // namespace velmora
