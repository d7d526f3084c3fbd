/*
 * Feeds single opcodes to the ARM and Thumb decoders and checks the kind and the telling fields of
 * each result, then checks the mnemonics and the symbol lookup. Both decoder tests are tables: a
 * row pairs an opcode with its kind and a small check, and one loop decodes the row, tests what
 * all rows share and then calls the check. Thumb opcodes decode to the same kinds and fields as
 * their ARM equivalents where one exists. The symbol tables are global, so the test that fills
 * them has to empty them again.
 */
#include <gtest/gtest.h>

#include "armv4t/insn.hpp"
#include "armv4t/symbols.hpp"

namespace armv4t {
namespace {

TEST(DecodeArm, KindsAndFields) {
  struct Case {
    std::uint32_t op;
    InsnKind kind;
    // A plain function pointer, so the lambdas in the rows can't capture anything. Null means that
    // the kind and the loop's shared checks are enough.
    void (*check)(const DecodedInsn&);
  };
  // Several rows pin down encodings that are easy to misread. 0xE4D10001 is post-indexed with its
  // W bit clear, yet it must report writeback, because post-indexing implies it. 0xE8D07F00 has
  // the S bit but no PC in its list, so it means a User-bank transfer and not an exception return.
  // 0xE1A00061 encodes ROR #0, which stands for RRX. 0xE15FF000 has 15 in the destination field,
  // but a compare writes no register, so it must not count as writing PC.
  const Case cases[] = {
      {0xE5910000, InsnKind::Ldr,
       [](const DecodedInsn& d) {
         EXPECT_EQ(d.base, 1);
         EXPECT_EQ(d.rd, 0);
         EXPECT_TRUE(d.pre_index && d.up && d.load);
         EXPECT_FALSE(d.writeback);
       }},
      {0xE7210102, InsnKind::Str,
       [](const DecodedInsn& d) {
         // str r0, [r1, -r2, lsl #2]!: the U bit is clear, so the shifted register is subtracted.
         EXPECT_TRUE(d.register_offset && d.pre_index && d.writeback);
         EXPECT_FALSE(d.up);
         EXPECT_EQ(d.offset_reg, 2);
         EXPECT_EQ(d.offset_shift_type, ShiftType::Lsl);
         EXPECT_EQ(d.offset_shift_amount, 2);
       }},
      {0xE4D10001, InsnKind::Ldrb, [](const DecodedInsn& d) { EXPECT_TRUE(d.writeback && !d.pre_index); }},
      {0xE1D100F0, InsnKind::Ldrsh, [](const DecodedInsn& d) { EXPECT_EQ(d.offset_imm, 0u); }},
      {0xE1D100B2, InsnKind::Ldrh, [](const DecodedInsn& d) { EXPECT_EQ(d.offset_imm, 2u); }},
      {0xE19100D2, InsnKind::Ldrsb, [](const DecodedInsn& d) { EXPECT_TRUE(d.register_offset); }},
      {0xE14100B2, InsnKind::Strh, [](const DecodedInsn& d) { EXPECT_FALSE(d.up); }},
      {0xE880800F, InsnKind::Stm, [](const DecodedInsn& d) { EXPECT_EQ(d.reg_list, 0x800F); }},
      {0xE8D07F00, InsnKind::Ldm, [](const DecodedInsn& d) { EXPECT_TRUE(d.psr_or_user && !d.writes_pc); }},
      {0xE8BD8000, InsnKind::Ldm, [](const DecodedInsn& d) { EXPECT_TRUE(d.writes_pc && d.ends_block); }},
      {0xE0000291, InsnKind::Mul,
       [](const DecodedInsn& d) {
         // Multiplies keep the destination in bits 19-16, where data-processing instructions have
         // their first operand.
         EXPECT_EQ(d.rd, 0);
         EXPECT_EQ(d.rm, 1);
         EXPECT_EQ(d.rs, 2);
       }},
      {0xE0203291, InsnKind::Mla, [](const DecodedInsn& d) { EXPECT_EQ(d.rn, 3); }},
      {0xE0810392, InsnKind::Umull,
       [](const DecodedInsn& d) {
         // The 64-bit result needs two destinations, so rn names an output here and not an
         // operand.
         EXPECT_EQ(d.rd, 1); // high word
         EXPECT_EQ(d.rn, 0); // low word
       }},
      {0xE0A10392, InsnKind::Umlal, nullptr},
      {0xE0C10392, InsnKind::Smull, nullptr},
      {0xE0E10392, InsnKind::Smlal, nullptr},
      {0xE1020091, InsnKind::Swp, [](const DecodedInsn& d) { EXPECT_EQ(d.rn, 2); }},
      {0xE1420091, InsnKind::Swpb, nullptr},
      {0xE1B0F00E, InsnKind::Mov,
       [](const DecodedInsn& d) { EXPECT_TRUE(d.set_flags && d.writes_pc && d.is_return); }},
      {0xE1A00211, InsnKind::Mov,
       [](const DecodedInsn& d) {
         // Bit 4 makes the shift amount come from a register, numbered in bits 11-8.
         EXPECT_TRUE(d.shift_by_register);
         EXPECT_EQ(d.rs, 2);
       }},
      {0xE1A00061, InsnKind::Mov, [](const DecodedInsn& d) { EXPECT_EQ(d.shift_type, ShiftType::Rrx); }},
      {0xE3A004FF, InsnKind::Mov,
       [](const DecodedInsn& d) {
         // The rotate field counts in steps of two: 4 turns 0xFF right by 8 bits, giving
         // 0xFF000000, and bit 31 becomes the carry. With a rotate of 0, as in the next row, the C
         // flag must be left alone.
         EXPECT_EQ(d.imm, 0xFF000000u);
         EXPECT_EQ(d.imm_carry, 1);
       }},
      {0xE3A000FF, InsnKind::Mov, [](const DecodedInsn& d) { EXPECT_EQ(d.imm_carry, kLeaveCarry); }},
      {0xE15FF000, InsnKind::Cmp, [](const DecodedInsn& d) { EXPECT_FALSE(d.writes_pc); }},
      {0xE121F000, InsnKind::Msr,
       [](const DecodedInsn& d) {
         EXPECT_EQ(d.field_mask, 1);
         EXPECT_FALSE(d.use_spsr);
       }},
      {0xE369F01F, InsnKind::Msr,
       [](const DecodedInsn& d) {
         // Mask 9 is the flags byte (8) plus the control byte (1).
         EXPECT_EQ(d.field_mask, 9);
         EXPECT_TRUE(d.use_spsr);
         EXPECT_EQ(d.imm, 0x1Fu);
       }},
      {0xE14F0000, InsnKind::Mrs, [](const DecodedInsn& d) { EXPECT_TRUE(d.use_spsr); }},
      {0xE12FFF1E, InsnKind::Bx, [](const DecodedInsn& d) { EXPECT_TRUE(d.is_return); }},
      {0xEB00003E, InsnKind::Bl,
       [](const DecodedInsn& d) {
         // The offset counts words from the address plus 8: 0x3E * 4 = 0xF8, and 0xF8 + 8 = 0x100.
         // In the next row the offset is -2 words, which cancels the 8 and makes a branch to
         // itself.
         EXPECT_EQ(d.target, 0x08000100u);
         EXPECT_TRUE(d.is_call);
       }},
      {0xEAFFFFFE, InsnKind::B, [](const DecodedInsn& d) { EXPECT_EQ(d.target, 0x08000000u); }},
      {0xEF060000, InsnKind::Swi, [](const DecodedInsn& d) { EXPECT_EQ(d.comment, 0x060000u); }},
      {0xE7F000F0, InsnKind::UND, [](const DecodedInsn& d) { EXPECT_TRUE(d.undefined); }},
      {0xEE000000, InsnKind::UND, [](const DecodedInsn& d) { EXPECT_TRUE(d.undefined); }},
      {0xE10000D0, InsnKind::UND, [](const DecodedInsn& d) { EXPECT_TRUE(d.undefined); }}, // store with SH=2
  };
  for (const Case& c : cases) {
    // The address matters only to rows that check a target, since branches are PC-relative.
    const DecodedInsn d = decode_arm(c.op, 0x08000000);
    EXPECT_EQ(d.kind, c.kind) << std::hex << c.op;
    EXPECT_EQ(d.raw, c.op);
    EXPECT_EQ(d.cond, c.op >> 28);
    if (c.check != nullptr) {
      // A failure inside a lambda reports the lambda's own position, so the trace adds the opcode.
      SCOPED_TRACE(testing::Message() << std::hex << c.op);
      c.check(d);
    }
  }
}

TEST(DecodeThumb, KindsAndFields) {
  struct Case {
    std::uint16_t op;
    InsnKind kind;
    void (*check)(const DecodedInsn&);
  };
  // The first two rows are the halves of one long branch. The high half holds -1, shifted left by
  // 12 to -4096 and added to the address plus 4; the low half holds 0x7FE, doubled to 0xFFC.
  // Together they give -4 from the address plus 4, the first half's own address.
  const Case cases[] = {
      {0xF7FF, InsnKind::BlHi, [](const DecodedInsn& d) { EXPECT_EQ(d.target, 0x08000004u - 4096u); }},
      {0xFFFE, InsnKind::BlLo, [](const DecodedInsn& d) { EXPECT_EQ(d.comment, 0xFFCu); }},
      {0x00C8, InsnKind::Mov,
       [](const DecodedInsn& d) {
         // Thumb has shift instructions of its own; they decode to a flag-setting Mov with a
         // shifted operand, as in ARM.
         EXPECT_TRUE(d.set_flags);
         EXPECT_EQ(d.rm, 1);
         EXPECT_EQ(d.shift_amount, 3);
       }},
      {0x1DC8, InsnKind::Add, [](const DecodedInsn& d) { EXPECT_EQ(d.imm, 7u); }},
      {0x20C8, InsnKind::Mov, [](const DecodedInsn& d) { EXPECT_EQ(d.imm, 200u); }},
      {0x4248, InsnKind::Rsb,
       [](const DecodedInsn& d) {
         // neg r0, r1 has no kind of its own: it becomes 0 - r1, a reverse subtract with an
         // immediate 0.
         EXPECT_EQ(d.rn, 1);
         EXPECT_EQ(d.imm, 0u);
         EXPECT_EQ(d.is_register, 0);
       }},
      {0x4348, InsnKind::Mul,
       [](const DecodedInsn& d) {
         // The two-operand form multiplies into its destination, so r0 is also the multiplier in
         // rs.
         EXPECT_EQ(d.rd, 0);
         EXPECT_EQ(d.rm, 1);
         EXPECT_EQ(d.rs, 0);
       }},
      {0x4088, InsnKind::Mov, [](const DecodedInsn& d) { EXPECT_TRUE(d.shift_by_register); }}, // lsls r0, r1
      {0x44F8, InsnKind::Add,
       [](const DecodedInsn& d) {
         // High-register forms add a fourth bit to each register number, which is how r8 and PC
         // are reached, and they leave the flags alone.
         EXPECT_EQ(d.rd, 8);
         EXPECT_EQ(d.rm, 15);
         EXPECT_FALSE(d.set_flags);
       }},
      {0x4770, InsnKind::Bx, [](const DecodedInsn& d) { EXPECT_TRUE(d.is_return); }},
      {0x4687, InsnKind::Mov, [](const DecodedInsn& d) { EXPECT_TRUE(d.writes_pc); }}, // mov pc, r0
      {0x4802, InsnKind::Ldr,
       [](const DecodedInsn& d) {
         EXPECT_EQ(d.base, 15);
         // The encoded 2 counts words.
         EXPECT_EQ(d.offset_imm, 8u);
       }},
      {0xB501, InsnKind::Stm,
       [](const DecodedInsn& d) {
         // push {r0, lr}: the list has eight bits for r0-r7, and a separate bit adds LR as bit 14.
         // For pop, that bit adds PC as bit 15 instead.
         EXPECT_EQ(d.reg_list, 0x4001);
         EXPECT_TRUE(d.pre_index && d.writeback && !d.up);
       }},
      {0xBD01, InsnKind::Ldm,
       [](const DecodedInsn& d) {
         EXPECT_EQ(d.reg_list, 0x8001);
         EXPECT_TRUE(d.is_return && d.writes_pc && d.up && !d.pre_index);
       }},
      {0xB082, InsnKind::Sub,
       [](const DecodedInsn& d) {
         EXPECT_EQ(d.rd, 13);
         EXPECT_EQ(d.imm, 8u);
       }},
      {0xA804, InsnKind::Add,
       [](const DecodedInsn& d) {
         EXPECT_EQ(d.rn, 13);
         EXPECT_EQ(d.imm, 16u);
       }},
      {0xC806, InsnKind::Ldm, [](const DecodedInsn& d) { EXPECT_TRUE(d.writeback); }},
      {0xD0FE, InsnKind::B,
       [](const DecodedInsn& d) {
         EXPECT_EQ(d.cond, 0);
         // The offset is -2 halfwords, which cancels the 4 that PC is ahead, so the branch targets
         // itself.
         EXPECT_EQ(d.target, 0x08000000u);
       }},
      {0xDE00, InsnKind::B, [](const DecodedInsn& d) { EXPECT_EQ(d.cond, 14); }},
      {0xDF05, InsnKind::Swi, [](const DecodedInsn& d) { EXPECT_EQ(d.comment, 5u); }},
      {0x5E88, InsnKind::Ldrsh, [](const DecodedInsn& d) { EXPECT_TRUE(d.register_offset); }},
      {0x80C8, InsnKind::Strh, [](const DecodedInsn& d) { EXPECT_EQ(d.offset_imm, 6u); }},
      {0x6848, InsnKind::Ldr, [](const DecodedInsn& d) { EXPECT_EQ(d.offset_imm, 4u); }}, // ldr r0, [r1, #4]
      {0x9801, InsnKind::Ldr, [](const DecodedInsn& d) { EXPECT_EQ(d.base, 13); }},
      {0xE800, InsnKind::UND, [](const DecodedInsn& d) { EXPECT_TRUE(d.undefined); }},
      {0xB100, InsnKind::UND, [](const DecodedInsn& d) { EXPECT_TRUE(d.undefined); }},
  };
  for (const Case& c : cases) {
    const DecodedInsn d = decode_thumb(c.op, 0x08000000);
    EXPECT_EQ(d.kind, c.kind) << std::hex << c.op;
    EXPECT_TRUE(d.thumb);
    if (c.check != nullptr) {
      SCOPED_TRACE(testing::Message() << std::hex << c.op);
      c.check(d);
    }
  }
}

TEST(InsnMnemonic, NamesFollowTheKinds) {
  EXPECT_STREQ(insn_mnemonic(InsnKind::UND), "UND");
  EXPECT_STREQ(insn_mnemonic(InsnKind::And), "and");
  EXPECT_STREQ(insn_mnemonic(InsnKind::Mvn), "mvn");
  EXPECT_STREQ(insn_mnemonic(InsnKind::BlHi), "bl.hi");
  EXPECT_STREQ(insn_mnemonic(InsnKind::Ldrsh), "ldrsh");
  EXPECT_STREQ(insn_mnemonic(InsnKind::Msr), "msr");
  // Pins the numbering: adding or removing a kind ahead of Msr fails here.
  EXPECT_EQ(static_cast<int>(InsnKind::Msr), 43);
  // The argument is the four-bit opcode field of an ARM data-processing instruction.
  EXPECT_EQ(data_processing_kind(0xD), InsnKind::Mov);
}

TEST(Symbols, NothingIsRegisteredByDefault) {
  // Holds only while the global tables are empty, which is why the next test clears them.
  EXPECT_FALSE(code_symbol(0x08000000));
  EXPECT_FALSE(data_symbol(0x03000000));
}

TEST(Symbols, LookupTakesTheCoveringRecord) {
  // Code records have no size here: each covers the addresses up to the next record, so 0x08000104
  // is "main" plus 4.
  const SymbolRecord code[] = {{0x08000000, "start"}, {0x08000100, "main"}};
  const SymbolRecord bios[] = {{0x00000018, "irq_vector"}};
  const SymbolRecord data[] = {{0x03000000, "counter", 4}, {0x03000010, "table", 0}};
  g_symbol_tables = {code, bios, data};
  EXPECT_EQ(code_symbol(0x08000104)->name, "main");
  EXPECT_EQ(code_symbol(0x08000104)->offset, 4u);
  EXPECT_EQ(code_symbol(0x0800000C)->name, "start");
  EXPECT_EQ(code_symbol(0x0000001C)->name, "irq_vector");
  // One byte below "start". The BIOS record lies lower still, but it must not stretch this far.
  EXPECT_FALSE(code_symbol(0x07FFFFFF));
  EXPECT_EQ(data_symbol(0x03000003)->name, "counter");
  EXPECT_FALSE(data_symbol(0x03000004));           // past its 4 bytes
  // 0x0300002F - 0x03000010 = 31, the last byte covered; the next address is outside.
  EXPECT_EQ(data_symbol(0x0300002F)->offset, 31u); // size 0 counts as 32
  EXPECT_FALSE(data_symbol(0x03000030));
  // The checks above are EXPECTs, which carry on after a failed comparison, so this reset is still
  // reached.
  g_symbol_tables = {};
}

} // namespace
} // namespace armv4t
