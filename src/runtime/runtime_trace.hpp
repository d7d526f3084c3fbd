#pragma once
// A ring of recent runtime events (flow changes, stores, high loads,
// interrupts) with switches that abort the program on a chosen event, for
// diagnosing a guest that misbehaves without a debugger at hand. Off, every
// trace point costs one flag test.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Event kinds; anything else prints as "unknown".
inline constexpr std::uint32_t RUNTIME_TRACE_DISPATCH = 1;
inline constexpr std::uint32_t RUNTIME_TRACE_EXCHANGE = 2;
inline constexpr std::uint32_t RUNTIME_TRACE_SWI = 3;
inline constexpr std::uint32_t RUNTIME_TRACE_MEM_WRITE = 4;
inline constexpr std::uint32_t RUNTIME_TRACE_BRANCH = 5;
inline constexpr std::uint32_t RUNTIME_TRACE_IRQ = 6;
inline constexpr std::uint32_t RUNTIME_TRACE_CALL = 7;
inline constexpr std::uint32_t RUNTIME_TRACE_MEM_READ = 8;

const char* runtime_trace_kind_name(std::uint32_t kind);

// What each kind records: mem_w and mem_r the address, value and width
// in bytes (aux); branch, call and exchange the target, the CPSR after the
// jump and 1 in aux for a Thumb instruction; swi the vector, the service
// number and the comment field; irq the vector, IE AND IF and whether the
// CPU was halted.
struct RuntimeTraceEvent {
  std::uint32_t seq = 0; // from 1
  std::uint64_t cycles = 0;
  std::uint32_t kind = 0, pc = 0, cpsr = 0, addr = 0, value = 0, aux = 0;
  std::uint32_t r0 = 0, r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0, r12 = 0, sp = 0, lr = 0;
};

inline constexpr std::size_t kRuntimeTraceCapacity = 4096;

// The event ring and its abort switches; an unset number is absent.
// VELMORA_RUNTIME_TRACE or any abort switch turns the ring on.
struct RuntimeTraceConfig {
  bool enabled = false;
  bool abort_on_bios_write = false;
  bool abort_on_mem_write = false;
  std::uint32_t mem_write_addr = 0;
  bool mem_write_value_given = false;
  std::uint32_t mem_write_value = 0;
  std::uint64_t mem_write_min_vblanks = 0;
  std::uint32_t mem_write_dump_depth = 160;
  bool abort_on_mem_read_high = false;
  bool abort_after_branches = false;
  std::uint64_t branch_limit = 0;
  bool abort_on_branch_pc = false;
  std::uint32_t branch_pc = 0;
};

// What the per-instruction path tests: any trace or probe that must see
// every instruction. False keeps the machine on its fast run loop.
struct TraceSwitches {
  bool runtime = false;         // the event ring
  bool instructions = false;    // the instruction ring
  bool cycle_probe = false;     // charges printed
  bool per_instruction = false; // any of the above
  bool in_instruction = false;  // an interpreted instruction is running
  std::uint32_t insn_pc = 0;    // ... at this address
};

extern TraceSwitches g_trace;

// Re-derives g_trace.per_instruction after a switch changed.
inline void trace_switches_changed() {
  g_trace.per_instruction = g_trace.runtime || g_trace.instructions || g_trace.cycle_probe;
}

// The trace switches a run starts with.
struct TraceStartup {
  RuntimeTraceConfig runtime;
  bool instructions = false;        // the instruction ring (VELMORA_INSN_TRACE)
  std::uint32_t dma_watch_addr = 0; // DMA into this address reported (VELMORA_DMA_WATCH_ADDR); 0: none
};

// Start-up: empties both rings and sets the switches and the DMA watch.
void trace_init(const TraceStartup& startup);
// Empties both rings and sets the switches; the DMA watch stays.
void trace_configure(const RuntimeTraceConfig& runtime, bool instructions);

inline bool runtime_trace_enabled() { return g_trace.runtime; }

// Records an event with the clock, CPSR and registers of this moment, then
// tests the abort switches.
void runtime_trace_event(std::uint32_t kind, std::uint32_t pc, std::uint32_t target, std::uint32_t value,
                         std::uint32_t aux);

// Around every interpreted instruction while g_trace.per_instruction:
// before it (marks it running, samples the registers), and once it ran,
// before its cycles are charged (records a change of flow; not for an SWI,
// whose entry records itself).
void trace_before_instruction(std::uint32_t pc);
void trace_after_instruction(std::uint32_t pc, bool thumb);

// The last `n` events, oldest first.
std::vector<RuntimeTraceEvent> trace_copy(std::size_t n);
std::uint64_t trace_count();

// Prints the last `n` events on standard error.
void trace_dump(std::uint32_t n);
void trace_dump_to(std::FILE* out, std::uint32_t n);

// The events held as CSV (the hang dump's file); the count written, or
// nothing when the file could not be written.
std::optional<std::size_t> trace_csv(const std::string& path);

} // namespace velmora
