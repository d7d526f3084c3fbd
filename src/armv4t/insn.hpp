#pragma once
// One decoded instruction: ARM and Thumb opcodes decode into the same
// record, so a single executor runs both.

#include <cstdint>

namespace armv4t {

enum class InsnKind : std::uint16_t {
  UND,
  And,
  Eor,
  Sub,
  Rsb,
  Add,
  Adc,
  Sbc,
  Rsc,
  Tst,
  Teq,
  Cmp,
  Cmn,
  Orr,
  Mov,
  Bic,
  Mvn,
  B,
  Bl,
  Bx,
  Blx,
  BlHi,
  BlLo,
  Ldr,
  Str,
  Ldrb,
  Strb,
  Ldrh,
  Strh,
  Ldrsb,
  Ldrsh,
  Ldm,
  Stm,
  Swp,
  Swpb,
  Mul,
  Mla,
  Umull,
  Umlal,
  Smull,
  Smlal,
  Swi,
  Mrs,
  Msr,
  Count
};

// The mnemonic of a kind as used in trace text ("UND", "and", ... "msr").
const char* insn_mnemonic(InsnKind kind);

// Data-processing kinds are the ARM opcode field + 1.
constexpr InsnKind data_processing_kind(std::uint32_t opcode) { return static_cast<InsnKind>(opcode + 1); }

enum class ShiftType : std::uint8_t { Lsl = 0, Lsr = 1, Asr = 2, Ror = 3, Rrx = 4 };

inline constexpr std::uint8_t kLeaveCarry = 2;

struct DecodedInsn {
  // identity
  std::uint32_t address;
  bool thumb;
  std::uint32_t raw;
  std::uint8_t cond;
  InsnKind kind;
  // registers
  bool set_flags;
  std::uint8_t rd, rn, rs, rm;
  // operand 2
  std::uint8_t is_register; // 0 immediate, 1 register
  std::uint32_t imm;
  std::uint8_t imm_carry; // 0, 1, or kLeaveCarry
  ShiftType shift_type;
  bool shift_by_register;
  std::uint8_t shift_amount; // amount, or the shift register when by register
  // single transfer
  std::uint8_t base;
  bool pre_index, up, writeback, byte_or_signed, register_offset;
  std::uint32_t offset_imm;
  std::uint8_t offset_reg;
  ShiftType offset_shift_type;
  std::uint8_t offset_shift_amount;
  // block transfer
  bool psr_or_user, load;
  std::uint16_t reg_list;
  // branch
  std::uint32_t target;
  bool link;
  std::uint32_t comment; // SWI comment, or the Thumb BL low offset
  // PSR transfer
  std::uint8_t field_mask;
  bool use_spsr;
  // attributes
  bool ends_block, is_call, is_return, writes_pc, undefined;
};

enum class StepResult : std::uint8_t {
  Normal = 0,          // PC advanced by the instruction size
  Branched = 1,        // PC written
  ExceptionReturn = 2, // CPSR restored from SPSR
  SoftwareInterrupt = 3,
  Undefined = 4,
  NotImplemented = 5,
};

// Whether executing the instruction can read or write the banked registers
// or SPSRs (mode changes, exception returns, user-bank transfers).
inline bool uses_banked_state(const DecodedInsn& d) {
  switch (d.kind) {
  case InsnKind::Msr:
  case InsnKind::Mrs:
    return true;
  case InsnKind::Ldm:
  case InsnKind::Stm:
    return d.psr_or_user;
  default:
    return d.rd == 15 && d.set_flags && static_cast<std::uint16_t>(d.kind) >= 1 &&
           static_cast<std::uint16_t>(d.kind) <= 16;
  }
}

DecodedInsn decode_arm(std::uint32_t opcode, std::uint32_t address);
DecodedInsn decode_thumb(std::uint16_t opcode, std::uint32_t address);

} // namespace armv4t
