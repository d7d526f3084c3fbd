/*
 * Turns one 16-bit Thumb opcode into the DecodedInsn record that the ARM decoder also returns, so
 * one executor can run both. decode_thumb starts from a zeroed record, splits on the top three
 * opcode bits and then on narrower fields, and hands the crowded groups to helpers. Fields that
 * are left alone keep their zero meaning, such as an immediate operand, no flag update or no
 * writeback. No CPU state is read here; whatever depends on register contents waits for execution.
 */
#include "armv4t/insn.hpp"

namespace armv4t {

namespace {

constexpr std::uint32_t bits(std::uint32_t value, int low, int count) {
  // count must stay below 32, because shifting a 32-bit one by 32 is undefined.
  return (value >> low) & ((1u << count) - 1);
}
constexpr bool bit(std::uint32_t value, int n) { return ((value >> n) & 1u) != 0; }
constexpr std::uint8_t low_reg(std::uint32_t value, int low) {
  return static_cast<std::uint8_t>((value >> low) & 7u);
}

constexpr std::uint32_t sign_extend(std::uint32_t value, int width) {
  // Flipping the sign bit and subtracting it again copies it upward: for width 8, 0xFE becomes
  // 0x7E, and taking off 0x80 gives 0xFFFFFFFE, which is -2.
  const std::uint32_t sign = 1u << (width - 1);
  return (value ^ sign) - sign;
}

// Rd = Rn <op> Rm (unshifted register operand).
void register_operand(DecodedInsn& d, std::uint8_t rm) {
  d.is_register = 1;
  d.rm = rm;
  d.shift_type = ShiftType::Lsl;
}

void immediate_operand(DecodedInsn& d, std::uint32_t value) {
  d.imm = value;
  // Thumb immediates are not rotated, so there is no shifter carry and a flag-setting move must
  // leave C as it was.
  d.imm_carry = kLeaveCarry;
}

void transfer(DecodedInsn& d, InsnKind kind, std::uint8_t rd, std::uint8_t base) {
  d.kind = kind;
  d.rd = rd;
  d.base = d.rn = base;
  d.pre_index = true;
  d.up = true;
  d.load = kind == InsnKind::Ldr || kind == InsnKind::Ldrb || kind == InsnKind::Ldrh ||
           kind == InsnKind::Ldrsb || kind == InsnKind::Ldrsh;
  d.byte_or_signed =
      kind == InsnKind::Ldrb || kind == InsnKind::Strb || kind == InsnKind::Ldrsb || kind == InsnKind::Ldrsh;
}

void register_offset(DecodedInsn& d, std::uint8_t rm) {
  d.register_offset = true;
  d.offset_reg = d.rm = rm;
  d.offset_shift_type = ShiftType::Lsl;
}

void decode_alu(std::uint32_t op, DecodedInsn& d) {
  // Indexed by opcode bits 6-9. The four shift operations become Mov, since the executor shifts
  // operand 2 on the way in.
  static constexpr InsnKind kKinds[16] = {InsnKind::And, InsnKind::Eor, InsnKind::Mov, InsnKind::Mov,
                                          InsnKind::Mov, InsnKind::Adc, InsnKind::Sbc, InsnKind::Mov,
                                          InsnKind::Tst, InsnKind::Rsb, InsnKind::Cmp, InsnKind::Cmn,
                                          InsnKind::Orr, InsnKind::Mul, InsnKind::Bic, InsnKind::Mvn};
  const std::uint32_t alu = bits(op, 6, 4);
  const std::uint8_t rd = low_reg(op, 0);
  const std::uint8_t rs = low_reg(op, 3);
  d.kind = kKinds[alu];
  d.set_flags = true;
  d.rd = d.rn = rd;
  switch (alu) {
  case 2:   // lsl
  case 3:   // lsr
  case 4:   // asr
  case 7: { // ror
    static constexpr ShiftType kShift[8] = {ShiftType::Lsl, ShiftType::Lsl, ShiftType::Lsl, ShiftType::Lsr,
                                            ShiftType::Asr, ShiftType::Lsl, ShiftType::Lsl, ShiftType::Ror};
    d.is_register = 1;
    d.rm = rd;
    d.shift_type = kShift[alu];
    d.shift_by_register = true;
    // shift_by_register makes the executor read the amount from rs; shift_amount then merely
    // repeats the register number.
    d.rs = d.shift_amount = rs;
    break;
  }
  case 9: // neg: rsbs rd, rs, #0
    d.rn = rs;
    immediate_operand(d, 0);
    break;
  case 13: // mul: the destination is also the multiplier
    d.rm = rs;
    // The executor times a multiply by rs, so the old value of rd sets the cycle count.
    d.rs = rd;
    break;
  default:
    register_operand(d, rs);
    break;
  }
}

void decode_hi_register(std::uint32_t op, DecodedInsn& d) {
  // Bit 7 is the top bit of rd, while rm takes four bits in a row. 0x4770 thus gives rm 14 and,
  // with 3 in bits 8-9, a Bx marked as a return.
  const std::uint8_t rd = static_cast<std::uint8_t>((bit(op, 7) ? 8 : 0) | bits(op, 0, 3));
  const std::uint8_t rm = static_cast<std::uint8_t>(bits(op, 3, 4));
  switch (bits(op, 8, 2)) {
  case 0:
    d.kind = InsnKind::Add;
    d.rd = d.rn = rd;
    register_operand(d, rm);
    break;
  case 1:
    d.kind = InsnKind::Cmp;
    d.set_flags = true;
    d.rn = rd;
    register_operand(d, rm);
    // Leaves before the rd check below, because a compare with R15 writes no register. d.rd stays
    // 0, so the executor does not take it for the comparison-to-PC form.
    return;
  case 2:
    d.kind = InsnKind::Mov;
    d.rd = rd;
    register_operand(d, rm);
    break;
  default:
    d.kind = InsnKind::Bx;
    d.rm = rm;
    d.is_return = rm == 14;
    d.writes_pc = d.ends_block = true;
    return;
  }
  if (rd == 15) {
    d.writes_pc = d.ends_block = true;
    d.is_return = d.kind == InsnKind::Mov && rm == 14;
  }
}

void decode_push_pop(std::uint32_t op, DecodedInsn& d) {
  d.load = bit(op, 11);
  d.kind = d.load ? InsnKind::Ldm : InsnKind::Stm;
  d.base = d.rn = 13;
  d.writeback = true;
  // Push stores below the old stack pointer and pop reads upward from it. With R13 at 0x1000,
  // 0xB510 stores R4 at 0xFF8 and R14 at 0xFFC.
  d.up = d.load;
  d.pre_index = !d.load;
  d.reg_list = static_cast<std::uint16_t>(op & 0xFF);
  if (bit(op, 8)) {
    if (d.load) {
      d.reg_list |= 1u << 15;
      d.writes_pc = d.is_return = d.ends_block = true;
    } else {
      d.reg_list |= 1u << 14;
    }
  }
}

void decode_misc(std::uint32_t op, DecodedInsn& d) {
  if (bits(op, 8, 4) == 0b0000) { // add/sub sp, #imm7 x 4
    d.kind = bit(op, 7) ? InsnKind::Sub : InsnKind::Add;
    d.rd = d.rn = 13;
    immediate_operand(d, bits(op, 0, 7) * 4);
  } else if (bits(op, 9, 2) == 0b10) {
    decode_push_pop(op, d);
  } else {
    d.undefined = true;
  }
}

} // namespace

DecodedInsn decode_thumb(std::uint16_t opcode, std::uint32_t address) {
  const std::uint32_t op = opcode;
  DecodedInsn d{};
  d.address = address;
  d.thumb = true;
  d.raw = op;
  // Condition 14 means always; only the conditional branch replaces it.
  d.cond = 14;

  switch (bits(op, 13, 3)) {
  case 0b000:
    if (bits(op, 11, 2) != 3) { // shift by immediate
      d.kind = InsnKind::Mov;
      d.set_flags = true;
      d.rd = low_reg(op, 0);
      d.is_register = 1;
      d.rm = low_reg(op, 3);
      d.shift_type = static_cast<ShiftType>(bits(op, 11, 2));
      d.shift_amount = static_cast<std::uint8_t>(bits(op, 6, 5));
    } else { // add/sub register or imm3
      d.kind = bit(op, 9) ? InsnKind::Sub : InsnKind::Add;
      d.set_flags = true;
      d.rd = low_reg(op, 0);
      d.rn = low_reg(op, 3);
      if (bit(op, 10)) {
        immediate_operand(d, bits(op, 6, 3));
      } else {
        register_operand(d, low_reg(op, 6));
      }
    }
    return d;
  case 0b001: {
    static constexpr InsnKind kKinds[4] = {InsnKind::Mov, InsnKind::Cmp, InsnKind::Add, InsnKind::Sub};
    d.kind = kKinds[bits(op, 11, 2)];
    d.set_flags = true;
    d.rd = d.rn = low_reg(op, 8);
    immediate_operand(d, op & 0xFF);
    return d;
  }
  case 0b010:
    // The tests run from narrow to wide: once the first three have failed, bit 12 is known to be
    // set and bits 9-11 pick the transfer.
    if (bits(op, 10, 3) == 0b000) {
      decode_alu(op, d);
    } else if (bits(op, 10, 3) == 0b001) {
      decode_hi_register(op, d);
    } else if (bits(op, 11, 2) == 0b01) { // ldr rd, [pc, #imm8 x 4]
      transfer(d, InsnKind::Ldr, low_reg(op, 8), 15);
      d.offset_imm = (op & 0xFF) * 4;
    } else if (!bit(op, 9)) { // ldr/str(b) register offset
      static constexpr InsnKind kKinds[4] = {InsnKind::Str, InsnKind::Strb, InsnKind::Ldr, InsnKind::Ldrb};
      transfer(d, kKinds[bits(op, 10, 2)], low_reg(op, 0), low_reg(op, 3));
      register_offset(d, low_reg(op, 6));
    } else { // strh/ldrsb/ldrh/ldrsh register offset
      static constexpr InsnKind kKinds[4] = {InsnKind::Strh, InsnKind::Ldrsb, InsnKind::Ldrh,
                                             InsnKind::Ldrsh};
      transfer(d, kKinds[bits(op, 10, 2)], low_reg(op, 0), low_reg(op, 3));
      register_offset(d, low_reg(op, 6));
    }
    return d;
  case 0b011: {
    const bool byte = bit(op, 12);
    const bool load = bit(op, 11);
    transfer(d, load ? (byte ? InsnKind::Ldrb : InsnKind::Ldr) : (byte ? InsnKind::Strb : InsnKind::Str),
             low_reg(op, 0), low_reg(op, 3));
    // The five-bit field counts units of the access size, so words reach 124 bytes and bytes reach
    // 31.
    d.offset_imm = bits(op, 6, 5) * (byte ? 1 : 4);
    return d;
  }
  case 0b100:
    if (!bit(op, 12)) {
      transfer(d, bit(op, 11) ? InsnKind::Ldrh : InsnKind::Strh, low_reg(op, 0), low_reg(op, 3));
      d.offset_imm = bits(op, 6, 5) * 2;
    } else {
      transfer(d, bit(op, 11) ? InsnKind::Ldr : InsnKind::Str, low_reg(op, 8), 13);
      d.offset_imm = (op & 0xFF) * 4;
    }
    return d;
  case 0b101:
    if (!bit(op, 12)) { // add rd, pc/sp, #imm8 x 4
      d.kind = InsnKind::Add;
      d.rd = low_reg(op, 8);
      d.rn = bit(op, 11) ? 13 : 15;
      immediate_operand(d, (op & 0xFF) * 4);
    } else {
      decode_misc(op, d);
    }
    return d;
  case 0b110:
    if (!bit(op, 12)) { // stmia/ldmia rb!
      d.load = bit(op, 11);
      d.kind = d.load ? InsnKind::Ldm : InsnKind::Stm;
      d.base = d.rn = low_reg(op, 8);
      d.up = d.writeback = true;
      d.reg_list = static_cast<std::uint16_t>(op & 0xFF);
    } else if (bits(op, 8, 4) == 0xF) {
      d.kind = InsnKind::Swi;
      d.comment = op & 0xFF;
      d.ends_block = true;
    } else {
      d.kind = InsnKind::B;
      d.cond = static_cast<std::uint8_t>(bits(op, 8, 4));
      // Offsets count halfwords from address + 4, so a low byte of 0xFE steps back 4 and branches
      // to itself.
      d.target = address + 4 + sign_extend(op & 0xFF, 8) * 2;
      d.writes_pc = d.ends_block = true;
    }
    return d;
  default: // 0b111
    switch (bits(op, 11, 2)) {
    case 0b00:
      d.kind = InsnKind::B;
      d.target = address + 4 + sign_extend(op & 0x7FF, 11) * 2;
      d.writes_pc = d.ends_block = true;
      break;
    case 0b01:
      d.undefined = true;
      break;
    case 0b10:
      d.kind = InsnKind::BlHi;
      // First half of a long call: the executor parks this sum in R14 and the second half adds its
      // own offset. At 0x08000000, 0xF000 then 0xF802 gives 0x08000004 + 4 = 0x08000008.
      d.target = address + 4 + sign_extend(op & 0x7FF, 11) * 4096;
      break;
    default:
      d.kind = InsnKind::BlLo;
      // Kept as an offset, not a target, because the destination depends on R14 at run time.
      d.comment = (op & 0x7FF) * 2;
      d.link = d.is_call = d.writes_pc = d.ends_block = true;
      break;
    }
    return d;
  }
}

} // namespace armv4t
