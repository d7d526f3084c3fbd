#include <gtest/gtest.h>

#include "armv4t/cpu_state.hpp"

namespace armv4t {
namespace {

class CpuStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_cpu = CpuState{};
    g_irq_counters = IrqCounters{};
    g_cpu.cpsr = kModeSystem;
  }
};

TEST_F(CpuStateTest, BankIndexAndSpsrPresence) {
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
  runtime_msr_cpsr(kModeSystem, 1);
  EXPECT_EQ(g_cpu.R[13], 0x100u);
  EXPECT_EQ(g_cpu.r13_bank[0], 0u); // no save for the same bank
  runtime_msr_cpsr(kModeIrq, 1);
  EXPECT_EQ(g_cpu.cpsr & CPSR_MODE_MASK, kModeIrq);
  EXPECT_EQ(g_cpu.r13_bank[0], 0x100u);
  EXPECT_EQ(g_cpu.r14_bank[0], 0x200u);
  EXPECT_EQ(g_cpu.R[13], 0x300u);
}

TEST_F(CpuStateTest, UserModeMsrChangesOnlyFlags) {
  g_cpu.cpsr = kModeUser;
  runtime_msr_cpsr(0xF0000000u | kModeIrq | CPSR_I_BIT, 0xF);
  EXPECT_EQ(g_cpu.cpsr, 0xF0000000u | kModeUser);
}

TEST_F(CpuStateTest, SpsrAccess) {
  g_cpu.cpsr = kModeUser;
  g_cpu.spsr[0] = 0xABCD;
  EXPECT_EQ(runtime_mrs_spsr(), 0xABCDu);
  runtime_msr_spsr(0x1234, 0xF); // no SPSR in User mode
  EXPECT_EQ(g_cpu.spsr[0], 0xABCDu);
  g_cpu.cpsr = kModeSupervisor;
  runtime_msr_spsr(0xFFFFFFFF, 0x8);
  EXPECT_EQ(g_cpu.spsr[3], 0xFF000000u);
}

TEST_F(CpuStateTest, ExceptionReturnFromIrqSetsTheMarker) {
  g_cpu.cpsr = kModeIrq;
  g_cpu.spsr[2] = kModeSystem | CPSR_T_BIT;
  g_cpu.R[13] = 0x7000;
  g_cpu.r13_bank[0] = 0x7F00;
  g_irq_counters.depth = 2;
  runtime_exception_return(0x08000200);
  EXPECT_EQ(g_cpu.cpsr, kModeSystem | CPSR_T_BIT);
  EXPECT_EQ(g_cpu.R[13], 0x7F00u);
  EXPECT_EQ(g_cpu.R[15], 0x08000200u);
  EXPECT_EQ(g_irq_counters.return_marker, 2u);

  runtime_exception_return(0x08000300); // System: only PC
  EXPECT_EQ(g_cpu.cpsr, kModeSystem | CPSR_T_BIT);
  EXPECT_EQ(g_cpu.R[15], 0x08000300u);
}

TEST_F(CpuStateTest, UserRegisterAccessFromOtherModes) {
  g_cpu.cpsr = kModeFiq;
  g_cpu.R[8] = 81;          // FIQ's own R8
  g_cpu.r8_12_usr[0] = 80;  // User R8
  g_cpu.r13_bank[0] = 1300; // User SP
  EXPECT_EQ(runtime_read_user_reg(8), 80u);
  EXPECT_EQ(runtime_read_user_reg(13), 1300u);
  EXPECT_EQ(runtime_read_user_reg(0), g_cpu.R[0]);
  runtime_write_user_reg(14, 1400);
  EXPECT_EQ(g_cpu.r14_bank[0], 1400u);
  g_cpu.cpsr = kModeIrq;
  EXPECT_EQ(runtime_read_user_reg(8), 81u); // R8-R12 are shared outside FIQ
}

TEST_F(CpuStateTest, FlagHelpers) {
  arm_set_nzcv_add(0xFFFFFFFF, 1, 0);
  EXPECT_EQ(g_cpu.cpsr & 0xF0000000u, CPSR_Z_BIT | CPSR_C_BIT);
  arm_set_nzcv_sub(1, 2, 0xFFFFFFFF);
  EXPECT_EQ(g_cpu.cpsr & 0xF0000000u, CPSR_N_BIT);
  arm_set_nzcv_adc(0x7FFFFFFF, 0, 1, 0x80000000);
  EXPECT_EQ(g_cpu.cpsr & 0xF0000000u, CPSR_N_BIT | CPSR_V_BIT);
  arm_set_nzcv_sbc(0, 0, 0, 0xFFFFFFFF);
  EXPECT_EQ(g_cpu.cpsr & 0xF0000000u, CPSR_N_BIT);
  arm_set_nzc_logic(0, true);
  EXPECT_EQ(g_cpu.cpsr & 0xF0000000u, CPSR_Z_BIT | CPSR_C_BIT);
  g_cpu.cpsr |= CPSR_V_BIT;
  arm_set_nz(0x80000000);
  EXPECT_EQ(g_cpu.cpsr & 0xF0000000u, CPSR_N_BIT | CPSR_C_BIT | CPSR_V_BIT);
  EXPECT_TRUE(arm_cond_passes(0xA));  // GE: N == V
  EXPECT_FALSE(arm_cond_passes(0xF)); // never
}

} // namespace
} // namespace armv4t
