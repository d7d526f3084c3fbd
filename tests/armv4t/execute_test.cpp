#include <gtest/gtest.h>

#include "armv4t/execute.hpp"
#include "armv4t/shifter.hpp"
#include "flat_bus.hpp"

namespace armv4t {
namespace {

constexpr std::uint32_t kCode = 0x02000000;
constexpr std::uint32_t kData = 0x03000000;

// One CPU on a flat bus; runs single instructions placed at kCode.
struct Machine {
  test::FlatBus bus;
  CpuState s{};
  std::uint32_t cycles = 0;

  Machine() { s.cpsr = (s.cpsr & ~CPSR_MODE_MASK) | kModeSystem; }

  StepResult arm(std::uint32_t op) {
    bus.write32(kCode, op);
    s.R[15] = kCode;
    s.cpsr &= ~CPSR_T_BIT;
    return step(s, bus, &cycles);
  }
  StepResult thumb(std::uint16_t op, std::uint32_t at = kCode) {
    bus.write16(at, op);
    s.R[15] = at;
    s.cpsr |= CPSR_T_BIT;
    return step(s, bus, &cycles);
  }
};

TEST(Shifter, EveryTypeAndAmountClass) {
  struct Case {
    ShiftType type;
    std::uint32_t value, amount;
    bool immediate, carry_in;
    std::uint32_t result;
    bool carry;
  };
  const Case cases[] = {
      {ShiftType::Lsl, 0x80000001, 0, true, true, 0x80000001, true},
      {ShiftType::Lsl, 0x80000001, 1, true, false, 0x00000002, true},
      {ShiftType::Lsl, 0x00000001, 31, false, false, 0x80000000, false},
      {ShiftType::Lsl, 0x00000001, 32, false, false, 0, true},
      {ShiftType::Lsl, 0xFFFFFFFF, 33, false, true, 0, false},
      {ShiftType::Lsr, 0x80000000, 0, true, false, 0, true}, // immediate 0 means 32
      {ShiftType::Lsr, 0x80000000, 0, false, false, 0x80000000, false},
      {ShiftType::Lsr, 0x00000003, 1, true, false, 0x00000001, true},
      {ShiftType::Lsr, 0x80000000, 32, false, false, 0, true},
      {ShiftType::Lsr, 0xFFFFFFFF, 40, false, true, 0, false},
      {ShiftType::Asr, 0x80000000, 0, true, false, 0xFFFFFFFF, true},
      {ShiftType::Asr, 0x80000000, 0, false, false, 0x80000000, false},
      {ShiftType::Asr, 0x80000002, 1, true, true, 0xC0000001, false},
      {ShiftType::Asr, 0x7FFFFFFF, 200, false, true, 0, false},
      {ShiftType::Ror, 0x00000001, 1, true, false, 0x80000000, true},
      {ShiftType::Ror, 0x12345678, 0, false, true, 0x12345678, true},
      {ShiftType::Ror, 0x80000000, 32, false, false, 0x80000000, true},
      {ShiftType::Ror, 0x00000010, 36, false, true, 0x00000001, false},
      {ShiftType::Rrx, 0x00000003, 0, true, true, 0x80000001, true},
      {ShiftType::Rrx, 0x00000002, 0, true, false, 0x00000001, false},
  };
  for (const Case& c : cases) {
    const ShiftResult r = barrel_shift(c.value, c.type, c.amount, c.immediate, c.carry_in);
    EXPECT_EQ(r.value, c.result) << static_cast<int>(c.type) << " " << std::hex << c.value << " by "
                                 << std::dec << c.amount;
    EXPECT_EQ(r.carry, c.carry) << static_cast<int>(c.type) << " " << std::hex << c.value << " by "
                                << std::dec << c.amount;
  }
}

TEST(Execute, ArithmeticFlags) {
  struct Case {
    std::uint32_t op; // rd=r0, rn=r1, rm=r2, S set
    std::uint32_t a, b;
    bool carry_in;
    std::uint32_t result;
    std::uint8_t nzcv; // N Z C V as bits 3..0
  };
  const Case cases[] = {
      {0xE0910002, 0xFFFFFFFF, 1, false, 0, 0b0110},          // adds: carry out, zero
      {0xE0910002, 0x7FFFFFFF, 1, false, 0x80000000, 0b1001}, // adds: signed overflow
      {0xE0510002, 5, 5, false, 0, 0b0110},                   // subs: no borrow
      {0xE0510002, 3, 5, false, 0xFFFFFFFE, 0b1000},          // subs: borrow
      {0xE0510002, 0x80000000, 1, false, 0x7FFFFFFF, 0b0011}, // subs: overflow
      {0xE0B10002, 0xFFFFFFFF, 0, true, 0, 0b0110},           // adcs: carry-in overflows
      {0xE0B10002, 0x7FFFFFFF, 0, true, 0x80000000, 0b1001},  // adcs: overflow from carry-in
      {0xE0D10002, 5, 5, false, 0xFFFFFFFF, 0b1000},          // sbcs: borrow-in
      {0xE0D10002, 5, 5, true, 0, 0b0110},                    // sbcs: no borrow
      {0xE0D10002, 0x80000000, 0, false, 0x7FFFFFFF, 0b0011}, // sbcs: overflow through borrow-in
      {0xE0F10002, 5, 7, true, 2, 0b0010},                    // rscs: 7 - 5
  };
  for (const Case& c : cases) {
    Machine m;
    m.s.R[1] = c.a;
    m.s.R[2] = c.b;
    m.s.cpsr = (m.s.cpsr & ~0xF0000000u) | (c.carry_in ? CPSR_C_BIT : 0u);
    m.arm(c.op);
    EXPECT_EQ(m.s.R[0], c.result) << std::hex << c.op << " " << c.a << " " << c.b;
    const std::uint8_t nzcv = static_cast<std::uint8_t>(m.s.cpsr >> 28);
    EXPECT_EQ(nzcv, c.nzcv) << std::hex << c.op << " " << c.a << " " << c.b;
  }
}

TEST(Execute, LogicalOpsTakeShifterCarryAndKeepOverflow) {
  Machine m;
  m.s.R[1] = 0x0000001F;
  m.s.cpsr = (m.s.cpsr & ~0xF0000000u) | CPSR_V_BIT;
  m.arm(0xE1F00261); // mvns r0, r1, ror #4
  EXPECT_EQ(m.s.R[0], ~0xF0000001u);
  EXPECT_TRUE(m.s.cpsr & CPSR_C_BIT); // bit 31 of the rotated value
  EXPECT_TRUE(m.s.cpsr & CPSR_V_BIT);
  EXPECT_FALSE(m.s.cpsr & CPSR_N_BIT);
}

TEST(Execute, LoadsRotateAndSignExtend) {
  Machine m;
  m.bus.write32(kData, 0x11223344);
  m.bus.write16(kData + 4, 0x80FF);
  m.s.R[1] = kData + 1;
  m.arm(0xE5910000); // ldr r0, [r1]
  EXPECT_EQ(m.s.R[0], 0x44112233u);
  m.s.R[1] = kData + 5;
  m.arm(0xE1D100F0); // ldrsh r0, [r1]  (odd: the byte, sign-extended)
  EXPECT_EQ(m.s.R[0], 0xFFFFFF80u);
  m.s.R[1] = kData + 4;
  m.arm(0xE1D100F0);
  EXPECT_EQ(m.s.R[0], 0xFFFF80FFu);
  m.s.R[1] = kData + 3;
  m.arm(0xE1D100B0); // ldrh r0, [r1] from an odd address rotates
  EXPECT_EQ(m.s.R[0], 0x22000011u);
  m.s.R[1] = kData + 4;
  m.s.R[2] = 1;
  m.arm(0xE19100D2); // ldrsb r0, [r1, r2]
  EXPECT_EQ(m.s.R[0], 0xFFFFFF80u);
}

TEST(Execute, StoresAlignAndWriteBack) {
  Machine m;
  m.s.R[0] = 0xAABBCCDD;
  m.s.R[1] = kData + 0x13;
  m.s.R[2] = 1;
  m.arm(0xE7210102); // str r0, [r1, -r2, lsl #2]!
  EXPECT_EQ(m.bus.read32(kData + 0xC), 0xAABBCCDDu);
  EXPECT_EQ(m.s.R[1], kData + 0xF);
  m.s.R[1] = kData + 0x21;
  m.arm(0xE14100B2); // strh r0, [r1, #-2]
  EXPECT_EQ(m.bus.read16(kData + 0x1E), 0xCCDDu);
  m.arm(0xE5810000 | (15u << 12)); // str pc, [r1]
  EXPECT_EQ(m.bus.read32(kData + 0x20), kCode + 12);
}

TEST(Execute, SaveChipSeesTheFullAddressOnItsByteBus) {
  Machine m;
  m.s.R[0] = 0xAABBCCDD;
  m.s.R[1] = 0x0E000001;
  m.arm(0xE1C100B0); // strh r0, [r1]: the lane of address bit 0
  EXPECT_EQ(m.bus.read8(0x0E000001), 0xCC);
  EXPECT_EQ(m.bus.read8(0x0E000000), 0x00);
  m.s.R[1] = 0x0E000013;
  m.arm(0xE5810000); // str r0, [r1]: lane 3
  EXPECT_EQ(m.bus.read8(0x0E000013), 0xAA);
  m.arm(0xE5912000); // ldr r2, [r1]: that byte in every lane
  EXPECT_EQ(m.s.R[2], 0xAAAAAAAAu);
  // Halfwords: the byte in both halves, rotated from an odd address; a
  // signed one is the halfword from an even address, the byte from an odd.
  m.bus.write8(0x0E000020, 0x9A);
  m.bus.write8(0x0E000021, 0x61);
  struct Case {
    std::uint32_t opcode, addr, expected;
  };
  for (const Case& c : {Case{0xE1D120B0, 0x0E000021, 0x61000061u}, Case{0xE1D120B0, 0x0E000020, 0x9A9Au},
                        Case{0xE1D120F0, 0x0E000020, 0xFFFF9A9Au}, Case{0xE1D120F0, 0x0E000021, 0x61u}}) {
    m.s.R[1] = c.addr;
    m.arm(c.opcode); // ldrh / ldrsh r2, [r1]
    EXPECT_EQ(m.s.R[2], c.expected) << std::hex << c.opcode << " at " << c.addr;
  }
}

TEST(Execute, LoadIntoBaseWinsOverWriteback) {
  Machine m;
  m.bus.write32(kData, 0x12345678);
  m.s.R[1] = kData;
  m.arm(0xE4911004); // ldr r1, [r1], #4
  EXPECT_EQ(m.s.R[1], 0x12345678u);
}

TEST(Execute, BlockTransferEdgeCases) {
  Machine m;
  for (std::uint32_t r = 0; r < 4; ++r) {
    m.s.R[r] = 0x100 + r;
  }
  m.s.R[0] = kData;
  m.arm(0xE880800F); // stmia r0, {r0-r3, pc}
  EXPECT_EQ(m.bus.read32(kData + 16), kCode + 12);

  m.bus.write32(kData + 0x100, 0x02000100);
  m.s.R[0] = kData + 0x100;
  EXPECT_EQ(m.arm(0xE8B00000), StepResult::Branched); // ldmia r0!, {} loads pc only
  EXPECT_EQ(m.s.R[15], 0x02000100u);
  EXPECT_EQ(m.s.R[0], kData + 0x140);

  m.s.R[1] = kData + 0x200;
  m.arm(0xE8A10006); // stmia r1!, {r1, r2}: base is lowest, stores the old value
  EXPECT_EQ(m.bus.read32(kData + 0x200), kData + 0x200);
  m.s.R[1] = kData + 0x300;
  m.arm(0xE8A10003); // stmia r1!, {r0, r1}: base not lowest, stores the new value
  EXPECT_EQ(m.bus.read32(kData + 0x304), kData + 0x308);

  m.bus.write32(kData + 0x400, 7);
  m.bus.write32(kData + 0x404, 9);
  m.s.R[0] = kData + 0x400;
  m.arm(0xE8B00003); // ldmia r0!, {r0, r1}: writeback suppressed
  EXPECT_EQ(m.s.R[0], 7u);
  EXPECT_EQ(m.s.R[1], 9u);

  m.s.R[1] = kData + 0x500;
  m.arm(0xE9210003); // stmdb r1!, {r0, r1}
  EXPECT_EQ(m.s.R[1], kData + 0x4F8);
  EXPECT_EQ(m.bus.read32(kData + 0x4F8), 7u);
}

TEST(Execute, UserBankTransferFromIrqMode) {
  Machine m;
  m.s.cpsr = (m.s.cpsr & ~CPSR_MODE_MASK) | kModeIrq;
  m.s.R[13] = 0x1111;       // IRQ's own SP
  m.s.r13_bank[0] = 0x2222; // User SP
  m.s.R[0] = kData;
  m.arm(0xE8C06000); // stmia r0, {r13, r14}^
  EXPECT_EQ(m.bus.read32(kData), 0x2222u);
  m.bus.write32(kData, 0x3333);
  m.arm(0xE8D02000); // ldmia r0, {r13}^
  EXPECT_EQ(m.s.r13_bank[0], 0x3333u);
  EXPECT_EQ(m.s.R[13], 0x1111u);
}

TEST(Execute, MovsPcLrReturnsOnlyFromPrivilegedModes) {
  Machine irq;
  irq.s.cpsr = (irq.s.cpsr & ~CPSR_MODE_MASK) | kModeIrq;
  irq.s.R[13] = 0xAAAA;
  irq.s.r13_bank[0] = 0xBBBB;
  irq.s.spsr[2] = kModeSystem | CPSR_T_BIT | CPSR_Z_BIT;
  irq.s.R[14] = 0x08000101;
  EXPECT_EQ(irq.arm(0xE1B0F00E), StepResult::ExceptionReturn);
  EXPECT_EQ(irq.s.cpsr & CPSR_MODE_MASK, kModeSystem);
  EXPECT_TRUE((irq.s.cpsr & CPSR_T_BIT) != 0);
  EXPECT_TRUE(irq.s.cpsr & CPSR_Z_BIT);
  EXPECT_EQ(irq.s.R[15], 0x08000100u);
  EXPECT_EQ(irq.s.R[13], 0xBBBBu);
  EXPECT_EQ(irq.s.r13_bank[2], 0xAAAAu);

  Machine sys;
  sys.s.R[14] = 0x80000008;
  EXPECT_EQ(sys.arm(0xE1B0F00E), StepResult::Branched);
  EXPECT_EQ(sys.s.cpsr & CPSR_MODE_MASK, kModeSystem);
  EXPECT_EQ(sys.s.R[15], 0x80000008u);
  EXPECT_TRUE(sys.s.cpsr & CPSR_N_BIT);
}

TEST(Execute, PsrTransfersSwitchBanks) {
  Machine m;
  m.s.R[13] = 0x5000;
  m.s.r13_bank[2] = 0x6000;
  m.s.R[0] = kModeSystem;
  m.arm(0xE121F000); // msr cpsr_c, r0 with the same mode
  EXPECT_EQ(m.s.R[13], 0x5000u);
  m.s.R[0] = kModeIrq | CPSR_I_BIT;
  m.arm(0xE121F000);
  EXPECT_EQ(m.s.cpsr & CPSR_MODE_MASK, kModeIrq);
  EXPECT_TRUE(m.s.cpsr & CPSR_I_BIT);
  EXPECT_EQ(m.s.R[13], 0x6000u);
  EXPECT_EQ(m.s.r13_bank[0], 0x5000u);
  m.arm(0xE369F01F); // msr spsr_fc, #0x1F
  EXPECT_EQ(m.s.spsr[2], 0x1Fu);
  m.arm(0xE14F0000); // mrs r0, spsr
  EXPECT_EQ(m.s.R[0], 0x1Fu);

  Machine user;
  user.s.cpsr = (user.s.cpsr & ~CPSR_MODE_MASK) | kModeUser;
  user.s.R[0] = 0xF0000000 | kModeSystem;
  user.arm(0xE129F000); // msr cpsr_fc, r0: only the flags change in User mode
  EXPECT_EQ(user.s.cpsr & CPSR_MODE_MASK, kModeUser);
  EXPECT_EQ(user.s.cpsr & 0xF0000000u, 0xF0000000u);
}

TEST(Execute, FiqSwapsR8ToR12) {
  Machine m;
  m.s.R[8] = 8;
  m.s.r8_12_fiq[0] = 88;
  m.s.R[0] = kModeFiq;
  m.arm(0xE121F000);
  EXPECT_EQ(m.s.R[8], 88u);
  EXPECT_EQ(m.s.r8_12_usr[0], 8u);
}

TEST(Execute, MultiplyResultsAndCycles) {
  struct Case {
    std::uint32_t op;
    std::uint32_t rs;
    std::uint32_t cycles; // 1 + m + extra with free fetches
  };
  const Case cases[] = {
      {0xE0000291, 0xFFFFFF00, 2},                              // mul: all-ones top bytes count as m = 1
      {0xE0810392, 0xFFFFFF00, 6},                              // umull: m = 4, extra 1
      {0xE0000291, 0x00001234, 3}, {0xE0203291, 0x00123456, 5}, // mla: m = 3, extra 1
      {0xE0E10392, 0x00000010, 4},                              // smlal: m = 1, extra 2
  };
  for (const Case& c : cases) {
    Machine m;
    m.s.R[1] = 3;
    m.s.R[2] = c.rs;
    m.s.R[3] = c.rs;
    m.arm(c.op);
    EXPECT_EQ(m.cycles, c.cycles) << std::hex << c.op << " rs=" << c.rs;
  }
  Machine m;
  m.s.R[2] = 0xFFFFFFFE; // -2
  m.s.R[3] = 3;
  m.s.R[0] = 1;
  m.s.R[1] = 0;
  m.arm(0xE0E10392 | (1u << 20)); // smlals r0, r1, r2, r3: -6 + 1
  EXPECT_EQ(m.s.R[0], 0xFFFFFFFBu);
  EXPECT_EQ(m.s.R[1], 0xFFFFFFFFu);
  EXPECT_TRUE(m.s.cpsr & CPSR_N_BIT);
  m.arm(0xE0810392); // umull r0, r1, r2, r3
  EXPECT_EQ(m.s.R[0], 0xFFFFFFFAu);
  EXPECT_EQ(m.s.R[1], 2u);
}

TEST(Execute, SwapExchangesMemoryAndRegister) {
  Machine m;
  m.bus.write32(kData, 0xCAFEF00D);
  m.s.R[1] = 0x12345678;
  m.s.R[2] = kData;
  m.arm(0xE1020091); // swp r0, r1, [r2]
  EXPECT_EQ(m.s.R[0], 0xCAFEF00Du);
  EXPECT_EQ(m.bus.read32(kData), 0x12345678u);
  m.arm(0xE1420091); // swpb r0, r1, [r2]
  EXPECT_EQ(m.s.R[0], 0x78u);
  EXPECT_EQ(m.bus.read32(kData), 0x12345678u);
}

// The prefetch correction is applied to both accesses of a swap; with a
// cartridge whose prefetcher hides more than the swap costs, the total
// would fall below zero and wrap around.
TEST(Execute, ASwapNeverCostsLessThanOneCycle) {
  struct OverlappingBus : test::FlatBus {
    std::uint32_t prefetch_adjust(std::uint32_t c, std::uint32_t, bool) override { return c - 10; }
  };
  OverlappingBus bus;
  CpuState s{};
  s.cpsr = (s.cpsr & ~CPSR_MODE_MASK) | kModeSystem;
  s.R[2] = kData;
  bus.write32(kCode, 0xE1020091); // swp r0, r1, [r2]
  s.R[15] = kCode;
  std::uint32_t cycles = 0;
  EXPECT_EQ(step(s, bus, &cycles), StepResult::Normal);
  EXPECT_EQ(cycles, 1u);
}

TEST(Execute, NeverConditionDoesNothing) {
  Machine m;
  m.s.R[0] = 5;
  m.bus.fetch_seq = 2;
  EXPECT_EQ(m.arm(0xF0800000), StepResult::Normal); // "addnv r0, r0, r0"
  EXPECT_EQ(m.s.R[0], 5u);
  EXPECT_EQ(m.s.R[15], kCode + 4);
  EXPECT_EQ(m.cycles, 3u);
}

TEST(Execute, ThumbLongBranchWithLink) {
  Machine m;
  m.thumb(0xF000 | 0x001, kCode); // bl.hi: LR = kCode + 4 + 4096
  EXPECT_EQ(m.s.R[14], kCode + 4 + 4096);
  EXPECT_EQ(m.s.R[15], kCode + 2);
  EXPECT_EQ(m.thumb(0xF800 | 0x010, kCode + 2), StepResult::Branched); // bl.lo: + 0x20
  EXPECT_EQ(m.s.R[15], kCode + 4 + 4096 + 0x20);
  EXPECT_EQ(m.s.R[14], (kCode + 4) | 1u);
}

TEST(Execute, ThumbPcRelativeReadsAreWordAligned) {
  Machine m;
  m.bus.write32(kCode + 0x10, 0xDEADBEEF);
  m.thumb(0x4803, kCode + 2); // ldr r0, [pc, #12]: (addr + 4) & ~3 = kCode + 4
  EXPECT_EQ(m.s.R[0], 0xDEADBEEFu);
  m.thumb(0xA001, kCode + 2); // add r0, pc, #4
  EXPECT_EQ(m.s.R[0], kCode + 8);
  m.thumb(0x4478, kCode + 2); // add r0, pc (register form: unaligned)
  EXPECT_EQ(m.s.R[0], kCode + 8 + kCode + 6);
}

TEST(Execute, BranchExchangeSwitchesState) {
  Machine m;
  m.s.R[0] = 0x08000101;
  EXPECT_EQ(m.arm(0xE12FFF10), StepResult::Branched);
  EXPECT_TRUE((m.s.cpsr & CPSR_T_BIT) != 0);
  EXPECT_TRUE(m.s.cpsr & CPSR_T_BIT);
  EXPECT_EQ(m.s.R[15], 0x08000100u);
}

TEST(Execute, FailuresLeaveStateUnchanged) {
  Machine m;
  m.s.R[0] = 1;
  EXPECT_EQ(m.arm(0xEE000000), StepResult::Undefined);
  EXPECT_EQ(m.s.R[15], kCode);
  EXPECT_EQ(m.cycles, 1u);
  EXPECT_EQ(m.arm(0xEF000005), StepResult::SoftwareInterrupt);
  EXPECT_EQ(m.s.R[15], kCode);
}

TEST(Execute, CycleRules) {
  struct Case {
    std::uint32_t op;
    std::uint32_t cycles;
  };
  // Accesses: 3 non-sequential, 2 sequential; fetches: 1 sequential, 2
  // non-sequential.
  const Case cases[] = {
      {0xE1A00001, 1 + 1},                   // mov r0, r1
      {0xE1A00211, 1 + 1 + 1},               // mov r0, r1, lsl r2: +1 for the register shift
      {0xEA000000, 3 + 1 + (1 + 2)},         // b: fetch, then refill
      {0xE1A0F001, 1 + 2 + 1 + (1 + 2)},     // mov pc, r1: +2 for writing PC
      {0xE5910000, 2 + 3 + 2},               // ldr: access N, fetch N
      {0xE5810000, 1 + 3 + 2},               // str
      {0xE591F000, 2 + 3 + 2 + 2 + (1 + 2)}, // ldr pc
      {0xE8900007, 2 + 3 + 2 + 2 + 2},       // ldmia r0, {r0-r2}: N S S, fetch N
      {0xE1020091, 2 + 3 + 3 + 1},           // swp: access twice, sequential fetch
      {0xEF000000, 1 + 3},                   // swi
  };
  for (const Case& c : cases) {
    Machine m;
    m.bus.access_nonseq = 3;
    m.bus.access_seq = 2;
    m.bus.fetch_seq = 1;
    m.bus.fetch_nonseq = 2;
    m.s.R[0] = kData;
    m.s.R[1] = kData;
    m.s.R[2] = kData;
    m.arm(c.op);
    EXPECT_EQ(m.cycles, c.cycles) << std::hex << c.op;
  }
}

} // namespace
} // namespace armv4t
