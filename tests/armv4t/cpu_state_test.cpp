/*
 * Checks the register banks, the status registers and the flag rules by calling the helpers
 * directly, with no instruction decoded or run. Most tests plant values in the global CPU state,
 * change or read the mode, and then look at both the live registers and the bank arrays, whose
 * slots follow bank_index. A mode change that crosses banks parks the live R13 in the old mode's
 * slot and loads the new mode's. The flag test needs no CPU state: it passes words through pure
 * functions.
 */
#include <gtest/gtest.h>

#include "armv4t/alu.hpp"
#include "armv4t/cpu_state.hpp"

namespace armv4t {
namespace {

class CpuStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The state is global, so a mode or bank left by one test would otherwise leak into the next.
    g_cpu = CpuState{};
    g_irq_counters = IrqCounters{};
    // Replaces the whole word, so the flags, the interrupt masks and the Thumb bit start clear;
    // later checks compare all of CPSR.
    g_cpu.cpsr = kModeSystem;
  }
};

TEST_F(CpuStateTest, BankIndexAndSpsrPresence) {
  // System mode uses User's registers and so shares slot 0. The value 0 is no valid mode and also
  // falls back to slot 0.
  const std::pair<std::uint32_t, int> cases[] = {{kModeUser, 0},       {kModeFiq, 1},   {kModeIrq, 2},
                                                 {kModeSupervisor, 3}, {kModeAbort, 4}, {kModeUndefined, 5},
                                                 {kModeSystem, 0},     {0x00, 0}};
  for (const auto& [mode, index] : cases) {
    EXPECT_EQ(bank_index(mode), index) << std::hex << mode;
  }
  EXPECT_FALSE(mode_has_spsr(kModeUser));
  EXPECT_FALSE(mode_has_spsr(kModeSystem));
  EXPECT_TRUE(mode_has_spsr(kModeIrq));
}

TEST_F(CpuStateTest, MsrSwitchesBanksOnlyWhenTheBankChanges) {
  g_cpu.R[13] = 0x100;
  g_cpu.R[14] = 0x200;
  g_cpu.r13_bank[2] = 0x300;
  write_psr(g_cpu, false, kModeSystem, 1);
  EXPECT_EQ(g_cpu.R[13], 0x100u);
  EXPECT_EQ(g_cpu.r13_bank[0], 0u); // no save for the same bank
  // Slot 0 to slot 2: the live 0x100 and 0x200 are saved first, then R13 takes the 0x300 planted
  // for IRQ.
  write_psr(g_cpu, false, kModeIrq, 1);
  EXPECT_EQ(g_cpu.cpsr & CPSR_MODE_MASK, kModeIrq);
  EXPECT_EQ(g_cpu.r13_bank[0], 0x100u);
  EXPECT_EQ(g_cpu.r14_bank[0], 0x200u);
  EXPECT_EQ(g_cpu.R[13], 0x300u);
}

TEST_F(CpuStateTest, UserModeMsrChangesOnlyFlags) {
  g_cpu.cpsr = kModeUser;
  write_psr(g_cpu, false, 0xF0000000u | kModeIrq | CPSR_I_BIT, 0xF);
  EXPECT_EQ(g_cpu.cpsr, 0xF0000000u | kModeUser);
}

TEST_F(CpuStateTest, TheCpsrKeepsOnlyItsBits) {
  write_psr(g_cpu, false, 0xFFFFFFFFu, 0xF);
  EXPECT_EQ(g_cpu.cpsr, kCpsrKept);
}

TEST_F(CpuStateTest, SpsrAccess) {
  g_cpu.cpsr = kModeUser;
  g_cpu.spsr[0] = 0xABCD;
  EXPECT_EQ(read_psr(g_cpu, true), 0xABCDu);
  write_psr(g_cpu, true, 0x1234, 0xF); // no SPSR in User mode
  EXPECT_EQ(g_cpu.spsr[0], 0xABCDu);
  // Assigning cpsr directly swaps no banks; here it only selects which SPSR slot is used.
  g_cpu.cpsr = kModeSupervisor;
  // Mask 8 selects the top byte alone, so the lower 24 bits stay zero.
  write_psr(g_cpu, true, 0xFFFFFFFF, 0x8);
  EXPECT_EQ(g_cpu.spsr[3], 0xFF000000u);
  EXPECT_EQ(read_psr(g_cpu, false), std::uint32_t{kModeSupervisor});
}

TEST_F(CpuStateTest, ExceptionReturnRestoresTheSavedState) {
  g_cpu.cpsr = kModeIrq;
  g_cpu.spsr[2] = kModeSystem | CPSR_T_BIT;
  g_cpu.R[13] = 0x7000;
  g_cpu.r13_bank[0] = 0x7F00;
  // The saved word comes from IRQ's slot 2 and names System, so R13 is exchanged as in a mode
  // write: 0x7000 goes out to slot 2 and 0x7F00 comes in from slot 0.
  EXPECT_TRUE(restore_cpsr_from_spsr(g_cpu));
  EXPECT_EQ(g_cpu.cpsr, kModeSystem | CPSR_T_BIT);
  EXPECT_EQ(g_cpu.R[13], 0x7F00u);
  EXPECT_EQ(g_cpu.r13_bank[2], 0x7000u);

  EXPECT_FALSE(restore_cpsr_from_spsr(g_cpu)); // System has no SPSR: nothing changes
  EXPECT_EQ(g_cpu.cpsr, kModeSystem | CPSR_T_BIT);
}

TEST_F(CpuStateTest, UserRegisterAccessFromOtherModes) {
  g_cpu.cpsr = kModeFiq;
  g_cpu.R[8] = 81;          // FIQ's own R8
  g_cpu.r8_12_usr[0] = 80;  // User R8
  g_cpu.r13_bank[0] = 1300; // User SP
  EXPECT_EQ(user_register(g_cpu, 8), 80u);
  EXPECT_EQ(user_register(g_cpu, 13), 1300u);
  // Compares addresses: R0 has no bank, so the reference must be to the live register and not to a
  // copy.
  EXPECT_EQ(&user_register(g_cpu, 0), &g_cpu.R[0]);
  user_register(g_cpu, 14) = 1400;
  EXPECT_EQ(g_cpu.r14_bank[0], 1400u);
  g_cpu.cpsr = kModeIrq;
  EXPECT_EQ(user_register(g_cpu, 8), 81u); // R8-R12 are shared outside FIQ
}

// The flag rules every data-processing instruction and multiply uses.
TEST_F(CpuStateTest, FlagRules) {
  // carry_in is the old C flag, which Adc, Sbc and Rsc consume. After a subtraction C means "no
  // borrow": 1 - 2 borrows, leaving C clear and N set.
  const struct {
    InsnKind kind;
    std::uint32_t a, b;
    bool carry_in;
    std::uint32_t cpsr_before, flags_after;
  } cases[] = {
      {InsnKind::Add, 0xFFFFFFFF, 1, false, 0, CPSR_Z_BIT | CPSR_C_BIT},
      {InsnKind::Sub, 1, 2, false, 0, CPSR_N_BIT},
      {InsnKind::Adc, 0x7FFFFFFF, 0, true, 0, CPSR_N_BIT | CPSR_V_BIT},
      {InsnKind::Sbc, 0, 0, false, 0, CPSR_N_BIT},
      {InsnKind::Rsc, 0, 0, true, 0, CPSR_Z_BIT | CPSR_C_BIT},
      {InsnKind::Cmn, 0x80000000, 0x80000000, false, 0, CPSR_Z_BIT | CPSR_C_BIT | CPSR_V_BIT},
      // Logical operations take the shifter's carry (true here) and keep V.
      {InsnKind::Mov, 0, 0, false, CPSR_V_BIT, CPSR_Z_BIT | CPSR_C_BIT | CPSR_V_BIT},
      {InsnKind::Teq, 0x80000000, 0, false, 0, CPSR_N_BIT | CPSR_C_BIT},
  };
  for (const auto& c : cases) {
    // The shifter's carry is true in every row, so the arithmetic rows that expect C clear show
    // that they ignore it.
    const AluResult r = alu(c.kind, c.a, c.b, true, c.carry_in);
    EXPECT_EQ(cpsr_with_alu_flags(c.cpsr_before | kModeSystem, c.kind, r), c.flags_after | kModeSystem)
        << static_cast<int>(c.kind);
  }
  EXPECT_EQ(cpsr_with_multiply_flags(CPSR_C_BIT | CPSR_V_BIT, 0x80000000u),
            CPSR_N_BIT | CPSR_C_BIT | CPSR_V_BIT);
  // Zero is judged on all 64 bits: the low word is 0 here but the high word is 1, so Z stays
  // clear.
  EXPECT_EQ(cpsr_with_long_multiply_flags(CPSR_N_BIT, 0x0000000100000000ull), 0u);
  EXPECT_EQ(cpsr_with_long_multiply_flags(0, 0), CPSR_Z_BIT);
  EXPECT_TRUE(condition_passes(0xA, CPSR_N_BIT | CPSR_V_BIT)); // GE: N == V
  EXPECT_FALSE(condition_passes(0xF, 0));                      // never
  EXPECT_TRUE(condition_passes(0x8, CPSR_C_BIT));              // HI: C and not Z
  EXPECT_FALSE(condition_passes(0x8, CPSR_C_BIT | CPSR_Z_BIT));
}

} // namespace
} // namespace armv4t
