/*
 * Interprets one ARM or Thumb instruction at a time against a CpuState and a Bus, and counts its
 * CPU cycles. step fetches and decodes at R15; execute turns away what it will not run, then
 * passes the decoded record to a helper for its family. The helpers change registers, flags and
 * memory directly, but report a jump through an Outcome, from which execute sets R15 and adds the
 * cost of refilling the pipeline. The CPSR has to be settled before a jump target is aligned,
 * because its T bit selects halfword or word alignment.
 */
#include "armv4t/execute.hpp"

#include <bit>

#include "armv4t/alu.hpp"
#include "armv4t/shifter.hpp"

namespace armv4t {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

bool carry_flag(const CpuState& s) { return (s.cpsr & CPSR_C_BIT) != 0; }
bool thumb_state(const CpuState& s) { return (s.cpsr & CPSR_T_BIT) != 0; }

// Compares enumerator values, both ends included, so the callers depend on the declaration order
// of InsnKind: moving a kind into or out of B..BlLo, Ldr..Stm or Mul..Smlal changes its timing.
bool kind_between(InsnKind k, InsnKind first, InsnKind last) {
  return static_cast<std::uint16_t>(k) >= static_cast<std::uint16_t>(first) &&
         static_cast<std::uint16_t>(k) <= static_cast<std::uint16_t>(last);
}

// The result of one instruction's work before the cycle rules that depend
// on PC being written.
struct Outcome {
  StepResult result = StepResult::Normal;
  // Unsigned, yet prefetch corrections may take it below zero by wrapping; execute reads it as
  // signed at the end.
  u32 cycles = 1;
  bool pc_written = false;
  // Meaningful only while pc_written is true.
  u32 new_pc = 0;
};

// Aligns to the state the CPU is in now, so a CPSR restore must come first. It also sets the
// result to Branched, so a caller that reports ExceptionReturn has to set that afterwards.
void write_pc(const CpuState& s, Outcome& o, u32 value) {
  o.pc_written = true;
  o.new_pc = value & (thumb_state(s) ? ~1u : ~3u);
  o.result = StepResult::Branched;
}

// Register value as an operand: R15 reads ahead of the instruction.
u32 operand_reg(const CpuState& s, const DecodedInsn& d, unsigned n, u32 pc_ahead) {
  // Derived from the instruction's own address rather than from s.R[15], which still holds that
  // address without the pipeline offset.
  return n == 15 ? d.address + pc_ahead : s.R[n];
}

u32 pc_ahead(const DecodedInsn& d) { return d.thumb ? 4u : 8u; }

void data_processing(CpuState& s, const DecodedInsn& d, Outcome& o) {
  // ARM register-specified shifts read R15 one word further ahead.
  const u32 ahead = (!d.thumb && d.shift_by_register) ? 12u : pc_ahead(d);
  const bool carry_in = carry_flag(s);
  u32 op2;
  // Starts as the current C flag, so an immediate marked kLeaveCarry passes it on unchanged.
  bool shift_carry = carry_in;
  if (d.is_register == 0) {
    op2 = d.imm;
    if (d.imm_carry != kLeaveCarry) {
      shift_carry = d.imm_carry != 0;
    }
  } else {
    const u32 value = operand_reg(s, d, d.rm, ahead);
    u32 amount = d.shift_amount;
    if (d.shift_by_register) {
      // Only the low byte of the register counts: 0x101 shifts by 1. Reading it costs one more
      // cycle.
      amount = operand_reg(s, d, d.rs, ahead) & 0xFF;
      o.cycles += 1;
    }
    const ShiftResult shifted = barrel_shift(value, d.shift_type, amount, !d.shift_by_register, carry_in);
    op2 = shifted.value;
    shift_carry = shifted.carry;
  }
  u32 a;
  if (d.thumb && d.rn == 15 && d.is_register == 0) {
    // The base is word-aligned here: at address 0x102 it is 0x106 & ~3 = 0x104.
    a = (d.address + 4) & ~3u; // add rd, pc, #imm
  } else {
    a = operand_reg(s, d, d.rn, ahead);
  }

  // Both carries go in: the one out of the shifter, and the C flag from before the instruction.
  const AluResult r = alu(d.kind, a, op2, shift_carry, carry_in);
  const u32 result = r.value;
  const bool compare = is_compare(d.kind);

  if (d.rd == 15 && !compare) {
    // The restore runs before write_pc, so the target is aligned for the state being returned to.
    // In a mode without an SPSR it returns false, and the instruction becomes a plain jump that
    // still sets the flags below.
    if (d.set_flags && restore_cpsr_from_spsr(s)) {
      write_pc(s, o, result);
      o.result = StepResult::ExceptionReturn;
      return;
    }
    write_pc(s, o, result);
  } else if (!compare) {
    s.R[d.rd] = result;
  } else if (d.rd == 15 && d.set_flags && restore_cpsr_from_spsr(s)) {
    // The old comparison-to-PC form: CPSR comes back from SPSR instead of
    // taking the flags, and the pipeline goes on undisturbed.
    return;
  }
  if (d.set_flags) {
    s.cpsr = cpsr_with_alu_flags(s.cpsr, d.kind, r);
  }
}

u32 transfer_width(InsnKind kind) {
  switch (kind) {
  case InsnKind::Ldr:
  case InsnKind::Str:
    return 4;
  case InsnKind::Ldrb:
  case InsnKind::Strb:
  case InsnKind::Ldrsb:
    return 1;
  // Ldrh, Strh and Ldrsh. An odd Ldrsh reads a single byte but is still charged as a halfword.
  default:
    return 2;
  }
}

// The cost of `c` data-access cycles once the prefetcher's overlap is
// taken into account, as a delta to add (wrapping arithmetic).
u32 prefetch_delta(Bus& bus, const DecodedInsn& d, u32 c) {
  // When the adjusted cost is the smaller one, the difference wraps: 1 - 3 gives 0xFFFFFFFE, and
  // adding that takes 2 cycles off the total.
  return bus.prefetch_adjust(c, d.address, d.thumb) - c;
}

void single_transfer(CpuState& s, Bus& bus, const DecodedInsn& d, Outcome& o) {
  u32 base = operand_reg(s, d, d.base, pc_ahead(d));
  if (d.thumb && d.base == 15) {
    // Thumb literal loads count from the word-aligned PC, as the PC-relative add does.
    base = (d.address + 4) & ~3u;
  }
  u32 offset = d.offset_imm;
  if (d.register_offset) {
    offset = barrel_shift(s.R[d.offset_reg], d.offset_shift_type, d.offset_shift_amount, true, carry_flag(s))
                 .value;
  }
  const u32 moved = d.up ? base + offset : base - offset;
  // Post-indexed forms access the old base; the moved address then matters only for writeback.
  const u32 addr = d.pre_index ? moved : base;
  const u32 width = transfer_width(d.kind);
  const u32 access = bus.access_cycles(addr, width, false);
  o.cycles += access;

  if (d.load) {
    const u32 value = load_value(bus, d.kind, addr);
    // Writeback goes before the write to rd, so that when both name one register the loaded value
    // is what remains.
    if (d.writeback) {
      s.R[d.base] = moved;
    }
    if (d.rd == 15) {
      write_pc(s, o, value);
    } else {
      s.R[d.rd] = value; // a loaded base register wins over writeback
    }
    // Addresses below 0x08000000 are off the cartridge bus. A load passes one cycle more than a
    // store, for its extra internal cycle.
    if (addr < 0x08000000u) {
      o.cycles += prefetch_delta(bus, d, access + 1);
    }
    return;
  }
  // Read before writeback, so storing the base register itself stores its old value. R15 is stored
  // as the instruction's address plus 12.
  const u32 value = d.rd == 15 ? d.address + 12 : s.R[d.rd];
  store_value(bus, d.kind, addr, value);
  if (d.writeback) {
    s.R[d.base] = moved;
  }
  if (addr < 0x08000000u) {
    o.cycles += prefetch_delta(bus, d, access);
  }
}

void block_transfer(CpuState& s, Bus& bus, const DecodedInsn& d, Outcome& o) {
  // An empty list transfers R15 alone, yet moves the base by 0x40, as if all sixteen registers had
  // been listed.
  const u32 list = d.reg_list == 0 ? 0x8000u : d.reg_list;
  const u32 span = d.reg_list == 0 ? 0x40u : 4u * static_cast<u32>(std::popcount(d.reg_list));
  const u32 base = s.R[d.base];
  const u32 new_base = d.up ? base + span : base - span;
  // Finds the lowest address, since registers go in ascending order upwards in memory for either
  // direction. With base 0x1000 and three registers, decrement-before starts at 0xFF4 and
  // decrement-after at 0xFF8.
  u32 addr = d.up ? base + (d.pre_index ? 4u : 0u) : base - span + (d.pre_index ? 0u : 4u);
  const bool base_in_list = ((list >> d.base) & 1u) != 0;
  // With S and no PC to load, the User bank is transferred.
  const bool user_bank = d.psr_or_user && !(d.load && (list & 0x8000u));

  u32 access = 0;
  bool first = true;
  for (unsigned r = 0; r < 16; ++r) {
    if (((list >> r) & 1u) == 0) {
      continue;
    }
    // A word in another region than the one before starts a new burst.
    access += bus.access_cycles(addr, 4, !first && (addr >> 24) == ((addr - 4) >> 24));
    if (d.load) {
      const u32 value = bus.read32(addr & ~3u);
      if (r == 15) {
        // Kept raw for now; the T bit that decides its alignment may still change when the CPSR is
        // restored below.
        o.new_pc = value;
        o.pc_written = true;
      } else if (user_bank) {
        user_register(s, r) = value;
      } else {
        s.R[r] = value;
      }
    } else {
      u32 value;
      if (r == 15) {
        value = d.thumb ? ((d.address + 4) & ~2u) + 4 : d.address + 12;
      } else if (r == d.base && d.writeback) {
        // With base r3 and list {r1, r3}, r1 is stored first, so r3's slot receives the new base;
        // with {r3, r4} it receives the old one.
        value = (list & ((1u << r) - 1)) == 0 ? base : new_base; // lowest listed keeps the old base
      } else {
        value = user_bank ? user_register(s, r) : s.R[r];
      }
      bus.write32(addr & ~3u, value);
    }
    first = false;
    addr += 4;
  }
  o.cycles += access;
  // A loaded base beats writeback. This must precede the CPSR restore below, which can switch
  // banks: afterwards R[13] might belong to another mode.
  if (d.writeback && !(d.load && base_in_list)) {
    s.R[d.base] = new_base;
  }
  if (o.pc_written) {
    const u32 value = o.new_pc;
    if (d.psr_or_user && restore_cpsr_from_spsr(s)) {
      write_pc(s, o, value);
      o.result = StepResult::ExceptionReturn;
    } else {
      write_pc(s, o, value);
    }
  }
  // The cartridge prefetcher runs beside transfers that keep off the
  // cartridge bus.
  if (addr - 4 < 0x08000000u) {
    o.cycles += prefetch_delta(bus, d, access + (d.load ? 1u : 0u));
  }
}

void swap(CpuState& s, Bus& bus, const DecodedInsn& d, Outcome& o) {
  // Address and stored value are both taken before rd is written, so rd may be the same register
  // as either.
  const u32 addr = s.R[d.rn];
  const u32 stored = s.R[d.rm];
  const bool byte = d.kind == InsnKind::Swpb;
  s.R[d.rd] = swap_memory(bus, byte, addr, stored);
  const u32 access = bus.access_cycles(addr, byte ? 1 : 4, false);
  o.cycles += 2 * access;
  if (addr < 0x08000000u) {
    o.cycles += 2 * prefetch_delta(bus, d, access + 1);
  }
}

void multiply(CpuState& s, Bus& bus, const DecodedInsn& d, Outcome& o) {
  const u32 rm = s.R[d.rm];
  const u32 rs = s.R[d.rs];
  u32 extra = 0;
  // Stays true for Mul and Mla: the low 32 bits are the same either way, but their timing also
  // ends early on leading ones.
  bool is_signed = true;
  switch (d.kind) {
  case InsnKind::Mul:
  case InsnKind::Mla: {
    u32 result = rm * rs;
    if (d.kind == InsnKind::Mla) {
      result += s.R[d.rn];
      extra = 1;
    }
    s.R[d.rd] = result;
    if (d.set_flags) {
      s.cpsr = cpsr_with_multiply_flags(s.cpsr, result);
    }
    break;
  }
  default: {
    is_signed = d.kind == InsnKind::Smull || d.kind == InsnKind::Smlal;
    const bool accumulate = d.kind == InsnKind::Umlal || d.kind == InsnKind::Smlal;
    // Both signed operands are widened to 64 bits before multiplying, so the high half is exact.
    u64 result = is_signed ? static_cast<u64>(static_cast<std::int64_t>(static_cast<std::int32_t>(rm)) *
                                              static_cast<std::int32_t>(rs))
                           : u64{rm} * rs;
    if (accumulate) {
      // For long multiplies rd holds the high word and rn the low word; both are read here before
      // they are overwritten.
      result += (u64{s.R[d.rd]} << 32) | s.R[d.rn];
    }
    extra = accumulate ? 2 : 1;
    s.R[d.rn] = static_cast<u32>(result);
    s.R[d.rd] = static_cast<u32>(result >> 32);
    if (d.set_flags) {
      s.cpsr = cpsr_with_long_multiply_flags(s.cpsr, result);
    }
    break;
  }
  }
  const u32 c = multiplier_cycles(rs, is_signed) + extra;
  o.cycles += c;
  o.cycles += prefetch_delta(bus, d, c);
}

void psr_transfer(CpuState& s, const DecodedInsn& d) {
  if (d.kind == InsnKind::Mrs) {
    s.R[d.rd] = read_psr(s, d.use_spsr);
    return;
  }
  write_psr(s, d.use_spsr, d.is_register ? operand_reg(s, d, d.rm, pc_ahead(d)) : d.imm, d.field_mask);
}

void branch(CpuState& s, const DecodedInsn& d, Outcome& o) {
  switch (d.kind) {
  case InsnKind::B:
    write_pc(s, o, d.target);
    break;
  case InsnKind::Bl:
    s.R[14] = d.address + (d.thumb ? 2u : 4u);
    write_pc(s, o, d.target);
    break;
  case InsnKind::Bx: {
    const u32 target = operand_reg(s, d, d.rm, pc_ahead(d));
    // Bit 0 of the target selects the state: 0x08000101 sets T and continues at 0x08000100.
    s.cpsr = (target & 1u) != 0 ? (s.cpsr | CPSR_T_BIT) : (s.cpsr & ~CPSR_T_BIT);
    o.pc_written = true;
    o.new_pc = target & ~1u;
    o.result = StepResult::Branched;
    break;
  }
  case InsnKind::BlHi:
    // First half of the Thumb long branch: R14 carries the partial target until BlLo adds the low
    // offset.
    s.R[14] = d.target;
    break;
  default: { // BlLo
    // Must be computed before R14 is replaced by the return address, whose bit 0 is set so that a
    // Bx through it comes back in Thumb state.
    const u32 target = (s.R[14] + d.comment) & ~1u;
    s.R[14] = (d.address + 2) | 1u;
    write_pc(s, o, target);
    break;
  }
  }
}

u32 base_cycles(InsnKind kind) {
  switch (kind) {
  case InsnKind::B:
  case InsnKind::Bl:
  case InsnKind::Bx:
  case InsnKind::Blx:
  case InsnKind::BlLo:
  case InsnKind::Swi:
    return 3;
  case InsnKind::Ldr:
  case InsnKind::Ldrb:
  case InsnKind::Ldrh:
  case InsnKind::Ldrsb:
  case InsnKind::Ldrsh:
  case InsnKind::Ldm:
  case InsnKind::Swp:
  case InsnKind::Swpb:
    return 2;
  default:
    return 1;
  }
}

bool is_branch_kind(InsnKind kind) { return kind_between(kind, InsnKind::B, InsnKind::BlLo); }

// Transfers and multiplies fetch their next opcode non-sequentially.
bool fetches_nonsequential(InsnKind kind) {
  return kind_between(kind, InsnKind::Ldr, InsnKind::Stm) ||
         kind_between(kind, InsnKind::Mul, InsnKind::Smlal);
}

} // namespace

// The save chip (0x0E000000-0x0FFFFFFF) sits on an 8-bit bus that sees the
// full address: every width reads that one byte in all lanes, and a store
// writes the byte lane the address selects.
namespace {
// Shifting by 25 drops bit 24, so top bytes 0x0E and 0x0F both give 7.
bool on_byte_bus(u32 addr) { return (addr >> 25) == 7; }
} // namespace

// The save chip's byte in the lanes a load of `kind` takes (rare: kept
// out of the common path).
[[gnu::noinline]] std::uint32_t load_from_byte_bus(Bus& bus, InsnKind kind, std::uint32_t addr) {
  const u32 byte = bus.read8(addr);
  switch (kind) {
  case InsnKind::Ldr:
    // Copies the byte to all four lanes: 0x5A becomes 0x5A5A5A5A.
    return byte * 0x01010101u;
  case InsnKind::Ldrh: // the halfword rotates as from any odd address
    // An odd address turns 0x5A5A into 0x5A00005A.
    return (addr & 1u) ? rotate_right(byte * 0x0101u, 8) : byte * 0x0101u;
  case InsnKind::Ldrsh:
    if ((addr & 1u) == 0) {
      return static_cast<u32>(static_cast<std::int32_t>(static_cast<std::int16_t>(byte * 0x0101u)));
    }
    [[fallthrough]];
  case InsnKind::Ldrsb:
    return static_cast<u32>(static_cast<std::int32_t>(static_cast<std::int8_t>(byte)));
  default:
    return byte;
  }
}

std::uint32_t load_value(Bus& bus, InsnKind kind, std::uint32_t addr) {
  if (on_byte_bus(addr)) [[unlikely]] {
    return load_from_byte_bus(bus, kind, addr);
  }
  switch (kind) {
  case InsnKind::Ldr:
    // The addressed byte ends up lowest: the word 0x44332211 read at offset 1 gives 0x11443322.
    return rotate_right(bus.read32(addr & ~3u), 8 * (addr & 3u));
  case InsnKind::Ldrb:
    return bus.read8(addr);
  case InsnKind::Ldrh: {
    const u32 h = bus.read16(addr & ~1u);
    return (addr & 1u) ? rotate_right(h, 8) : h;
  }
  case InsnKind::Ldrsb:
    return static_cast<u32>(static_cast<std::int32_t>(static_cast<std::int8_t>(bus.read8(addr))));
  default: // Ldrsh: an odd address loads the byte and sign-extends it
    if (addr & 1u) {
      return static_cast<u32>(static_cast<std::int32_t>(static_cast<std::int8_t>(bus.read8(addr))));
    }
    return static_cast<u32>(static_cast<std::int32_t>(static_cast<std::int16_t>(bus.read16(addr))));
  }
}

void store_value(Bus& bus, InsnKind kind, std::uint32_t addr, std::uint32_t value) {
  if (on_byte_bus(addr)) {
    // Storing the word 0x44332211 at an address ending in binary 10 picks lane 2 and writes 0x33.
    const u32 lane = kind == InsnKind::Str ? (addr & 3) : (kind == InsnKind::Strh ? (addr & 1) : 0);
    bus.write8(addr, static_cast<std::uint8_t>(value >> (8 * lane)));
    return;
  }
  switch (kind) {
  case InsnKind::Str:
    bus.write32(addr & ~3u, value);
    break;
  case InsnKind::Strb:
    bus.write8(addr, static_cast<std::uint8_t>(value));
    break;
  default:
    bus.write16(addr & ~1u, static_cast<std::uint16_t>(value));
    break;
  }
}

std::uint32_t swap_memory(Bus& bus, bool byte, std::uint32_t addr, std::uint32_t stored) {
  if (byte) {
    const u32 old = bus.read8(addr);
    bus.write8(addr, static_cast<std::uint8_t>(stored));
    return old;
  }
  const u32 old = rotate_right(bus.read32(addr & ~3u), 8 * (addr & 3u));
  bus.write32(addr & ~3u, stored);
  return old;
}

// For rs = 0xFFFFFF80 the signed count is 1, since the upper 24 bits are all ones, while the
// unsigned count is 4.
std::uint32_t multiplier_cycles(std::uint32_t rs, bool is_signed) {
  if (is_signed) {
    if ((rs >> 8) == 0 || (rs >> 8) == 0xFFFFFFu) {
      return 1;
    }
    if ((rs >> 16) == 0 || (rs >> 16) == 0xFFFFu) {
      return 2;
    }
    if ((rs >> 24) == 0 || (rs >> 24) == 0xFFu) {
      return 3;
    }
    return 4;
  }
  return rs < 0x100u ? 1 : (rs < 0x10000u ? 2 : (rs < 0x1000000u ? 3 : 4));
}

StepResult execute(CpuState& s, Bus& bus, const DecodedInsn& d, std::uint32_t* cycles) {
  const u32 size = d.thumb ? 2u : 4u;
  if (d.undefined || d.kind == InsnKind::UND) {
    *cycles = 1;
    return StepResult::Undefined;
  }
  if (d.kind == InsnKind::Blx || d.kind >= InsnKind::Count) {
    *cycles = 1;
    return StepResult::NotImplemented;
  }
  // A failed condition still costs the opcode fetch and moves R15 on. Software interrupts are
  // tested after this, so one whose condition fails is skipped like other instructions.
  if (!condition_passes(d.cond, s.cpsr)) {
    *cycles = bus.fetch_waits(d.address, d.thumb, true) + 1;
    s.R[15] = d.address + size;
    return StepResult::Normal;
  }
  // R15 stays on the SWI itself; entering the exception is left to the caller.
  if (d.kind == InsnKind::Swi) {
    *cycles = bus.fetch_waits(d.address, d.thumb, true) + 3;
    return StepResult::SoftwareInterrupt;
  }

  Outcome o;
  o.cycles = base_cycles(d.kind);
  const bool was_thumb = d.thumb;
  switch (d.kind) {
  case InsnKind::Ldr:
  case InsnKind::Str:
  case InsnKind::Ldrb:
  case InsnKind::Strb:
  case InsnKind::Ldrh:
  case InsnKind::Strh:
  case InsnKind::Ldrsb:
  case InsnKind::Ldrsh:
    single_transfer(s, bus, d, o);
    break;
  case InsnKind::Ldm:
  case InsnKind::Stm:
    block_transfer(s, bus, d, o);
    break;
  case InsnKind::Swp:
  case InsnKind::Swpb:
    swap(s, bus, d, o);
    break;
  case InsnKind::Mul:
  case InsnKind::Mla:
  case InsnKind::Umull:
  case InsnKind::Umlal:
  case InsnKind::Smull:
  case InsnKind::Smlal:
    multiply(s, bus, d, o);
    break;
  case InsnKind::Mrs:
  case InsnKind::Msr:
    psr_transfer(s, d);
    break;
  case InsnKind::B:
  case InsnKind::Bl:
  case InsnKind::Bx:
  case InsnKind::BlHi:
  case InsnKind::BlLo:
    branch(s, d, o);
    break;
  // The kinds left over here are the data-processing ones, And to Mvn; a new kind without a case
  // above would be run as one of them.
  default:
    data_processing(s, d, o);
    break;
  }

  // Charged for the state the instruction was fetched in, even if it has since changed the T bit.
  o.cycles += bus.fetch_waits(d.address, was_thumb, !fetches_nonsequential(d.kind));
  if (o.pc_written) {
    // Branch kinds already count these two refill cycles in their base cost of 3.
    if (!is_branch_kind(d.kind)) {
      o.cycles += 2;
    }
    // Read again because Bx or an exception return may have switched state; the two refill fetches
    // use the new width.
    const bool thumb = thumb_state(s);
    o.cycles += bus.fetch_waits(o.new_pc, thumb, true) + bus.fetch_waits(o.new_pc, thumb, false);
    s.R[15] = o.new_pc;
  } else {
    s.R[15] = d.address + size;
  }
  // The prefetch corrections are negative; a swap from the cartridge with
  // slow first accesses would otherwise come to less than nothing.
  *cycles = static_cast<std::int32_t>(o.cycles) < 1 ? 1u : o.cycles;
  return o.result;
}

StepResult step(CpuState& s, Bus& bus, std::uint32_t* cycles) {
  const u32 pc = s.R[15];
  // The T bit selects both the fetch width and the decoder; pc is recorded in the instruction as
  // the address that later PC-relative work uses.
  const DecodedInsn insn = thumb_state(s) ? decode_thumb(bus.read16(pc), pc) : decode_arm(bus.read32(pc), pc);
  *cycles = 1;
  return execute(s, bus, insn, cycles);
}

} // namespace armv4t
