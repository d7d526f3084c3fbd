#include "runtime/interpret.hpp"

#include <algorithm>
#include <cassert>

#include "armv4t/cpu_state.hpp"
#include "gba/fast_pages.hpp"
#include "gba/gba_bus.hpp"
#include "gba/runtime_waits.hpp"
#include "runtime/clock.hpp"
#include "runtime/code_sites.hpp"
#include "runtime/decode_cache.hpp"
#include "runtime/exceptions.hpp"
#include "runtime/fast_insn.hpp"
#include "runtime/idle_elision.hpp"
#include "runtime/runtime_trace.hpp"

namespace velmora {

using namespace armv4t;

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// The CPU fetches two instructions ahead of the one it executes, so a store
// to the next two instructions does not change what runs. Only instructions
// that write memory can tell the difference, so only they capture the two
// opcodes ahead; a change of flow drops them.
struct FetchedOpcode {
  u32 address = 0;
  u32 opcode = 0;
  bool valid = false;
};

struct PrefetchQueue {
  FetchedOpcode slot[2];
  bool thumb = false;
  bool active = false; // some slot is valid
};

PrefetchQueue g_prefetch;

[[gnu::always_inline]] inline u32 fetch_opcode(gba::GbaBus& bus, const gba::FastPages& pages, u32 pc,
                                               bool thumb) {
  if (pc >= 0x4000 && pc < 0x10000000u && (pc & (thumb ? 1u : 3u)) == 0) {
    if (const std::uint8_t* page = pages.fetch[pc >> gba::kFastPageShift]) {
      const std::uint8_t* p = page + (pc & gba::kFastPageMask);
      return thumb ? gba::page_load16(p) : gba::page_load32(p);
    }
  }
  return thumb ? bus.read16(pc) : bus.read32(pc);
}

// The opcode that runs at pc: the one fetched ahead when the queue holds it.
[[gnu::always_inline]] inline u32 opcode_at(gba::GbaBus& bus, const gba::FastPages& pages, u32 pc,
                                            bool thumb) {
  const PrefetchQueue& q = g_prefetch;
  if (q.active && q.thumb == thumb && q.slot[0].valid && q.slot[0].address == pc) {
    return q.slot[0].opcode;
  }
  return fetch_opcode(bus, pages, pc, thumb);
}

// Whether the opcode at pc comes straight from the cartridge ROM's image,
// which never changes: no remapper, GPIO or EEPROM in that page, aligned,
// and not taken from the prefetch queue.
[[gnu::always_inline]] inline bool rom_code(const gba::FastPages& pages, u32 pc, bool thumb) {
  const u32 region = pc >> 24;
  return region >= 0x8 && region <= 0xD && (pc & (thumb ? 1u : 3u)) == 0 && !g_prefetch.active &&
         pages.fetch[pc >> gba::kFastPageShift] != nullptr;
}

// Executes `e` around the prefetch queue: a store keeps the two opcodes
// ahead, and the instructions after it run the kept ones.
[[gnu::noinline]] u32 run_insn_with_queue(gba::GbaBus& bus, const gba::FastPages& pages, const FastInsn& e,
                                          u32 pc, bool thumb) {
  PrefetchQueue& q = g_prefetch;
  const u32 size = thumb ? 2u : 4u;
  bool captures = (e.flags & kInsnKeepsOpcodesAhead) != 0;
  if (e.flags & kInsnKeepsOpcodesAheadOffRom) {
    captures = pages.fetch[(pc + size) >> gba::kFastPageShift] == nullptr ||
               pages.fetch[(pc + 2 * size) >> gba::kFastPageShift] == nullptr;
  }
  FetchedOpcode next;
  if (q.active && q.thumb == thumb && q.slot[1].valid && q.slot[1].address == pc + size) {
    next = q.slot[1];
  }
  FetchedOpcode after_next;
  if (captures) {
    if (!next.valid) {
      next = {pc + size, fetch_opcode(bus, pages, pc + size, thumb), true};
    }
    after_next = {pc + 2 * size, fetch_opcode(bus, pages, pc + 2 * size, thumb), true};
  }
  const u32 result = run_fast_insn(e, pc, thumb);
  const bool flows_on =
      (result & kEventSwi) == 0 && g_cpu.R[15] == pc + size && ((g_cpu.cpsr & CPSR_T_BIT) != 0) == thumb;
  if (flows_on && (next.valid || after_next.valid)) {
    q = PrefetchQueue{{next, after_next}, thumb, true};
  } else {
    q = PrefetchQueue{};
  }
  return result;
}

// Executes `e`, the instruction at pc, and keeps the prefetch queue.
[[gnu::always_inline]] inline u32 run_insn(gba::GbaBus& bus, const gba::FastPages& pages, const FastInsn& e,
                                           u32 pc, bool thumb) {
  if (!g_prefetch.active) {
    if ((e.flags & (kInsnKeepsOpcodesAhead | kInsnKeepsOpcodesAheadOffRom)) == 0) {
      return run_fast_insn(e, pc, thumb);
    }
    const u32 size = thumb ? 2u : 4u;
    if ((e.flags & kInsnKeepsOpcodesAheadOffRom) != 0 &&
        pages.fetch[(pc + size) >> gba::kFastPageShift] != nullptr &&
        pages.fetch[(pc + 2 * size) >> gba::kFastPageShift] != nullptr) {
      return run_fast_insn(e, pc, thumb); // plain ROM ahead: nothing to keep
    }
  }
  return run_insn_with_queue(bus, pages, e, pc, thumb);
}

// The CPU keeps only the flags, I, F, T and the mode. Handlers keep it so;
// a run starts from a CPSR written from outside as the CPU would hold it.
void normalize_cpsr() { g_cpu.cpsr &= kCpsrKept; }

const gba::FastPages& prepare(gba::GbaBus& bus) {
  const gba::FastPages& pages = bus.fast_pages();
  g_fast.pages = &pages;
  g_fast.bus = &bus;
  return pages;
}

// What the bus must know once the instruction has run and been charged.
void after_instruction(gba::GbaBus& bus) {
  const u32 pc = g_cpu.R[15];
  bus.bios_readable = pc < 0x4000;
  if (bus.io.halt && pc < 0x4000) {
    bus.bios_latch = bus.open_bus_at(pc, (g_cpu.cpsr & CPSR_T_BIT) != 0);
  }
}

void enter_software_interrupt(u32 pc, bool thumb) {
  g_cpu.R[15] = pc + (thumb ? 2u : 4u);
  runtime_swi(g_fast.swi_comment);
}

} // namespace

void interpret_flush_prefetch() { g_prefetch = PrefetchQueue{}; }

InterpretStatus interpret_one() {
  gba::GbaBus* bus = gba::g_active_bus;
  if (bus == nullptr) {
    return InterpretStatus::NoBus;
  }
  if (runtime_should_yield()) {
    return InterpretStatus::Yielded;
  }
  if (InstructionObserver observer = runtime_instruction_observer()) {
    observer();
  }
  const u32 pc = g_cpu.R[15];
  const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
  const bool traced = g_trace.per_instruction;
  if (traced) {
    trace_before_instruction(pc);
  }
  bus->bios_readable = pc < 0x4000;
  const gba::FastPages& pages = prepare(*bus);
  normalize_cpsr();
  const FastInsn& e = decode_cache().lookup(pc, opcode_at(*bus, pages, pc, thumb), thumb);
  const u32 result = run_insn(*bus, pages, e, pc, thumb);
  if (traced && (result & kEventSwi) == 0) {
    trace_after_instruction(pc, thumb); // before an interrupt the tick may take
  }
  if (result & kEventSwi) {
    enter_software_interrupt(pc, thumb);
  } else {
    runtime_tick(result & kCyclesMask);
  }
  if (traced) {
    g_trace.in_instruction = false;
  }
  after_instruction(*bus);
  return InterpretStatus::Executed;
}

std::uint64_t run_instructions(std::uint64_t budget, std::uint64_t* last_start) {
  gba::GbaBus& bus = *gba::g_active_bus;
  const gba::FastPages& pages = prepare(bus);
  RuntimeClock& clock = g_runtime_clock;
  CpuState& cpu = g_cpu;
  DecodeCache& cache = decode_cache();
  normalize_cpsr();
  cache.trust_rom(bus.fast_pages_generation());
  // While the clock's tail would act after every instruction (an interrupt
  // waiting to be taken), every instruction ends the run. Otherwise only an
  // event does, and the deadline cannot move without one.
  const u64 stop_at = runtime_tick_tail_would_act() ? 0 : clock.deadline;
  const bool step_in = runtime_step_in_hook() != nullptr;
  // Entries that need more than their handler in this run.
  const std::uint8_t special = kInsnKeepsOpcodesAhead | kInsnKeepsOpcodesAheadOffRom | kInsnSelfBranch |
                               (step_in ? std::uint8_t{kInsnStepIn} : std::uint8_t{0});
  u64 left = budget;
  u64 now = clock.cycles_elapsed;
  u64 start = now;
  u32 pc = cpu.R[15];
  bool thumb = (cpu.cpsr & CPSR_T_BIT) != 0;
  // Straight-line ROM code goes from one cached entry to the next without
  // looking up the new PC: `next` is the entry at pc when it was found so.
  const FastInsn* next = nullptr;
  for (;;) {
    assert(cpu.R[15] == pc && ((cpu.cpsr & CPSR_T_BIT) != 0) == thumb);
    const FastInsn* e = next;
    bool in_rom = true; // e is a kept ROM entry, so the next slot follows it
    bool careful = false;
    if (e == nullptr) {
      const bool in_bios = pc < 0x4000;
      if (in_bios && !g_prefetch.active) {
        e = &cache.lookup(pc, bus.fetch_bios_opcode(pc, thumb), thumb);
        in_rom = false;
      } else {
        if (in_bios) {
          bus.bios_latch = bus.open_bus_at(pc, thumb); // BIOS read protection latches every BIOS opcode
        }
        bus.bios_readable = in_bios;
        e = rom_code(pages, pc, thumb) ? cache.kept(pc, thumb) : nullptr;
        in_rom = e != nullptr;
        if (!in_rom) {
          e = &cache.lookup(pc, opcode_at(bus, pages, pc, thumb), thumb);
          careful = g_prefetch.active;
        }
      }
    }
    start = now;
    u32 result;
    if (careful || (e->flags & special) != 0) {
      if ((e->flags & kInsnStepIn) && step_in) {
        break; // machine_step offers it to the hook
      }
      result = run_insn(bus, pages, *e, pc, thumb);
      in_rom = in_rom && !g_prefetch.active; // what follows comes from the queue
    } else {
      result = run_fast_insn(*e, pc, thumb);
    }
    --left;
    const u32 cycles = result & kCyclesMask;
    if (result & kEventSwi) {
      runtime_count_ticks(budget - left - 1);
      enter_software_interrupt(pc, thumb);
      after_instruction(bus);
      *last_start = start;
      return budget - left;
    }
    now = clock.cycles_elapsed += cycles;
    if (now >= stop_at || (result & kEventAttention)) {
      runtime_tick_tail();
      break;
    }
    if (result & kEventJump) {
      if ((e->flags & special & kInsnSelfBranch) && cpu.R[15] == pc && cycles != 0) {
        // A taken branch to itself changes nothing but the clock: the passes
        // up to the one that reaches the deadline are charged at once.
        const u64 passes = std::min((stop_at - now - 1) / cycles, left);
        now = clock.cycles_elapsed += passes * cycles;
        left -= passes;
        start = now - cycles;
      } else if ((e->flags & kInsnLoopBranch) && cpu.R[15] < pc && !g_prefetch.active) {
        const LoopSkip skip =
            interpreter_idle_backedge(pc, cpu.R[15], clock.steps + (budget - left), left, stop_at - now);
        if (skip.give_up) {
          cache.forget_loop_branch(*e);
        }
        if (skip.iterations > 0) {
          now = clock.cycles_elapsed += skip.cycles;
          left -= skip.instructions;
          start = now - cycles;
        }
      }
      pc = cpu.R[15];
      thumb = (cpu.cpsr & CPSR_T_BIT) != 0;
      next = nullptr;
    } else {
      pc += thumb ? 2u : 4u;
      next = nullptr;
      if (in_rom && (pc & 0xFFF) != 0) {
        const FastInsn* slot = e + (thumb ? 1 : 2); // the next slot of the same 4 KiB chunk
        if (fast_insn_key_in_state(slot->key, thumb)) {
          next = slot;
        }
      }
    }
    if (left == 0) {
      break;
    }
  }
  const u64 done = budget - left;
  runtime_count_ticks(done);
  after_instruction(bus);
  *last_start = start;
  return done;
}

bool runtime_runs_freely() {
  return gba::g_active_bus != nullptr && !g_trace.per_instruction && runtime_yield_quiet() &&
         runtime_instruction_observer() == nullptr;
}

std::uint64_t interpret_some(std::uint64_t budget) {
  if (runtime_runs_freely()) {
    std::uint64_t start = 0;
    if (const std::uint64_t done = run_instructions(budget, &start)) {
      return done;
    }
  }
  interpret_one();
  return 1;
}

} // namespace velmora
