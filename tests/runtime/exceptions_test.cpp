#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "captured_output.hpp"
#include "gba/gba_bus.hpp"
#include "irq_program.hpp"
#include "runtime/clock.hpp"
#include "runtime/exceptions.hpp"
#include "runtime/interpret.hpp"
#include "test_bios.hpp"

namespace velmora {
namespace {

using namespace armv4t;

constexpr std::uint32_t kThumbLoop = 0x08000014;
constexpr std::uint32_t kSwiCount = 0x03000100;
constexpr std::uint32_t kIrqCount = 0x03000200;
constexpr std::uint32_t kStuckHandler = 0x08000048;

// The machine with the test BIOS and program, run up to the Thumb loop.
class ExceptionsTest : public ::testing::Test {
protected:
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  gba::BiosImage bios;
  std::vector<std::uint8_t> rom{irq_program.begin(), irq_program.end()};

  void SetUp() override {
    std::copy(test_bios.begin(), test_bios.end(), bios.data);
    bios.loaded = true;
    bus->set_bios(&bios);
    bus->set_rom(rom.data(), rom.size());
    runtime_attach(bus.get(), nullptr);
    g_irq_counters = IrqCounters{};
    irq_log().clear();
    set_hle_swi_handler(nullptr);
    g_cpu = CpuState{};
    g_cpu.cpsr = kModeSystem;
    g_cpu.R[13] = 0x03007F00;
    // Each mode gets its own stack top, so a test can tell from R13 which bank is in use.
    g_cpu.r13_bank[bank_index(kModeIrq)] = 0x03007FA0;
    g_cpu.r13_bank[bank_index(kModeSupervisor)] = 0x03007FE0;
    g_cpu.R[15] = 0x08000000;
    run_until(kThumbLoop);
  }
  // Clears the active bus before the fixture destroys it.
  void TearDown() override { gba::set_active(nullptr); }

  void run_until(std::uint32_t pc, int limit = 1000) {
    for (int i = 0; i < limit && !(g_cpu.R[15] == pc && (g_cpu.cpsr & CPSR_MODE_MASK) == kModeSystem); ++i) {
      ASSERT_EQ(interpret_one(), InterpretStatus::Executed);
    }
    ASSERT_EQ(g_cpu.R[15], pc);
  }
  void make_irq_pending() {
    bus->io.set_reg16(0x200, 1);                             // IE: VBlank
    bus->io.set_reg16(0x202, 1);                             // IF: VBlank
    bus->io.set_reg16(0x208, 1);                             // IME
    bus->io.sample_irq_line(g_runtime_clock.cycles_elapsed); // the line rises now
  }
};

TEST_F(ExceptionsTest, SoftwareInterruptRunsTheBiosHandler) {
  run_until(0x08000018);
  ASSERT_TRUE(g_cpu.cpsr & CPSR_T_BIT);
  interpret_one(); // swi 5
  EXPECT_EQ(g_cpu.cpsr & CPSR_MODE_MASK, kModeSupervisor);
  EXPECT_FALSE(g_cpu.cpsr & CPSR_T_BIT);
  EXPECT_TRUE(g_cpu.cpsr & CPSR_I_BIT);
  // Entry lands on the vector at 0x08. R14 is the address after the two-byte swi, 0x08000018 + 2,
  // and the saved status keeps the Thumb bit that the return must restore.
  EXPECT_EQ(g_cpu.R[15], 0x08u);
  EXPECT_EQ(g_cpu.R[14], 0x0800001Au);
  EXPECT_EQ(g_cpu.spsr[bank_index(kModeSupervisor)], kModeSystem | CPSR_T_BIT);
  EXPECT_EQ(g_cpu.R[13], 0x03007FE0u);
  run_until(0x0800001A);
  EXPECT_TRUE(g_cpu.cpsr & CPSR_T_BIT);
  EXPECT_EQ(bus->read32(kSwiCount), 1u);
  EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
}

TEST_F(ExceptionsTest, HighLevelServiceReplacesTheBios) {
  static std::uint32_t seen = 0;
  set_hle_swi_handler([](std::uint32_t number) {
    seen = number;
    return true;
  });
  run_until(0x08000018);
  const std::uint64_t before = g_runtime_clock.cycles_elapsed;
  interpret_one();
  EXPECT_EQ(seen, 5u);
  EXPECT_EQ(g_cpu.R[15], 0x0800001Au);
  EXPECT_EQ(g_cpu.cpsr & CPSR_MODE_MASK, kModeSystem);
  // The SWI's fetch (sequential ROM wait + 1), the BIOS's dispatch (45)
  // and the refill of the Thumb code in ROM (N + S waits, and N again).
  EXPECT_EQ(g_runtime_clock.cycles_elapsed - before, 2u + 1u + 45u + 4u + 2u + 4u);
  EXPECT_EQ(bus->read32(kSwiCount), 0u);
}

TEST_F(ExceptionsTest, PendingInterruptRunsTheHandlerToCompletion) {
  g_cpu.R[0] = 100;
  g_cpu.R[12] = 1200;
  const std::uint32_t cpsr = g_cpu.cpsr;
  make_irq_pending();
  runtime_tick(kIrqLineDelay - 1); // the line has not reached the CPU yet
  EXPECT_EQ(bus->read32(kIrqCount), 0u);
  runtime_tick(1);
  EXPECT_EQ(bus->read32(kIrqCount), 1u);
  EXPECT_EQ(g_cpu.R[15], kThumbLoop);
  EXPECT_EQ(g_cpu.cpsr, cpsr);
  EXPECT_EQ(g_cpu.R[0], 100u);
  EXPECT_EQ(g_cpu.R[12], 1200u);
  EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
  EXPECT_EQ(g_cpu.r13_bank[bank_index(kModeIrq)], 0x03007FA0u); // IRQ stack balanced
  EXPECT_EQ(g_irq_counters.depth, 0u);
  EXPECT_EQ(g_irq_counters.entries, 1u);
  const auto log = irq_log().entries();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].source, 1);
  EXPECT_EQ(log[0].return_pc, kThumbLoop);
  EXPECT_TRUE(log[0].cpsr & CPSR_T_BIT);
  EXPECT_FALSE(log[0].from_halt);
}

// The return from an interrupt handler comes back a cycle sooner than the
// same return from another exception mode.
TEST_F(ExceptionsTest, ReturningFromAnInterruptTakesACycleLess) {
  constexpr std::uint32_t kReturn = 0x03000300;
  constexpr std::uint32_t kTarget = 0x03000400;
  bus->write32(kReturn, 0xE25EF004); // subs pc, lr, #4
  bus->write32(kTarget, 0xEAFFFFFE); // b .
  const auto return_cycles = [&](std::uint32_t mode) {
    g_cpu.cpsr = mode | CPSR_I_BIT;
    switch_register_bank(g_cpu, kModeSystem, mode);
    g_cpu.spsr[bank_index(mode)] = kModeSystem;
    g_cpu.R[14] = kTarget + 4;
    g_cpu.R[15] = kReturn;
    const std::uint64_t before = g_runtime_clock.cycles_elapsed;
    EXPECT_EQ(interpret_one(), InterpretStatus::Executed);
    EXPECT_EQ(g_cpu.R[15], kTarget);
    EXPECT_EQ(g_cpu.cpsr, kModeSystem);
    return g_runtime_clock.cycles_elapsed - before;
  };
  const std::uint64_t from_supervisor = return_cycles(kModeSupervisor);
  const std::uint64_t from_irq = return_cycles(kModeIrq);
  EXPECT_EQ(from_supervisor, 3u); // the refill from IWRAM
  EXPECT_EQ(from_irq, from_supervisor - 1);
}

TEST_F(ExceptionsTest, MaskedInterruptWaitsUntilIClears) {
  g_cpu.cpsr |= CPSR_I_BIT;
  make_irq_pending();
  runtime_tick(kIrqLineDelay);
  EXPECT_EQ(bus->read32(kIrqCount), 0u);
  g_cpu.cpsr &= ~CPSR_I_BIT;
  runtime_tick(1);
  EXPECT_EQ(bus->read32(kIrqCount), 1u);
}

TEST_F(ExceptionsTest, InterruptWakesTheCpuFromHalt) {
  bus->io.halt = true;
  EXPECT_EQ(interpret_one(), InterpretStatus::Yielded);
  make_irq_pending();
  const std::uint64_t before = g_runtime_clock.cycles_elapsed;
  runtime_tick(1);
  EXPECT_FALSE(bus->io.halt);
  EXPECT_TRUE(irq_log().entries().at(0).from_halt);
  EXPECT_GE(g_runtime_clock.cycles_elapsed - before, 1u + 7u);
  EXPECT_EQ(interpret_one(), InterpretStatus::Executed);
}

TEST_F(ExceptionsTest, HandlerThatNeverReturnsIsAbandoned) {
  bus->write32(0x03007FFC, kStuckHandler);
  make_irq_pending();
  const auto captured = test::capture_output([] {
    runtime_tick(kIrqLineDelay);
    return 0;
  });
  EXPECT_NE(captured.err.find(
                "runtime_irq: handler at depth 1 did not iret after 4000000 dispatches (R15=0x08000048"),
            std::string::npos)
      << captured.err;
  EXPECT_EQ(g_irq_counters.depth, 0u);
}

TEST_F(ExceptionsTest, UndefinedInstructionEndsTheProgram) {
  bus->write32(0x02000000, 0xE7F000F0);
  // The loop left the CPU in Thumb state; this clears the T bit so that the word is decoded as
  // ARM.
  g_cpu.cpsr = kModeSystem;
  g_cpu.R[15] = 0x02000000;
  EXPECT_DEATH(interpret_one(), "runtime_arm: FORCE-INTERP hit interpreter Undefined at pc=0x02000000");
}

TEST(InterpretWithoutMachine, DoesNothing) {
  gba::set_active(nullptr);
  EXPECT_EQ(interpret_one(), InterpretStatus::NoBus);
}

} // namespace
} // namespace velmora
