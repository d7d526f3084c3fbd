/*
 * Keeps a ring of recent guest events and can end the process when a configured condition is met.
 * trace_before_instruction marks the running instruction, the bus hooks record its stores and high
 * loads under that pc, and trace_after_instruction records a change of flow. They all go through
 * runtime_trace_event, which adds the clock and registers, stores the event and then tests the
 * abort conditions. The dump and the CSV both read the ring through trace_copy, oldest first.
 */
#include "runtime/runtime_trace.hpp"

#include <algorithm>
#include <array>

#include "armv4t/cpu_state.hpp"
#include "armv4t/symbols.hpp"
#include "gba/bus_access.hpp"
#include "gba/gba_bus.hpp"
#include "runtime/clock.hpp"
#include "runtime/cycle_probe.hpp"
#include "runtime/dma_watch.hpp"
#include "runtime/fatal_exit.hpp"
#include "runtime/insn_trace.hpp"
#include "support/c_file.hpp"

namespace velmora {

TraceSwitches g_trace;

namespace {

// write is the slot filled next, and count stops growing at the capacity; from then on write also
// points at the oldest event. next_seq does not wrap with the ring, so a full copy that starts at
// #101 shows that 100 earlier events were overwritten.
struct EventRing {
  std::array<RuntimeTraceEvent, kRuntimeTraceCapacity> events{};
  std::size_t write = 0;
  std::size_t count = 0;
  std::uint32_t next_seq = 1;
  std::uint64_t branches = 0;
};

EventRing g_ring;
RuntimeTraceConfig g_config;

std::string code_suffix(std::uint32_t pc) { return armv4t::symbol_suffix(armv4t::code_symbol(pc)); }

// A data symbol wins; the code symbol is the fallback, since a jump's addr is a code address.
std::string address_suffix(std::uint32_t addr) {
  auto match = armv4t::data_symbol(addr);
  return armv4t::symbol_suffix(match ? match : armv4t::code_symbol(addr));
}

[[noreturn]] void abort_with_dump(std::uint32_t depth) {
  trace_dump(depth);
  runtime_fatal_exit();
}

// Runs after the event is in the ring, so the dump's last line is the event that caused the abort.
void test_abort_switches(const RuntimeTraceEvent& e) {
  const RuntimeTraceConfig& c = g_config;
  if (e.kind == RUNTIME_TRACE_MEM_WRITE) {
    if (c.abort_on_bios_write && e.addr < 0x4000) {
      std::fprintf(stderr,
                   "runtime_trace: generated BIOS-region write pc=0x%08X addr=0x%08X value=0x%08X width=%u\n",
                   e.pc, e.addr, e.value, e.aux);
      abort_with_dump(96);
    }
    const std::uint64_t vblanks = g_runtime_clock.vblank_starts;
    // Without a given value, a write of any value to the address matches. Writes before the
    // minimum VBlank count are ignored.
    if (c.abort_on_mem_write && e.addr == c.mem_write_addr && vblanks >= c.mem_write_min_vblanks &&
        (!c.mem_write_value_given || e.value == c.mem_write_value)) {
      std::fprintf(stderr,
                   "runtime_trace: mem-write-addr abort pc=0x%08X%s addr=0x%08X%s value=0x%08X width=%u "
                   "(vblanks=%llu)\n",
                   e.pc, code_suffix(e.pc).c_str(), e.addr, address_suffix(e.addr).c_str(), e.value, e.aux,
                   static_cast<unsigned long long>(vblanks));
      abort_with_dump(c.mem_write_dump_depth);
    }
  } else if (e.kind == RUNTIME_TRACE_MEM_READ) {
    if (c.abort_on_mem_read_high && e.addr >= 0x0E000000u) {
      std::fprintf(stderr, "runtime_trace: high mem-read abort pc=0x%08X addr=0x%08X value=0x%08X width=%u\n",
                   e.pc, e.addr, e.value, e.aux);
      abort_with_dump(160);
    }
  } else if (e.kind == RUNTIME_TRACE_BRANCH || e.kind == RUNTIME_TRACE_CALL ||
             e.kind == RUNTIME_TRACE_EXCHANGE) {
    // Every jump counts, whatever the trace calls it.
    if (c.abort_after_branches && ++g_ring.branches > c.branch_limit) {
      // The counter is raised before the comparison: a limit of 3 lets three jumps pass and aborts
      // on the fourth.
      std::fprintf(stderr, "runtime_trace: branch abort at pc=0x%08X target=0x%08X\n", e.pc, e.addr);
      abort_with_dump(96);
    }
    if (c.abort_on_branch_pc && e.pc == c.branch_pc) {
      std::fprintf(stderr, "runtime_trace: branch-pc abort at pc=0x%08X target=0x%08X\n", e.pc, e.addr);
      abort_with_dump(160);
    }
  }
}

// The guest's own accesses: those of an instruction, and of a BIOS service
// it called. What the host writes (the boot, a loaded state) is left out.
void on_store(std::uint32_t addr, std::uint32_t value, std::uint32_t width) {
  if (g_trace.in_instruction) {
    runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, g_trace.insn_pc, addr, value, width);
  }
}

void on_high_load(std::uint32_t addr, std::uint32_t value, std::uint32_t width) {
  if (g_trace.in_instruction) {
    runtime_trace_event(RUNTIME_TRACE_MEM_READ, g_trace.insn_pc, addr, value, width);
  }
}

// Starts a new history: assigning a fresh ring also restarts the sequence numbers and the branch
// count. The hooks must be set before the active bus refreshes its fast pages, because the pages
// are built according to them.
void apply_switches(const RuntimeTraceConfig& runtime, bool instructions) {
  g_config = runtime;
  g_ring = EventRing{};
  insn_reset();
  g_trace.runtime = runtime.enabled;
  g_trace.instructions = instructions;
  g_trace.cycle_probe = cycle_probe_config().enabled;
  trace_switches_changed();
  gba::g_bus_trace_hooks.store = runtime.enabled ? on_store : nullptr;
  gba::g_bus_trace_hooks.high_load = runtime.enabled ? on_high_load : nullptr;
  if (gba::g_active_bus != nullptr) {
    gba::g_active_bus->refresh_fast_pages(); // a bus made later builds its pages with the hooks in place
  }
}

} // namespace

const char* runtime_trace_kind_name(std::uint32_t kind) {
  static constexpr const char* kNames[] = {"dispatch", "exchange", "swi",  "mem_w",
                                           "branch",   "irq",      "call", "mem_r"};
  // Kinds count from 1, so the table order must follow their numeric values; 0 and anything above
  // 8 give "unknown".
  return kind >= 1 && kind <= 8 ? kNames[kind - 1] : "unknown";
}

void trace_init(const TraceStartup& startup) {
  apply_switches(startup.runtime, startup.instructions);
  dma_watch_configure(startup.dma_watch_addr);
}

void trace_configure(const RuntimeTraceConfig& runtime, bool instructions) {
  apply_switches(runtime, instructions);
}

void runtime_trace_event(std::uint32_t kind, std::uint32_t pc, std::uint32_t target, std::uint32_t value,
                         std::uint32_t aux) {
  if (!g_trace.runtime) {
    return;
  }
  const armv4t::CpuState& cpu = armv4t::g_cpu;
  EventRing& ring = g_ring;
  RuntimeTraceEvent& e = ring.events[ring.write];
  // The initialisers are positional and must keep the field order of RuntimeTraceEvent. Registers
  // are read at this moment, so a jump's event shows them as the jumping instruction left them.
  e = RuntimeTraceEvent{ring.next_seq++,
                        g_runtime_clock.cycles_elapsed,
                        kind,
                        pc,
                        cpu.cpsr,
                        target,
                        value,
                        aux,
                        cpu.R[0],
                        cpu.R[1],
                        cpu.R[2],
                        cpu.R[3],
                        cpu.R[4],
                        cpu.R[5],
                        cpu.R[12],
                        cpu.R[13],
                        cpu.R[14]};
  ring.write = (ring.write + 1) % kRuntimeTraceCapacity;
  ring.count = std::min(ring.count + 1, kRuntimeTraceCapacity);
  test_abort_switches(e);
}

// interpret_one clears in_instruction only after the software interrupt or the clock tick, so
// stores made during those are still recorded under this pc.
void trace_before_instruction(std::uint32_t pc) {
  g_trace.in_instruction = true;
  g_trace.insn_pc = pc;
  if (g_trace.instructions) {
    insn_sample();
  }
}

void trace_after_instruction(std::uint32_t pc, bool thumb) {
  if (!g_trace.runtime) {
    return;
  }
  const armv4t::CpuState& cpu = armv4t::g_cpu;
  const std::uint32_t size = thumb ? 2 : 4;
  const std::uint32_t target = cpu.R[15];
  const bool now_thumb = (cpu.cpsr & armv4t::CPSR_T_BIT) != 0;
  // Thumb code at 0x08000100 that ends at 0x08000102, still in Thumb state, records nothing. A
  // taken branch to the very next instruction looks the same and is skipped too.
  if (target == pc + size && now_thumb == thumb) {
    return; // straight on
  }
  // A link register that holds this instruction's return address marks a
  // call (BL, or MOV LR, PC before the jump).
  const std::uint32_t return_address = thumb ? (pc + size) | 1u : pc + size;
  // For an instruction at 0x08000100 the return address is 0x08000103 in Thumb state and
  // 0x08000104 in ARM state. A state change is tested first, so a call that also switches state is
  // recorded as an exchange.
  std::uint32_t kind = RUNTIME_TRACE_BRANCH;
  if (now_thumb != thumb) {
    kind = RUNTIME_TRACE_EXCHANGE;
  } else if (cpu.R[14] == return_address) {
    kind = RUNTIME_TRACE_CALL;
  }
  // The value field carries the CPSR after the jump, and aux the state the jump was made from.
  runtime_trace_event(kind, pc, target, cpu.cpsr, thumb ? 1u : 0u);
}

std::vector<RuntimeTraceEvent> trace_copy(std::size_t n) {
  const EventRing& ring = g_ring;
  n = std::min(n, ring.count);
  std::vector<RuntimeTraceEvent> out;
  out.reserve(n);
  // n is at most the capacity, and adding the capacity first keeps the unsigned subtraction from
  // going below zero. With write at 2 and n = 5, the copy starts three slots before the end and
  // wraps to slots 0 and 1.
  const std::size_t first = (ring.write + kRuntimeTraceCapacity - n) % kRuntimeTraceCapacity;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(ring.events[(first + i) % kRuntimeTraceCapacity]);
  }
  return out;
}

// The number of events held now, which stops at the capacity; it is not a total since the start.
std::uint64_t trace_count() { return g_ring.count; }

void trace_dump(std::uint32_t n) { trace_dump_to(stderr, n); }

void trace_dump_to(std::FILE* out, std::uint32_t n) {
  const std::vector<RuntimeTraceEvent> events = trace_copy(n);
  std::fprintf(out, "runtime_trace: last %u event(s)\n", static_cast<unsigned>(events.size()));
  for (const RuntimeTraceEvent& e : events) {
    // The temporary suffix strings live until this statement ends, so their c_str pointers stay
    // valid for the call.
    std::fprintf(out,
                 "  #%u %-8s pc=0x%08X%s cpsr=0x%08X addr=0x%08X%s value=0x%08X aux=0x%X r0=0x%08X r1=0x%08X "
                 "r2=0x%08X r3=0x%08X r4=0x%08X r5=0x%08X r12=0x%08X sp=0x%08X lr=0x%08X\n",
                 e.seq, runtime_trace_kind_name(e.kind), e.pc, code_suffix(e.pc).c_str(), e.cpsr, e.addr,
                 address_suffix(e.addr).c_str(), e.value, e.aux, e.r0, e.r1, e.r2, e.r3, e.r4, e.r5, e.r12,
                 e.sp, e.lr);
  }
  std::fflush(out);
}

// Writes every held event. Unlike the dump, it gives the kind as a number and leaves out the CPSR.
std::optional<std::size_t> trace_csv(const std::string& path) {
  const std::vector<RuntimeTraceEvent> events = trace_copy(kRuntimeTraceCapacity);
  const bool written = write_c_file(path, "wb", [&](std::FILE* f) {
    std::fputs("seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n", f);
    for (const RuntimeTraceEvent& e : events) {
      std::fprintf(f,
                   "%u,%llu,%u,0x%08X,0x%08X,0x%08X,0x%X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,"
                   "0x%08X,0x%08X\n",
                   e.seq, static_cast<unsigned long long>(e.cycles), e.kind, e.pc, e.addr, e.value, e.aux,
                   e.r0, e.r1, e.r2, e.r3, e.r4, e.r5, e.r12, e.sp, e.lr);
    }
  });
  return written ? std::optional<std::size_t>(events.size()) : std::nullopt;
}

} // namespace velmora
