// Code sites: where the host steps in between guest instructions, and which
// loads the bus-read hooks see.

#include <gtest/gtest.h>

#include "gba/bus_access.hpp"
#include "runtime/code_sites.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

using namespace armv4t;

// One pass of the guest loop is three Thumb instructions, so the step counts below divide by three
// to give visits.
constexpr std::uint32_t kLoop = 0x03000000; // ldr r0, [r1]
constexpr std::uint32_t kAdd = 0x03000002;  // adds r2, #1
constexpr std::uint32_t kData = 0x03001000; // 0x1234
constexpr std::uint32_t kReplaced = 0x5678; // what the read hook answers

int g_hook_calls = 0;
int g_other_calls = 0;

// Returning 1 makes the load yield *value; returning 0 leaves the read to memory.
int replace_loop_load(std::uint32_t pc, std::uint32_t addr, std::uint32_t, std::uint32_t,
                      std::uint32_t* value) {
  if (pc == kLoop && addr == kData) {
    *value = kReplaced;
    return 1;
  }
  return 0;
}

// Runs the add itself the first time it is offered, then lets it run.
bool take_first_add(std::uint32_t pc) {
  if (pc != kAdd) {
    ++g_other_calls;
    return false;
  }
  if (g_hook_calls++ > 0) {
    return false;
  }
  // Taking over an instruction means doing its bookkeeping as well: the PC must move past the
  // two-byte add, or the site would be offered again at once, and its time must be charged. R2 is
  // left alone and R3 marked, so the test can tell who ran it.
  g_cpu.R[3] = 0x42;
  g_cpu.R[15] = pc + 2;
  runtime_tick(5);
  return true;
}

int g_observed = 0;
void count_instruction() { ++g_observed; }

class CodeSitesTest : public ::testing::Test {
protected:
  test::TestMachine m{{0}, minimal_bios_image()};

  void SetUp() override {
    // The branch sits at kLoop + 4 and Thumb reads the PC four bytes ahead, so its offset of -8
    // lands on kLoop.
    const std::uint16_t program[] = {0x6808, 0x3201, 0xE7FC}; // ldr r0, [r1]; adds r2, #1; b kLoop
    for (std::uint32_t i = 0; i < 3; ++i) {
      m.bus->write16(kLoop + 2 * i, program[i]);
    }
    m.bus->write32(kData, 0x1234);
    g_cpu.cpsr = kModeSystem | CPSR_T_BIT;
    g_cpu.R[1] = kData;
    g_cpu.R[15] = kLoop;
    g_hook_calls = g_other_calls = g_observed = 0;
  }
  // Sites and hooks are registered globally and would otherwise stay active in later tests.
  void TearDown() override {
    runtime_clear_code_sites();
    runtime_set_step_in_hook(nullptr);
    runtime_set_instruction_observer(nullptr);
    gba::remove_bus_read_hook(replace_loop_load);
  }
};

TEST_F(CodeSitesTest, AWatchedLoadIsSeenByTheReadHooks) {
  ASSERT_TRUE(gba::add_bus_read_hook(replace_loop_load));
  // Three steps are one pass and leave the PC back at kLoop, so the second run repeats the same
  // load.
  machine_run(3);
  EXPECT_EQ(g_cpu.R[0], 0x1234u) << "a load from RAM that is not watched reads memory directly";

  runtime_watch_code_site(kLoop, kSiteLoad);
  machine_run(3);
  EXPECT_EQ(g_cpu.R[0], kReplaced);
  EXPECT_EQ(runtime_code_site_flags(kLoop), kSiteLoad);
  EXPECT_EQ(runtime_code_site_flags(kAdd), 0);
}

TEST_F(CodeSitesTest, AStepInSiteIsOfferedBeforeEachVisit) {
  runtime_watch_code_site(kAdd, kSiteStepIn);
  runtime_set_step_in_hook(take_first_add);
  const std::uint64_t cycles_before = g_runtime_clock.cycles_elapsed;
  // Thirty steps make ten passes, and the add taken by the hook counts as a step like the others.
  EXPECT_EQ(machine_run(30), 30u);
  EXPECT_EQ(g_hook_calls, 10) << "one offer per visit of the site";
  EXPECT_EQ(g_other_calls, 0) << "no offers elsewhere";
  EXPECT_EQ(g_cpu.R[3], 0x42u);
  EXPECT_EQ(g_cpu.R[2], 9u) << "the first add ran in the hook, not in the guest";
  EXPECT_EQ(g_runtime_clock.steps, 30u);
  EXPECT_GT(g_runtime_clock.cycles_elapsed, cycles_before);
}

TEST_F(CodeSitesTest, UnwatchingTakesOffOnlyTheFlagsGiven) {
  runtime_watch_code_site(kAdd, kSiteStepIn | kSiteLoad);
  runtime_watch_code_site(kLoop, kSiteStepIn);
  runtime_set_step_in_hook(take_first_add);
  machine_run(3); // the decode cache now holds the site's flags
  runtime_unwatch_code_site(kAdd, kSiteStepIn);
  EXPECT_EQ(runtime_code_site_flags(kAdd), kSiteLoad);
  EXPECT_EQ(runtime_code_site_flags(kLoop), kSiteStepIn); // another site keeps its flags
  // kLoop is still offered, but those offers go to g_other_calls, so this count would grow just
  // from the unwatched add.
  const int offers = g_hook_calls;
  machine_run(30);
  EXPECT_EQ(g_hook_calls, offers) << "no offers at the unwatched site, even from cached decodes";
  runtime_unwatch_code_site(kAdd, kSiteLoad);
  EXPECT_EQ(runtime_code_site_flags(kAdd), 0);
}

TEST_F(CodeSitesTest, TheObserverSeesEveryInstruction) {
  runtime_set_instruction_observer(count_instruction);
  EXPECT_EQ(machine_run(30), 30u);
  EXPECT_EQ(g_observed, 30);
  // No step-in hook is set here, so the guest runs all ten adds itself.
  EXPECT_EQ(g_cpu.R[2], 10u);
}

} // namespace
} // namespace velmora
