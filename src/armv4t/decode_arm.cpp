/*
 * Turns one 32-bit ARM opcode into a DecodedInsn without touching CPU or memory. decode_arm stores
 * the address, raw word and condition, then tests the encoding classes in order and hands the word
 * to the decoder of the first that matches. The order matters, because BX, multiplies, swaps,
 * halfword transfers and PSR transfers all sit in gaps of the data-processing space. Each path
 * starts from a zeroed record and sets only its own fields; a pattern that no class takes comes
 * back with undefined set.
 */
#include "armv4t/insn.hpp"

namespace armv4t {

namespace {

constexpr std::uint32_t bits(std::uint32_t value, int low, int count) {
  return (value >> low) & ((1u << count) - 1);
}
constexpr bool bit(std::uint32_t value, int n) { return ((value >> n) & 1u) != 0; }
constexpr std::uint8_t reg(std::uint32_t value, int low) {
  return static_cast<std::uint8_t>((value >> low) & 15u);
}

constexpr std::uint32_t ror(std::uint32_t value, std::uint32_t amount) {
  amount &= 31;
  // Zero is handled apart because a left shift by 32 is undefined in C++.
  return amount == 0 ? value : (value >> amount) | (value << (32 - amount));
}

// Operand 2 of data processing and MSR: a rotated immediate or a shifted
// register.
void decode_operand2(std::uint32_t op, DecodedInsn& d) {
  if (bit(op, 25)) {
    const std::uint32_t rotate = bits(op, 8, 4) * 2;
    d.imm = ror(op & 0xFF, rotate);
    // An unrotated immediate leaves the carry alone; otherwise the carry is bit 31 of the result.
    // With low bits 0x4FF the rotate is 8, so imm becomes 0xFF000000 and the carry 1.
    d.imm_carry = rotate == 0 ? kLeaveCarry : static_cast<std::uint8_t>(d.imm >> 31);
    return;
  }
  d.is_register = 1;
  d.rm = reg(op, 0);
  d.shift_type = static_cast<ShiftType>(bits(op, 5, 2));
  if (bit(op, 4)) {
    d.shift_by_register = true;
    d.rs = reg(op, 8);
    // For a register shift this holds the register's number, not an amount, so shift_by_register
    // must be checked before it is used.
    d.shift_amount = d.rs;
  } else {
    d.shift_amount = static_cast<std::uint8_t>(bits(op, 7, 5));
    // An immediate ROR by 0 encodes RRX. LSR and ASR by 0, which the architecture reads as 32, are
    // passed on with amount 0.
    if (d.shift_type == ShiftType::Ror && d.shift_amount == 0) {
      d.shift_type = ShiftType::Rrx;
    }
  }
}

void decode_block_transfer(std::uint32_t op, DecodedInsn& d) {
  d.load = bit(op, 20);
  d.kind = d.load ? InsnKind::Ldm : InsnKind::Stm;
  d.pre_index = bit(op, 24);
  d.up = bit(op, 23);
  d.psr_or_user = bit(op, 22);
  d.writeback = bit(op, 21);
  d.base = d.rn = reg(op, 16);
  d.reg_list = static_cast<std::uint16_t>(op & 0xFFFF);
  if (d.load && bit(op, 15)) {
    d.writes_pc = d.ends_block = true;
  }
}

void decode_single_transfer(std::uint32_t op, DecodedInsn& d) {
  if (bit(op, 25) && bit(op, 4)) {
    d.undefined = true;
    return;
  }
  d.load = bit(op, 20);
  d.byte_or_signed = bit(op, 22);
  d.kind = d.load ? (d.byte_or_signed ? InsnKind::Ldrb : InsnKind::Ldr)
                  : (d.byte_or_signed ? InsnKind::Strb : InsnKind::Str);
  d.pre_index = bit(op, 24);
  d.up = bit(op, 23);
  // Post-indexed transfers write the base back whatever bit 21 says.
  d.writeback = bit(op, 21) || !d.pre_index;
  d.base = d.rn = reg(op, 16);
  d.rd = reg(op, 12);
  if (bit(op, 25)) {
    d.register_offset = true;
    d.offset_reg = d.rm = reg(op, 0);
    d.offset_shift_type = static_cast<ShiftType>(bits(op, 5, 2));
    d.offset_shift_amount = static_cast<std::uint8_t>(bits(op, 7, 5));
    if (d.offset_shift_type == ShiftType::Ror && d.offset_shift_amount == 0) {
      d.offset_shift_type = ShiftType::Rrx;
    }
  } else {
    // The offset is kept as a magnitude; its sign is in `up`.
    d.offset_imm = op & 0xFFF;
  }
  if (d.load && d.rd == 15) {
    d.writes_pc = d.ends_block = true;
  }
}

// Multiplies and swaps; false when the pattern belongs elsewhere.
bool decode_multiply_or_swap(std::uint32_t op, DecodedInsn& d) {
  switch (bits(op, 23, 5)) {
  case 0:
    d.kind = bit(op, 21) ? InsnKind::Mla : InsnKind::Mul;
    break;
  case 1:
    // Bits 21 and 22 are added to Umull, so the enum must keep the four long multiplies together
    // in encoding order.
    d.kind = static_cast<InsnKind>(static_cast<std::uint16_t>(InsnKind::Umull) + bits(op, 21, 2));
    break;
  case 2:
    if (bits(op, 20, 2) != 0) {
      // Nothing in `d` has changed yet. The caller goes on to the halfword decoder, where bits 5
      // and 6 are zero, and the word ends as undefined.
      return false;
    }
    d.kind = bit(op, 22) ? InsnKind::Swpb : InsnKind::Swp;
    d.base = d.rn = reg(op, 16);
    d.rd = reg(op, 12);
    d.rm = reg(op, 0);
    return true;
  default:
    return false;
  }
  d.set_flags = bit(op, 20);
  d.rd = reg(op, 16); // RdHi for long multiplies
  d.rn = reg(op, 12); // accumulator, or RdLo
  d.rs = reg(op, 8);
  d.rm = reg(op, 0);
  return true;
}

void decode_halfword_transfer(std::uint32_t op, DecodedInsn& d) {
  d.load = bit(op, 20);
  const std::uint32_t sh = bits(op, 5, 2);
  if (d.load) {
    d.kind =
        sh == 1 ? InsnKind::Ldrh : (sh == 2 ? InsnKind::Ldrsb : (sh == 3 ? InsnKind::Ldrsh : InsnKind::UND));
  } else {
    d.kind = sh == 1 ? InsnKind::Strh : InsnKind::UND;
  }
  if (d.kind == InsnKind::UND) {
    d.undefined = true;
    return;
  }
  d.byte_or_signed = sh >= 2;
  d.pre_index = bit(op, 24);
  d.up = bit(op, 23);
  d.writeback = bit(op, 21) || !d.pre_index;
  d.base = d.rn = reg(op, 16);
  d.rd = reg(op, 12);
  if (bit(op, 22)) {
    // The 8-bit offset is split around the bits that mark this class: high nibble 1 and low nibble
    // 2 give 0x12.
    d.offset_imm = (bits(op, 8, 4) << 4) | bits(op, 0, 4);
  } else {
    d.register_offset = true;
    d.offset_reg = d.rm = reg(op, 0);
    d.offset_shift_type = ShiftType::Lsl;
  }
  if (d.load && d.rd == 15) {
    d.writes_pc = d.ends_block = true;
  }
}

void decode_psr_transfer(std::uint32_t op, DecodedInsn& d) {
  d.use_spsr = bit(op, 22);
  if (!bit(op, 21)) {
    d.kind = InsnKind::Mrs;
    d.rd = reg(op, 12);
    return;
  }
  d.kind = InsnKind::Msr;
  d.field_mask = static_cast<std::uint8_t>(bits(op, 16, 4));
  decode_operand2(op, d);
  d.shift_by_register = false; // MSR takes Rm unshifted
  d.shift_type = ShiftType::Lsl;
  d.shift_amount = 0;
}

void decode_data_processing(std::uint32_t op, DecodedInsn& d) {
  const std::uint32_t opcode = bits(op, 21, 4);
  d.kind = data_processing_kind(opcode);
  d.set_flags = bit(op, 20);
  d.rn = reg(op, 16);
  d.rd = reg(op, 12);
  decode_operand2(op, d);
  // TST, TEQ, CMP and CMN have no destination, so 15 in their Rd field is no jump.
  const bool compare = opcode >= 8 && opcode <= 11;
  if (d.rd == 15 && !compare) {
    d.writes_pc = d.ends_block = true;
    d.is_return = d.is_register == 1 && d.rm == 14 && d.kind == InsnKind::Mov;
  }
}

} // namespace

DecodedInsn decode_arm(std::uint32_t op, std::uint32_t address) {
  DecodedInsn d{};
  d.address = address;
  d.raw = op;
  d.cond = static_cast<std::uint8_t>(op >> 28);

  // This must come before the data-processing space: its bits there read as a TEQ without S, which
  // would be decoded as an MSR.
  if ((op & 0x0FFFFFF0u) == 0x012FFF10u) {
    d.kind = InsnKind::Bx;
    d.rm = reg(op, 0);
    d.is_return = d.rm == 14;
    d.writes_pc = d.ends_block = true;
    return d;
  }
  if (bits(op, 25, 3) == 0b101) {
    d.link = bit(op, 24);
    d.kind = d.link ? InsnKind::Bl : InsnKind::B;
    const std::uint32_t offset = (op & 0x00FFFFFFu) | ((op & 0x00800000u) ? 0xFF000000u : 0);
    // The PC reads 8 ahead of the instruction, and the offset counts words. A field of 0xFFFFFE
    // extends to -2, giving address + 8 - 8, a branch to itself.
    d.target = address + 8 + offset * 4;
    d.is_call = d.link;
    d.writes_pc = d.ends_block = true;
    return d;
  }
  if (bits(op, 24, 4) == 0xF) {
    d.kind = InsnKind::Swi;
    d.comment = op & 0x00FFFFFFu;
    d.ends_block = true;
    return d;
  }
  if (bits(op, 25, 3) == 0b100) {
    decode_block_transfer(op, d);
    return d;
  }
  if (bits(op, 26, 2) == 0b01) {
    decode_single_transfer(op, d);
    return d;
  }
  if (bits(op, 26, 2) == 0b00) {
    if (!bit(op, 25) && bits(op, 4, 4) == 0b1001 && decode_multiply_or_swap(op, d)) {
      return d;
    }
    // A shift by register has bit 7 clear, so bits 4 and 7 both set cannot be an operand 2.
    if (!bit(op, 25) && bit(op, 7) && bit(op, 4)) {
      decode_halfword_transfer(op, d);
      return d;
    }
    const std::uint32_t opcode = bits(op, 21, 4);
    // A compare without S would have no effect; those encodings hold MRS and MSR.
    if (!bit(op, 20) && opcode >= 8 && opcode <= 11) {
      decode_psr_transfer(op, d);
      return d;
    }
    decode_data_processing(op, d);
    return d;
  }
  // The coprocessor encodings end up here.
  d.undefined = true;
  return d;
}

} // namespace armv4t
