#include "runtime/exceptions.hpp"

#include <algorithm>
#include <cstdio>

#include "armv4t/cpu_state.hpp"
#include "gba/bus_access.hpp"
#include "gba/runtime_waits.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/clock.hpp"
#include "runtime/fatal_exit.hpp"
#include "runtime/interpret.hpp"
#include "runtime/runtime_trace.hpp"

namespace velmora {

using namespace armv4t;

namespace {

HleSwiHandler g_hle_swi_handler = nullptr;
ExceptionSwitches g_switches;

// Switches to an exception mode the way the hardware does: ARM state,
// interrupts masked, the old CPSR in the new mode's SPSR.
void enter_exception_mode(std::uint32_t mode) {
  const std::uint32_t old_cpsr = g_cpu.cpsr;
  const std::uint32_t new_cpsr = (old_cpsr & ~(CPSR_T_BIT | CPSR_MODE_MASK)) | mode | CPSR_I_BIT;
  g_cpu.cpsr = new_cpsr;
  switch_register_bank(g_cpu, old_cpsr & CPSR_MODE_MASK, mode);
  g_cpu.spsr[bank_index(mode)] = old_cpsr;
}

} // namespace

LogRing<IrqLogEntry>& irq_log() {
  static LogRing<IrqLogEntry> log;
  return log;
}

LogRing<SwiLogEntry>& swi_log() {
  static LogRing<SwiLogEntry> log;
  return log;
}

void configure_exceptions(const ExceptionSwitches& switches) { g_switches = switches; }

void set_hle_swi_handler(HleSwiHandler handler) { g_hle_swi_handler = handler; }

void runtime_irq(std::uint32_t return_pc, bool from_halt) {
  IrqCounters& counters = g_irq_counters;
  if (counters.depth >= kMaxIrqDepth) {
    return; // stays pending until an outer handler returns
  }
  ++counters.entries;
  const std::uint32_t depth = ++counters.depth;
  if (depth > counters.max_depth) {
    counters.max_depth = depth;
  }
  const std::uint32_t limit = g_switches.abort_on_irq_depth;
  if (limit >= 1 && depth >= limit) {
    std::fprintf(stderr, "runtime_irq: nesting depth %u reached (entries=%llu) ret=0x%08X cpsr=0x%08X\n",
                 depth, static_cast<unsigned long long>(counters.entries), return_pc, g_cpu.cpsr);
    runtime_fatal_exit();
  }

  std::uint32_t saved[5] = {g_cpu.R[0], g_cpu.R[1], g_cpu.R[2], g_cpu.R[3], g_cpu.R[12]};
  const std::uint32_t source = gba::bus_read_u16(0x04000200) & gba::bus_read_u16(0x04000202);
  irq_log().append(
      {g_runtime_clock.cycles_elapsed, static_cast<std::uint16_t>(source), return_pc, g_cpu.cpsr, from_halt});
  if (runtime_trace_enabled()) {
    runtime_trace_event(RUNTIME_TRACE_IRQ, return_pc, 0x18, source, from_halt ? 1u : 0u);
  }

  enter_exception_mode(kModeIrq);
  g_cpu.R[14] = return_pc + 4;
  g_cpu.R[15] = 0x18; // the BIOS interrupt vector
  // Entering takes a cycle, then the pipeline refills from the vector.
  constexpr std::uint32_t kIrqEntryCycles = 4;
  g_runtime_clock.cycles_elapsed += kIrqEntryCycles;
  const std::uint32_t previous_marker = counters.return_marker;
  counters.return_marker = 0;
  // Native returns recorded before the interrupt are not the handler's.
  const std::uint32_t previous_floor = g_call_stack.floor;
  g_call_stack.floor = g_call_stack.depth;

  // Run the handler; it ends with an exception return from IRQ mode.
  // Handlers nested inside it share its allowance, so a storm of handlers
  // that never return cannot multiply it by the nesting depth.
  static std::uint64_t steps_left = 0;
  if (depth == 1) {
    steps_left = kIrqHandlerStepLimit;
  }
  constexpr std::uint64_t kChunk = 4096; // nested handlers draw on the allowance meanwhile
  while (counters.return_marker != depth) {
    if (steps_left == 0) {
      std::fprintf(stderr,
                   "runtime_irq: handler at depth %u did not iret after %u dispatches (R15=0x%08X, "
                   "cpsr=0x%08X) \xE2\x80\x94 abandoning\n",
                   depth, kIrqHandlerStepLimit, g_cpu.R[15], g_cpu.cpsr);
      break;
    }
    const std::uint64_t done = interpret_some(std::min(steps_left, kChunk));
    steps_left -= std::min(done, steps_left);
  }

  g_call_stack.floor = previous_floor;
  --counters.depth;
  g_cpu.R[0] = saved[0];
  g_cpu.R[1] = saved[1];
  g_cpu.R[2] = saved[2];
  g_cpu.R[3] = saved[3];
  g_cpu.R[12] = saved[4];
  counters.return_marker = previous_marker;
}

void runtime_swi(std::uint32_t comment) {
  ++g_runtime_clock.swi_entries;
  const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
  if (g_switches.swi_log) {
    const std::uint32_t handler_word = gba::bus_read_u32(0x03007FF8);
    swi_log().append({g_runtime_clock.cycles_elapsed, comment, g_cpu.R[15], g_cpu.R[0], g_cpu.R[1],
                      g_cpu.R[2], g_cpu.R[14], handler_word});
  }
  const std::uint32_t region = ((g_cpu.R[15] - (thumb ? 2 : 4)) >> 24) & 15;
  const std::uint32_t wait = thumb ? gba::g_runtime_waits.s16[region] : gba::g_runtime_waits.s32[region];
  const std::uint32_t number = thumb ? (comment & 0xFF) : ((comment >> 16) & 0xFF);
  if (runtime_trace_enabled()) {
    runtime_trace_event(RUNTIME_TRACE_SWI, g_cpu.R[15] - (thumb ? 2 : 4), 0x08, number, comment);
  }
  if (g_hle_swi_handler != nullptr && g_hle_swi_handler(number)) {
    // Besides the service's own work, the call costs what the BIOS's
    // dispatch costs: entering and leaving it (45 cycles in the BIOS), and
    // the return's refill of the caller's pipeline (its non-sequential and
    // sequential fetch, and the first access of its region).
    constexpr std::uint32_t kBiosDispatchCycles = 45;
    const std::uint32_t refill =
        (thumb ? gba::g_runtime_waits.n16[region] : gba::g_runtime_waits.n32[region]) + wait +
        gba::g_runtime_waits.n16[region];
    runtime_tick(wait + 1 + kBiosDispatchCycles + refill);
    return;
  }
  enter_exception_mode(kModeSupervisor);
  g_cpu.R[14] = g_cpu.R[15];
  g_cpu.R[15] = 0x08; // the BIOS software-interrupt vector
  runtime_tick(wait + 3);
}

} // namespace velmora
