#pragma once
// The runtime's switches from the environment: the yield rules, idle-loop
// elision, and the diagnostics (traces and their abort switches, the
// cycle probe, interrupt logs, the hang watchdog, the sampling profiler).

#include <cstdint>
#include <optional>

#include "runtime/cycle_probe.hpp"
#include "runtime/exceptions.hpp"
#include "runtime/hang_watchdog.hpp"
#include "runtime/idle_elision.hpp"
#include "runtime/runtime_trace.hpp"
#include "runtime/yield.hpp"

namespace velmora {

struct RuntimeEnvironment {
  YieldSwitches yield;              // VELMORA_YIELD_ON_VBLANK, VELMORA_PRESENT_IN_PLACE_CALL_DEPTH
  IdleElisionSwitches idle;         // VELMORA_IDLE_ELISION, VELMORA_VCOUNT_SPIN_ELISION
  ExceptionSwitches exceptions;     // VELMORA_ABORT_ON_IRQ_DEPTH, VELMORA_SWI_LOG
  HangWatchdogConfig hang_watchdog; // VELMORA_HANG_WATCHDOG, VELMORA_HANG_SECONDS
  CycleProbeConfig cycle_probe;     // VELMORA_CYC_LO with VELMORA_CYC_HI
  // VELMORA_RUNTIME_TRACE, VELMORA_TRACE_ON_DISPATCH_MISS, the
  // VELMORA_ABORT_ON_* switches, VELMORA_TRACE_DUMP_DEPTH,
  // VELMORA_INSN_TRACE and VELMORA_DMA_WATCH_ADDR.
  TraceStartup trace;
  // VELMORA_SAMPLE: the profiler runs, reporting live every so many seconds
  // (VELMORA_SAMPLE_LIVE_SECONDS; 0: only at exit).
  std::optional<std::uint32_t> sampling_live_seconds;
};

RuntimeEnvironment read_runtime_environment();

// Hands each switch to its part of the runtime (all but the sampling
// profiler, which starts once the machine is attached).
void configure_runtime(const RuntimeEnvironment& env);

} // namespace velmora
