// The handlers of the machine's interpreter: one function per instruction
// form, chosen when the instruction is decoded, so executing it does only
// the work that form needs. Every handler gives the same registers, flags,
// memory, cycles and side effects as the reference interpreter. Jumps and
// returns through R15 (MOV, ADD and SUB into it, with S an exception
// return; LDR and LDM into it), MSR, MRS and SWP have handlers; what is left
// is rare (user-bank LDM and STM, the other operations into R15, R15 as a
// stored value, a base or a written-back register) and runs on the
// reference interpreter itself.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "armv4t/alu.hpp"
#include "armv4t/cpu_state.hpp"
#include "armv4t/execute.hpp"
#include "armv4t/shifter.hpp"
#include "gba/runtime_waits.hpp"
#include "runtime/code_sites.hpp"
#include "runtime/fast_access.hpp"
#include "runtime/fast_insn.hpp"
#include "runtime/fatal_exit.hpp"

namespace velmora {

FastContext g_fast{};

namespace {

using namespace armv4t;
using namespace fast_access;
using u64 = std::uint64_t;

constexpr u32 insn_size(bool thumb) { return thumb ? 2u : 4u; }

u32 fetch_sequential(u32 pc, bool thumb) {
  return gba::fetch_waits_in(gba::g_runtime_waits, pc, thumb, true);
}
u32 fetch_nonsequential(u32 pc, bool thumb) {
  return gba::fetch_waits_in(gba::g_runtime_waits, pc, thumb, false);
}
// Refilling the pipeline at a branch target.
u32 refill(u32 target, bool thumb) {
  return fetch_sequential(target, thumb) + fetch_nonsequential(target, thumb);
}
// The game-pak prefetcher's correction to `c` cycles of data access: none
// unless it is on and the code runs from the cartridge.
[[gnu::always_inline]] inline u32 prefetch_delta(u32 c, u32 pc, bool thumb) {
  const u32 region = pc >> 24;
  if (gba::g_runtime_waits.prefetch_enabled == 0 || region < 0x8 || region > 0xD) {
    return 0;
  }
  return gba::prefetch_adjust_in(gba::g_runtime_waits, c, pc, thumb) - c;
}

// An exception return from IRQ mode marks the depth it returned from, for
// the interrupt entry that waits for its handler to finish. It also comes
// back a cycle sooner than other writes of the PC do (as the console's
// interrupted code goes on, timed against its timers): the cycle returned
// here, taken off the instruction's cost.
u32 note_exception_return(u32 cpsr_before) {
  if ((cpsr_before & CPSR_MODE_MASK) == kModeIrq) {
    g_irq_counters.return_marker = g_irq_counters.depth;
    return 1;
  }
  return 0;
}

constexpr bool is_load(InsnKind k) {
  return k == InsnKind::Ldr || k == InsnKind::Ldrb || k == InsnKind::Ldrh || k == InsnKind::Ldrsb ||
         k == InsnKind::Ldrsh;
}
constexpr u32 transfer_width(InsnKind k) {
  return k == InsnKind::Ldr || k == InsnKind::Str
             ? 4u
             : (k == InsnKind::Ldrb || k == InsnKind::Strb || k == InsnKind::Ldrsb ? 1u : 2u);
}

// ---------------------------------------------------------------- data processing

enum class Operand2 : std::uint8_t { Immediate, Register, ShiftByImmediate, ShiftByRegister };

// An operand register: R15 reads the pipeline's PC, ahead of the
// instruction (one word further for ARM register-specified shifts).
template <bool Thumb, Operand2 F, bool PcOperand> u32 operand(u32 n, u32 pc) {
  if constexpr (PcOperand) {
    if (n == 15) {
      return pc + (Thumb ? 4u : (F == Operand2::ShiftByRegister ? 12u : 8u));
    }
  }
  return g_cpu.R[n];
}

// The operation's result and its cycles before the fetch.
struct DpResult {
  AluResult alu;
  u32 cycles;
};

template <bool Thumb, InsnKind K, Operand2 F, ShiftType Shift, bool PcOperand>
[[gnu::always_inline]] inline DpResult dp_compute(const FastInsn& e, u32 pc, u32 cpsr) {
  const bool carry_in = (cpsr & CPSR_C_BIT) != 0;
  u32 cycles = 1;
  u32 b;
  bool shifter_carry = carry_in;
  if constexpr (F == Operand2::Immediate) {
    b = e.imm;
    if (e.imm_carry != kLeaveCarry) {
      shifter_carry = e.imm_carry != 0;
    }
  } else if constexpr (F == Operand2::Register) {
    b = operand<Thumb, F, PcOperand>(e.rm, pc);
  } else if constexpr (F == Operand2::ShiftByImmediate) {
    const ShiftResult r =
        barrel_shift(operand<Thumb, F, PcOperand>(e.rm, pc), Shift, e.shift, true, carry_in);
    b = r.value;
    shifter_carry = r.carry;
  } else {
    const u32 value = operand<Thumb, F, PcOperand>(e.rm, pc);
    const ShiftResult r = barrel_shift(value, static_cast<ShiftType>(e.shift_type),
                                       operand<Thumb, F, PcOperand>(e.rs, pc) & 0xFF, false, carry_in);
    b = r.value;
    shifter_carry = r.carry;
    cycles = 2;
  }
  u32 a = operand<Thumb, F, PcOperand>(e.rn, pc);
  if constexpr (Thumb && PcOperand && F == Operand2::Immediate) {
    if (e.rn == 15) {
      a = (pc + 4) & ~3u; // add rd, pc, #imm reads the word-aligned PC
    }
  }
  return {alu(K, a, b, shifter_carry, carry_in), cycles};
}

template <bool Thumb, InsnKind K, Operand2 F, ShiftType Shift, bool SetFlags, bool PcOperand>
u32 data_processing(const FastInsn& e, u32 pc) {
  CpuState& cpu = g_cpu;
  const u32 cpsr = cpu.cpsr;
  const auto [r, cycles] = dp_compute<Thumb, K, F, Shift, PcOperand>(e, pc, cpsr);
  if constexpr (!is_compare(K)) {
    cpu.R[e.rd] = r.value;
  }
  if constexpr (SetFlags) {
    cpu.cpsr = cpsr_with_alu_flags(cpsr, K, r);
  }
  cpu.R[15] = pc + insn_size(Thumb);
  return cycles + fetch_sequential(pc, Thumb);
}

// The result written to R15: a jump. With S, a mode with an SPSR returns
// from its exception (the CPSR comes back, with its banks); one without
// takes the flags.
template <bool Thumb, InsnKind K, Operand2 F, ShiftType Shift, bool SetFlags, bool PcOperand>
u32 data_processing_to_pc(const FastInsn& e, u32 pc) {
  CpuState& cpu = g_cpu;
  const u32 cpsr = cpu.cpsr;
  const auto [r, cycles] = dp_compute<Thumb, K, F, Shift, PcOperand>(e, pc, cpsr);
  u32 events = kEventJump;
  u32 saved = 0;
  if constexpr (SetFlags) {
    if (restore_cpsr_from_spsr(cpu)) {
      saved = note_exception_return(cpsr);
      events |= kEventAttention;
    } else {
      cpu.cpsr = cpsr_with_alu_flags(cpsr, K, r);
    }
  }
  const bool thumb = (cpu.cpsr & CPSR_T_BIT) != 0;
  const u32 target = r.value & (thumb ? ~1u : ~3u);
  cpu.R[15] = target;
  return (cycles + fetch_sequential(pc, Thumb) + 2 - saved + refill(target, thumb)) | events;
}

// ---------------------------------------------------------------- single transfers

enum class Offset : std::uint8_t { Immediate, Register, ShiftedRegister };

template <bool Thumb, InsnKind K>
[[gnu::always_inline]] inline u32 finish_transfer(u32 pc, u32 addr, u32 access, u32 events) {
  u32 cycles;
  if constexpr (is_load(K)) {
    cycles = 2 + access + (addr < 0x08000000u ? prefetch_delta(access + 1, pc, Thumb) : 0u);
  } else {
    cycles = 1 + access + (addr < 0x08000000u ? prefetch_delta(access, pc, Thumb) : 0u);
  }
  g_cpu.R[15] = pc + insn_size(Thumb);
  return (cycles + fetch_nonsequential(pc, Thumb)) | events;
}

// Where a single transfer goes: the base moved by the offset, and the
// address used (the moved base when indexed before).
template <Offset F, bool Pre> struct TransferAddress {
  u32 moved;
  u32 addr;
};

template <Offset F, bool Pre>
[[gnu::always_inline]] inline TransferAddress<F, Pre> transfer_address(const FastInsn& e) {
  const CpuState& cpu = g_cpu;
  const u32 base = cpu.R[e.rn];
  u32 offset;
  if constexpr (F == Offset::Immediate) {
    offset = e.imm;
  } else if constexpr (F == Offset::Register) {
    offset = cpu.R[e.rm];
  } else {
    offset = barrel_shift(cpu.R[e.rm], static_cast<ShiftType>(e.shift_type), e.shift, true,
                          (cpu.cpsr & CPSR_C_BIT) != 0)
                 .value;
  }
  const u32 moved = (e.mode & kModeUp) ? base + offset : base - offset;
  return {moved, Pre ? moved : base};
}

// A single transfer whose address is outside the plain pages: the full
// access path, with its side effects and events. Kept out of line so the
// plain path needs no stack frame.
template <bool Thumb, InsnKind K, Offset F, bool Pre, bool Writeback>
[[gnu::noinline]] u32 single_transfer_full(const FastInsn& e, u32 pc) {
  CpuState& cpu = g_cpu;
  const auto [moved, addr] = transfer_address<F, Pre>(e);
  const u32 access = gba::access_cycles_in(gba::g_runtime_waits, addr, transfer_width(K), false);
  u32 events = 0;
  if constexpr (is_load(K)) {
    gba::GbaBus& bus = *g_fast.bus;
    bus.fetch_pc = pc; // the source of open-bus values for later reads
    bus.fetch_thumb = Thumb;
    const u32 value = load<K>(addr, events);
    if constexpr (Writeback) {
      cpu.R[e.rn] = moved;
    }
    cpu.R[e.rd] = value; // a loaded base register wins over writeback
  } else {
    store<K>(addr, cpu.R[e.rd], events);
    if constexpr (Writeback) {
      cpu.R[e.rn] = moved;
    }
  }
  return finish_transfer<Thumb, K>(pc, addr, access, events);
}

template <bool Thumb, InsnKind K, Offset F, bool Pre, bool Writeback>
u32 single_transfer(const FastInsn& e, u32 pc) {
  CpuState& cpu = g_cpu;
  const auto [moved, addr] = transfer_address<F, Pre>(e);
  if constexpr (is_load(K)) {
    const std::uint8_t* page = read_page(addr);
    if (page == nullptr) [[unlikely]] {
      return single_transfer_full<Thumb, K, F, Pre, Writeback>(e, pc);
    }
    gba::GbaBus& bus = *g_fast.bus;
    bus.fetch_pc = pc;
    bus.fetch_thumb = Thumb;
    const u32 value = page_load<K>(page, addr);
    if constexpr (Writeback) {
      cpu.R[e.rn] = moved;
    }
    cpu.R[e.rd] = value;
  } else {
    std::uint8_t* page = write_page(addr);
    if (page == nullptr) [[unlikely]] {
      return single_transfer_full<Thumb, K, F, Pre, Writeback>(e, pc);
    }
    page_store<K>(page, addr, cpu.R[e.rd]);
    if constexpr (Writeback) {
      cpu.R[e.rn] = moved;
    }
  }
  const u32 access = gba::access_cycles_in(gba::g_runtime_waits, addr, transfer_width(K), false);
  return finish_transfer<Thumb, K>(pc, addr, access, 0);
}

// A PC-relative load: its address was fixed when it was decoded.
template <bool Thumb, InsnKind K> u32 literal_load(const FastInsn& e, u32 pc) {
  const u32 addr = e.imm;
  const u32 access = gba::access_cycles_in(gba::g_runtime_waits, addr, transfer_width(K), false);
  gba::GbaBus& bus = *g_fast.bus;
  bus.fetch_pc = pc;
  bus.fetch_thumb = Thumb;
  u32 events = 0;
  g_cpu.R[e.rd] = load<K>(addr, events);
  return finish_transfer<Thumb, K>(pc, addr, access, events);
}

// LDR into R15 (ARM): a jump to the loaded word, without a change of state.
u32 jump_to_loaded_word(u32 pc, u32 addr) {
  const u32 access = gba::access_cycles_in(gba::g_runtime_waits, addr, 4, false);
  gba::GbaBus& bus = *g_fast.bus;
  bus.fetch_pc = pc;
  bus.fetch_thumb = false;
  u32 events = kEventJump;
  const u32 target = load<InsnKind::Ldr>(addr, events) & ~3u;
  g_cpu.R[15] = target;
  const u32 cycles = 2 + access + (addr < 0x08000000u ? prefetch_delta(access + 1, pc, false) : 0u);
  return (cycles + fetch_nonsequential(pc, false) + 2 + refill(target, false)) | events;
}

template <Offset F, bool Pre, bool Writeback> u32 load_pc(const FastInsn& e, u32 pc) {
  const auto [moved, addr] = transfer_address<F, Pre>(e);
  const u32 result = jump_to_loaded_word(pc, addr);
  if constexpr (Writeback) {
    g_cpu.R[e.rn] = moved; // never R15: that form is left to the reference
  }
  return result;
}

u32 load_pc_literal(const FastInsn& e, u32 pc) { return jump_to_loaded_word(pc, e.imm); }

// ---------------------------------------------------------------- swaps

// SWP and SWPB: a load and a store at one address, through the full path.
template <bool Byte> u32 swap(const FastInsn& e, u32 pc) {
  CpuState& cpu = g_cpu;
  const u32 addr = cpu.R[e.rn];
  const u32 stored = cpu.R[e.rm];
  RuntimeBus bus(*g_fast.bus);
  cpu.R[e.rd] = swap_memory(bus, Byte, addr, stored);
  const u32 access = gba::access_cycles_in(gba::g_runtime_waits, addr, Byte ? 1u : 4u, false);
  u32 cycles = 2 + 2 * access + (addr < 0x08000000u ? 2 * prefetch_delta(access + 1, pc, false) : 0u);
  cycles += fetch_sequential(pc, false);
  // The prefetch corrections are negative: never less than one cycle.
  cycles = static_cast<std::int32_t>(cycles) < 1 ? 1u : cycles;
  cpu.R[15] = pc + 4;
  return cycles | slow_access_event(addr);
}

// ---------------------------------------------------------------- block transfers

// Word accesses across a region boundary, one at a time.
[[gnu::noinline]] u32 block_access_cycles_across(u32 addr, u32 count) {
  u32 access = 0;
  for (u32 i = 0; i < count; ++i) {
    // A word in another region than the one before starts a new burst.
    const u32 at = addr + 4 * i;
    access += gba::access_cycles_in(gba::g_runtime_waits, at, 4, i != 0 && (at >> 24) == ((at - 4) >> 24));
  }
  return access;
}

// Cycles of `count` word accesses from `addr` upwards, the first one
// non-sequential.
[[gnu::always_inline]] inline u32 block_access_cycles(u32 addr, u32 count) {
  const gba::RuntimeWaits& w = gba::g_runtime_waits;
  const u32 r = addr >> 24;
  if (r != (addr + 4 * (count - 1)) >> 24) [[unlikely]] {
    return block_access_cycles_across(addr, count);
  }
  if (r > 15) { // one region: one row of the table
    return count;
  }
  if (r >= 14) {
    return count * (w.n16[r] + 1u);
  }
  return w.n32[r] + 1u + (count - 1) * (w.s32[r] + 1u);
}

// The host bytes of `bytes` bytes of guest memory from `addr` on, when
// they all lie in one plain page.
template <bool Load> auto block_page(u32 addr, u32 bytes) {
  const bool one_page = ((addr ^ (addr + bytes - 4)) >> gba::kFastPageShift) == 0;
  if constexpr (Load) {
    const std::uint8_t* page = one_page ? read_page(addr) : nullptr;
    return page != nullptr ? page + (addr & gba::kFastPageMask) : nullptr;
  } else {
    std::uint8_t* page = one_page ? write_page(addr) : nullptr;
    return page != nullptr ? page + (addr & gba::kFastPageMask) : nullptr;
  }
}

template <bool Thumb, bool Load> u32 block_transfer(const FastInsn& e, u32 pc) {
  CpuState& cpu = g_cpu;
  const u32 list = e.list == 0 ? 0x8000u : e.list;
  const u32 span = e.imm; // bytes the base moves, worked out when decoded
  const bool up = (e.mode & kModeUp) != 0;
  const bool pre = (e.mode & kModePre) != 0;
  const bool writeback = (e.mode & kModeWriteback) != 0;
  const u32 base = cpu.R[e.rn];
  const u32 new_base = up ? base + span : base - span;
  const u32 start = up ? base + (pre ? 4u : 0u) : base - span + (pre ? 0u : 4u);
  const u32 first = start & ~3u;
  const u32 count = e.list == 0 ? 1u : span / 4; // an empty list moves R15 and the base by 64
  const u32 access = block_access_cycles(first, count);
  const auto direct = block_page<Load>(first, 4 * count);
  u32 events = 0;
  bool pc_loaded = false;
  u32 loaded_pc = 0;
  if constexpr (Load) {
    gba::GbaBus& bus = *g_fast.bus;
    bus.fetch_pc = pc;
    bus.fetch_thumb = Thumb;
  }
  u32 offset = 0;
  for (u32 rest = list; rest != 0; rest &= rest - 1, offset += 4) {
    const u32 r = static_cast<u32>(std::countr_zero(rest));
    if constexpr (Load) {
      const u32 value =
          direct != nullptr ? gba::page_load32(direct + offset) : load_word(first + offset, events);
      if (r == 15) {
        loaded_pc = value;
        pc_loaded = true;
      } else {
        cpu.R[r] = value;
      }
    } else {
      u32 value;
      if (r == 15) {
        value = Thumb ? ((pc + 4) & ~2u) + 4 : pc + 12;
      } else if (r == e.rn && writeback) {
        value = (list & ((1u << r) - 1)) == 0 ? base : new_base; // lowest listed keeps the old base
      } else {
        value = cpu.R[r];
      }
      if (direct != nullptr) {
        gba::page_store32(direct + offset, value);
      } else {
        store_word(first + offset, value, events);
      }
    }
  }
  if constexpr (!Load) {
    if (direct != nullptr) {
      gba::g_bus_access_counter += count;
    }
  }
  const bool base_in_list = ((list >> e.rn) & 1u) != 0;
  if (writeback && !(Load && base_in_list)) {
    cpu.R[e.rn] = new_base;
  }
  u32 cycles = (Load ? 2u : 1u) + access;
  // The cartridge prefetcher runs beside transfers that keep off the
  // cartridge bus.
  if (first + 4 * (count - 1) < 0x08000000u) {
    cycles += prefetch_delta(access + (Load ? 1u : 0u), pc, Thumb);
  }
  cycles += fetch_nonsequential(pc, Thumb);
  if (pc_loaded) {
    const u32 target = loaded_pc & (Thumb ? ~1u : ~3u);
    cycles += 2 + refill(target, Thumb);
    cpu.R[15] = target;
    events |= kEventJump;
  } else {
    cpu.R[15] = pc + insn_size(Thumb);
  }
  return cycles | events;
}

// ---------------------------------------------------------------- multiplies

template <bool Thumb, InsnKind K, bool SetFlags> u32 multiply(const FastInsn& e, u32 pc) {
  CpuState& cpu = g_cpu;
  const u32 rm = cpu.R[e.rm];
  const u32 rs = cpu.R[e.rs];
  u32 extra;
  bool is_signed = true;
  if constexpr (K == InsnKind::Mul || K == InsnKind::Mla) {
    u32 result = rm * rs;
    extra = 0;
    if constexpr (K == InsnKind::Mla) {
      result += cpu.R[e.rn];
      extra = 1;
    }
    cpu.R[e.rd] = result;
    if constexpr (SetFlags) {
      cpu.cpsr = cpsr_with_multiply_flags(cpu.cpsr, result);
    }
  } else {
    is_signed = K == InsnKind::Smull || K == InsnKind::Smlal;
    constexpr bool accumulate = K == InsnKind::Umlal || K == InsnKind::Smlal;
    u64 result = is_signed ? static_cast<u64>(static_cast<std::int64_t>(static_cast<std::int32_t>(rm)) *
                                              static_cast<std::int32_t>(rs))
                           : u64{rm} * rs;
    if constexpr (accumulate) {
      result += (u64{cpu.R[e.rd]} << 32) | cpu.R[e.rn];
    }
    extra = accumulate ? 2 : 1;
    cpu.R[e.rn] = static_cast<u32>(result);
    cpu.R[e.rd] = static_cast<u32>(result >> 32);
    if constexpr (SetFlags) {
      cpu.cpsr = cpsr_with_long_multiply_flags(cpu.cpsr, result);
    }
  }
  const u32 c = multiplier_cycles(rs, is_signed) + extra;
  cpu.R[15] = pc + insn_size(Thumb);
  return 1 + c + prefetch_delta(c, pc, Thumb) + fetch_nonsequential(pc, Thumb);
}

// ---------------------------------------------------------------- branches and the rest

template <bool Thumb, bool Link> u32 branch(const FastInsn& e, u32 pc) {
  if constexpr (Link) {
    g_cpu.R[14] = pc + insn_size(Thumb);
  }
  const u32 target = e.imm & (Thumb ? ~1u : ~3u);
  g_cpu.R[15] = target;
  return (3 + fetch_sequential(pc, Thumb) + refill(target, Thumb)) | kEventJump;
}

u32 branch_link_high(const FastInsn& e, u32 pc) {
  g_cpu.R[14] = e.imm;
  g_cpu.R[15] = pc + 2;
  return 1 + fetch_sequential(pc, true);
}

u32 branch_link_low(const FastInsn& e, u32 pc) {
  CpuState& cpu = g_cpu;
  const u32 target = (cpu.R[14] + e.imm) & ~1u;
  cpu.R[14] = (pc + 2) | 1u;
  cpu.R[15] = target;
  return (3 + fetch_sequential(pc, true) + refill(target, true)) | kEventJump;
}

template <bool Thumb> u32 branch_exchange(const FastInsn& e, u32 pc) {
  CpuState& cpu = g_cpu;
  const u32 target = e.rm == 15 ? pc + (Thumb ? 4u : 8u) : cpu.R[e.rm];
  const bool thumb = (target & 1u) != 0;
  cpu.cpsr = thumb ? (cpu.cpsr | CPSR_T_BIT) : (cpu.cpsr & ~CPSR_T_BIT);
  const u32 new_pc = target & ~1u;
  cpu.R[15] = new_pc;
  return (3 + fetch_sequential(pc, Thumb) + refill(new_pc, thumb)) | kEventJump;
}

u32 software_interrupt(const FastInsn& e, u32 /*pc*/) {
  g_fast.swi_comment = e.imm;
  return kEventSwi;
}

template <bool Thumb> u32 read_psr(const FastInsn& e, u32 pc) {
  CpuState& cpu = g_cpu;
  cpu.R[e.rd] = e.imm != 0 ? cpu.spsr[bank_index(cpu.cpsr)] : cpu.cpsr;
  cpu.R[15] = pc + insn_size(Thumb);
  return 1 + fetch_sequential(pc, Thumb);
}

// MSR (ARM): the CPSR may change mode, state or the interrupt mask.
template <bool Immediate> u32 write_psr_fields(const FastInsn& e, u32 pc) {
  CpuState& cpu = g_cpu;
  write_psr(cpu, (e.mode & kModePsrSpsr) != 0, Immediate ? e.imm : cpu.R[e.rm], e.shift);
  cpu.R[15] = pc + 4;
  return (1 + fetch_sequential(pc, false)) | kEventAttention | kEventJump;
}

[[noreturn]] void fatal_instruction(const char* what, u32 pc) {
  // The program's fixed text for this fatal condition.
  std::fprintf(stderr,
               "runtime_arm: FORCE-INTERP hit interpreter %s at pc=0x%08X. The reference interpreter cannot "
               "execute this op; add its lowering in src/armv4t/interpreter.\n",
               what, pc);
  runtime_fatal_exit();
}

// Everything else runs on the reference interpreter, on the CPU itself and
// through the runtime access functions.
u32 reference(const FastInsn& e, u32 pc) {
  const bool thumb = ((e.key >> 32) & 1u) != 0;
  const auto opcode = static_cast<u32>(e.key);
  const DecodedInsn d = thumb ? decode_thumb(static_cast<std::uint16_t>(opcode), pc) : decode_arm(opcode, pc);
  const std::uint32_t mode_before = g_cpu.cpsr & CPSR_MODE_MASK;
  RuntimeBus view(*g_fast.bus);
  u32 cycles = 1;
  const StepResult result = execute(g_cpu, view, d, &cycles);
  switch (result) {
  case StepResult::Undefined:
    fatal_instruction("Undefined", pc);
  case StepResult::NotImplemented:
    fatal_instruction("NotImplemented", pc);
  case StepResult::SoftwareInterrupt:
    g_fast.swi_comment = d.comment;
    return kEventSwi;
  case StepResult::ExceptionReturn:
    cycles -= std::min(cycles - 1, note_exception_return(mode_before));
    break;
  default:
    break;
  }
  return cycles | kEventAttention | kEventJump;
}

// ---------------------------------------------------------------- handler tables

// A row of data-processing handlers for one operand form, by kind.
template <bool T, bool S, bool Pc, Operand2 F, ShiftType Sh> struct DpRow {
  template <std::size_t... I> static constexpr std::array<FastHandler, 16> kinds(std::index_sequence<I...>) {
    return {&data_processing<T, static_cast<InsnKind>(I + 1), F, Sh, S, Pc>...};
  }
  static constexpr auto make() { return kinds(std::make_index_sequence<16>{}); }
};

// Data processing into R15 for the forms code uses to jump and return:
// SUB (subs pc, lr, #4), ADD (jump tables) and MOV (mov pc, lr).
constexpr InsnKind kToPcKinds[] = {InsnKind::Sub, InsnKind::Add, InsnKind::Mov};

template <bool T, bool S, bool Pc, Operand2 F, ShiftType Sh> struct DpToPcRow {
  template <std::size_t... I> static constexpr std::array<FastHandler, 3> kinds(std::index_sequence<I...>) {
    return {&data_processing_to_pc<T, kToPcKinds[I], F, Sh, S, Pc>...};
  }
  static constexpr auto make() { return kinds(std::make_index_sequence<3>{}); }
};

// Operand forms in the order of operand2_form().
template <template <bool, bool, bool, Operand2, ShiftType> class Row, bool T, bool S, bool Pc>
constexpr auto operand_forms() {
  return std::array{Row<T, S, Pc, Operand2::Immediate, ShiftType::Lsl>::make(),
                    Row<T, S, Pc, Operand2::Register, ShiftType::Lsl>::make(),
                    Row<T, S, Pc, Operand2::ShiftByImmediate, ShiftType::Lsl>::make(),
                    Row<T, S, Pc, Operand2::ShiftByImmediate, ShiftType::Lsr>::make(),
                    Row<T, S, Pc, Operand2::ShiftByImmediate, ShiftType::Asr>::make(),
                    Row<T, S, Pc, Operand2::ShiftByImmediate, ShiftType::Ror>::make(),
                    Row<T, S, Pc, Operand2::ShiftByImmediate, ShiftType::Rrx>::make(),
                    Row<T, S, Pc, Operand2::ShiftByRegister, ShiftType::Lsl>::make()};
}

// By state, flag setting and R15 among the operands.
template <template <bool, bool, bool, Operand2, ShiftType> class Row> constexpr auto data_processing_table() {
  return std::array{
      std::array{
          std::array{operand_forms<Row, false, false, false>(), operand_forms<Row, false, false, true>()},
          std::array{operand_forms<Row, false, true, false>(), operand_forms<Row, false, true, true>()}},
      std::array{
          std::array{operand_forms<Row, true, false, false>(), operand_forms<Row, true, false, true>()},
          std::array{operand_forms<Row, true, true, false>(), operand_forms<Row, true, true, true>()}}};
}

constexpr auto kDataProcessing = data_processing_table<DpRow>();
constexpr auto kDataProcessingToPc = data_processing_table<DpToPcRow>();

std::size_t operand2_form(const DecodedInsn& d) {
  if (d.is_register == 0) {
    return 0;
  }
  if (d.shift_by_register) {
    return 7;
  }
  if (d.shift_type == ShiftType::Lsl) {
    return d.shift_amount == 0 ? 1 : 2;
  }
  return 3 + static_cast<std::size_t>(d.shift_type) - 1;
}

// Single transfers: kinds ldr..ldrsh in enumeration order.
constexpr std::size_t kFirstTransfer = static_cast<std::size_t>(InsnKind::Ldr);

template <bool T, Offset F, bool Pre, bool Wb, std::size_t... I>
constexpr std::array<FastHandler, 8> transfer_row(std::index_sequence<I...>) {
  return {&single_transfer<T, static_cast<InsnKind>(kFirstTransfer + I), F, Pre, Wb>...};
}

template <bool T, Offset F> constexpr std::array<std::array<FastHandler, 8>, 4> transfer_modes() {
  constexpr auto seq = std::make_index_sequence<8>{};
  return {transfer_row<T, F, false, false>(seq), transfer_row<T, F, false, true>(seq),
          transfer_row<T, F, true, false>(seq), transfer_row<T, F, true, true>(seq)};
}

template <bool T> constexpr std::array<std::array<std::array<FastHandler, 8>, 4>, 3> transfer_forms() {
  return {transfer_modes<T, Offset::Immediate>(), transfer_modes<T, Offset::Register>(),
          transfer_modes<T, Offset::ShiftedRegister>()};
}

constexpr std::array<std::array<std::array<std::array<FastHandler, 8>, 4>, 3>, 2> kSingleTransfer = {
    transfer_forms<false>(), transfer_forms<true>()};

template <bool T, std::size_t... I>
constexpr std::array<FastHandler, 8> literal_row(std::index_sequence<I...>) {
  return {&literal_load<T, static_cast<InsnKind>(kFirstTransfer + I)>...};
}

constexpr std::array<std::array<FastHandler, 8>, 2> kLiteralLoad = {
    literal_row<false>(std::make_index_sequence<8>{}), literal_row<true>(std::make_index_sequence<8>{})};

constexpr std::size_t kFirstMultiply = static_cast<std::size_t>(InsnKind::Mul);

template <bool T, bool S, std::size_t... I>
constexpr std::array<FastHandler, 6> multiply_row(std::index_sequence<I...>) {
  return {&multiply<T, static_cast<InsnKind>(kFirstMultiply + I), S>...};
}

constexpr std::array<std::array<std::array<FastHandler, 6>, 2>, 2> kMultiply = {
    {{multiply_row<false, false>(std::make_index_sequence<6>{}),
      multiply_row<false, true>(std::make_index_sequence<6>{})},
     {multiply_row<true, false>(std::make_index_sequence<6>{}),
      multiply_row<true, true>(std::make_index_sequence<6>{})}}};

// ---------------------------------------------------------------- choosing a form

bool kind_between(InsnKind k, InsnKind first, InsnKind last) { return k >= first && k <= last; }

FastHandler data_processing_handler(const DecodedInsn& d) {
  const bool pc_operand = d.rn == 15 || (d.is_register && d.rm == 15) || (d.shift_by_register && d.rs == 15);
  const std::size_t t = d.thumb ? 1 : 0, s = d.set_flags ? 1 : 0, pc = pc_operand ? 1 : 0;
  if (d.rd == 15) {
    // A jump or an exception return; comparisons with R15 as their
    // destination restore the CPSR and are left to the reference.
    for (std::size_t i = 0; i < std::size(kToPcKinds); ++i) {
      if (d.kind == kToPcKinds[i]) {
        return kDataProcessingToPc[t][s][pc][operand2_form(d)][i];
      }
    }
    return nullptr;
  }
  const std::size_t kind = static_cast<std::size_t>(d.kind) - 1;
  return kDataProcessing[t][s][pc][operand2_form(d)][kind];
}

// LDR into R15, ARM only (Thumb has no such form): by offset form and
// indexing, or at a fixed address.
template <Offset F> constexpr std::array<FastHandler, 4> load_pc_modes() {
  return {&load_pc<F, false, false>, &load_pc<F, false, true>, &load_pc<F, true, false>,
          &load_pc<F, true, true>};
}

constexpr std::array<std::array<FastHandler, 4>, 3> kLoadPc = {load_pc_modes<Offset::Immediate>(),
                                                               load_pc_modes<Offset::Register>(),
                                                               load_pc_modes<Offset::ShiftedRegister>()};

std::size_t offset_form(const DecodedInsn& d) {
  if (!d.register_offset) {
    return 0;
  }
  return d.offset_shift_type == ShiftType::Lsl && d.offset_shift_amount == 0 ? 1 : 2;
}

FastHandler single_transfer_handler(const DecodedInsn& d, FastInsn& e) {
  const std::size_t kind = static_cast<std::size_t>(d.kind) - kFirstTransfer;
  if (d.register_offset && d.offset_reg == 15) {
    return nullptr;
  }
  if (d.rd == 15) {
    if (d.kind != InsnKind::Ldr || d.thumb) {
      return nullptr; // a store of R15, or a load of it in a width no code uses
    }
    if (d.base == 15) {
      if (!d.pre_index || d.writeback || d.register_offset) {
        return nullptr;
      }
      e.imm = d.up ? d.address + 8 + d.offset_imm : d.address + 8 - d.offset_imm;
      return &load_pc_literal;
    }
    return kLoadPc[offset_form(d)][(d.pre_index ? 2 : 0) + (d.writeback ? 1 : 0)];
  }
  if (d.base == 15) {
    // Only loads at a fixed address: the base is the pipeline's PC.
    if (!d.load || !d.pre_index || d.writeback || d.register_offset) {
      return nullptr;
    }
    const u32 base = d.thumb ? ((d.address + 4) & ~3u) : d.address + 8;
    e.imm = d.up ? base + d.offset_imm : base - d.offset_imm;
    return kLiteralLoad[d.thumb ? 1 : 0][kind];
  }
  const std::size_t mode = (d.pre_index ? 2 : 0) + (d.writeback ? 1 : 0);
  return kSingleTransfer[d.thumb ? 1 : 0][offset_form(d)][mode][kind];
}

FastHandler block_transfer_handler(const DecodedInsn& d, FastInsn& e) {
  if (d.psr_or_user || d.base == 15) {
    return nullptr;
  }
  e.imm = d.reg_list == 0 ? 0x40u : 4u * static_cast<u32>(std::popcount(d.reg_list));
  if (d.load) {
    return d.thumb ? &block_transfer<true, true> : &block_transfer<false, true>;
  }
  return d.thumb ? &block_transfer<true, false> : &block_transfer<false, false>;
}

FastHandler multiply_handler(const DecodedInsn& d) {
  if (d.rd == 15 || d.rn == 15 || d.rm == 15 || d.rs == 15) {
    return nullptr;
  }
  const std::size_t kind = static_cast<std::size_t>(d.kind) - kFirstMultiply;
  return kMultiply[d.thumb ? 1 : 0][d.set_flags ? 1 : 0][kind];
}

FastHandler fast_handler(const DecodedInsn& d, FastInsn& e) {
  if (d.undefined) {
    return nullptr;
  }
  const InsnKind k = d.kind;
  if (kind_between(k, InsnKind::And, InsnKind::Mvn)) {
    return data_processing_handler(d);
  }
  if (kind_between(k, InsnKind::Ldr, InsnKind::Ldrsh)) {
    return single_transfer_handler(d, e);
  }
  if (kind_between(k, InsnKind::Mul, InsnKind::Smlal)) {
    return multiply_handler(d);
  }
  switch (k) {
  case InsnKind::Ldm:
  case InsnKind::Stm:
    return block_transfer_handler(d, e);
  case InsnKind::B:
    return d.thumb ? &branch<true, false> : &branch<false, false>;
  case InsnKind::Bl:
    return d.thumb ? &branch<true, true> : &branch<false, true>;
  case InsnKind::BlHi:
    return &branch_link_high;
  case InsnKind::BlLo:
    return &branch_link_low;
  case InsnKind::Bx:
    return d.thumb ? &branch_exchange<true> : &branch_exchange<false>;
  case InsnKind::Swi:
    return &software_interrupt;
  case InsnKind::Mrs:
    return d.rd == 15 ? nullptr : (d.thumb ? &read_psr<true> : &read_psr<false>);
  case InsnKind::Msr:
    if (d.thumb || (d.is_register && d.rm == 15)) {
      return nullptr;
    }
    e.shift = d.field_mask;
    e.mode = d.use_spsr ? kModePsrSpsr : 0;
    return d.is_register ? &write_psr_fields<false> : &write_psr_fields<true>;
  case InsnKind::Swp:
  case InsnKind::Swpb:
    if (d.thumb || d.rd == 15 || d.rn == 15 || d.rm == 15) {
      return nullptr;
    }
    return d.kind == InsnKind::Swpb ? &swap<true> : &swap<false>;
  default: // blx
    return nullptr;
  }
}

bool writes_memory(InsnKind kind) {
  switch (kind) {
  case InsnKind::Str:
  case InsnKind::Strb:
  case InsnKind::Strh:
  case InsnKind::Stm:
  case InsnKind::Swp:
  case InsnKind::Swpb:
    return true;
  default:
    return false;
  }
}

// Where the two opcodes a store's CPU has fetched ahead can change under
// it. Cartridge ROM never does, apart from its first page: there the
// remapper may move the window and the GPIO port may answer its bytes.
enum class Ahead { Changing, RomFirstPage, Unchanging };

Ahead code_ahead(u32 address) {
  const u32 region = address >> 24;
  const u32 offset = address & 0x01FFFFFFu;
  if (region < 0x8 || region > 0xC) {
    return Ahead::Changing; // RAM, and the EEPROM port at 0x0D000000
  }
  if (offset >= gba::kFastPageSize) {
    return Ahead::Unchanging;
  }
  // A store to the GPIO port turns its reads on: the opcodes just ahead of
  // it would be the port's, not the ROM's.
  return offset >= 0xC0 && offset < 0xD0 ? Ahead::Changing : Ahead::RomFirstPage;
}

std::uint8_t prefetch_flags(const DecodedInsn& d) {
  if (!writes_memory(d.kind)) {
    return 0;
  }
  const u32 size = d.thumb ? 2u : 4u;
  const Ahead next = code_ahead(d.address + size);
  const Ahead after = code_ahead(d.address + 2 * size);
  if (next == Ahead::Changing || after == Ahead::Changing) {
    return kInsnKeepsOpcodesAhead;
  }
  return next == Ahead::Unchanging && after == Ahead::Unchanging ? 0 : kInsnKeepsOpcodesAheadOffRom;
}

} // namespace

FastInsn compile_fast_insn(const DecodedInsn& d, std::uint8_t site_flags) {
  FastInsn e;
  e.key = fast_insn_key(d.raw, d.thumb);
  e.cond = d.cond;
  e.rd = d.rd;
  e.rn = d.rn;
  e.rm = d.rm;
  e.rs = d.rs;
  e.list = d.reg_list;
  e.imm_carry = d.imm_carry;
  const bool back = d.kind == InsnKind::B && d.target < d.address && d.address - d.target <= kIdleLoopReach;
  e.flags = static_cast<std::uint8_t>(
      prefetch_flags(d) | (d.kind == InsnKind::B && d.target == d.address ? kInsnSelfBranch : 0) |
      (back ? kInsnLoopBranch : 0) | ((site_flags & kSiteStepIn) ? kInsnStepIn : 0));
  e.mode = static_cast<std::uint8_t>((d.up ? kModeUp : 0) | (d.pre_index ? kModePre : 0) |
                                     (d.writeback ? kModeWriteback : 0));
  switch (d.kind) {
  case InsnKind::B:
  case InsnKind::Bl:
  case InsnKind::BlHi:
    e.imm = d.target;
    break;
  case InsnKind::BlLo:
  case InsnKind::Swi:
    e.imm = d.comment;
    break;
  case InsnKind::Mrs:
    e.imm = d.use_spsr ? 1 : 0;
    break;
  default:
    if (kind_between(d.kind, InsnKind::Ldr, InsnKind::Ldrsh)) {
      e.imm = d.offset_imm;
      e.rm = d.offset_reg;
      e.shift = d.offset_shift_amount;
      e.shift_type = static_cast<std::uint8_t>(d.offset_shift_type);
    } else {
      e.imm = d.imm;
      e.shift = d.shift_amount;
      e.shift_type = static_cast<std::uint8_t>(d.shift_type);
    }
    break;
  }
  // Loads at a load site read through the runtime access functions, where
  // the bus-read hooks see them.
  FastHandler handler = (site_flags & kSiteLoad) ? nullptr : fast_handler(d, e);
  if (handler == nullptr || d.kind == InsnKind::UND) {
    handler = &reference;
    e.cond = 14; // the reference interpreter tests the condition itself
  }
  e.run = handler;
  return e;
}

} // namespace velmora
