#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "captured_output.hpp"
#include "gba/bus_access.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/hang_watchdog.hpp"
#include "runtime/idle_elision.hpp"
#include "runtime/insn_trace.hpp"
#include "runtime/interpret.hpp"
#include "runtime/minimal_bios.hpp"
#include "runtime/runtime_trace.hpp"
#include "runtime/yield.hpp"
#include "temp_dir.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

using namespace armv4t;

// A ROM that spins on "b ." at its entry, started directly in System mode.
class ClockTest : public ::testing::Test {
protected:
  test::TestMachine m{{0xFE, 0xFF, 0xFF, 0xEA}, minimal_bios_image()};

  void SetUp() override {
    g_cpu.cpsr = kModeSystem;
    g_cpu.R[15] = 0x08000000;
    // The call stack is a global that the fixture's machine does not own, so entries pushed by an
    // earlier test would otherwise count towards this one's depth.
    g_call_stack = CallReturnStack{};
  }
  gba::GbaIo& io() { return m.bus->io; }
  // Loops while no VBlank has begun, so it returns at once after the first; a test that needs a
  // second one must loop itself. A failed ASSERT here leaves this helper but not the calling test.
  void run_to_vblank() {
    while (g_runtime_clock.vblank_starts == 0) {
      ASSERT_EQ(interpret_one(), InterpretStatus::Executed);
    }
  }
};

// Cycles charged in one piece are not carried past a bounded run's last
// VBlank: the hardware stops right after it and the rest stays pending.
TEST_F(ClockTest, CatchUpStopsRightAfterTheLastVBlankOfABoundedRun) {
  // With 1232 cycles a line, the first VBlank begins at 1232 * 160 = 197120. Three frames are 3 *
  // 280896 = 842688 cycles, so 645568 stay pending.
  const std::uint64_t first_vblank = gba::kCyclesPerLine * gba::kVisibleLines;
  g_runtime_clock.vblank_stop = 1;
  runtime_tick(3 * gba::kCyclesPerFrame);
  EXPECT_EQ(g_runtime_clock.vblank_starts, 1u);
  EXPECT_EQ(g_runtime_clock.hardware_cycles, first_vblank);
  EXPECT_EQ(pending_cycles(g_runtime_clock), 3 * gba::kCyclesPerFrame - first_vblank);
  // Lifting the bound lets the remainder through: VBlanks begin at 197120, 478016 and 758912, all
  // below 842688, which gives three.
  g_runtime_clock.vblank_stop = UINT64_MAX;
  runtime_apply_pending();
  EXPECT_EQ(g_runtime_clock.vblank_starts, 3u);
  EXPECT_EQ(pending_cycles(g_runtime_clock), 0u);
}

TEST_F(ClockTest, HaltWithoutInterruptAdvancesExactlyOneFrame) {
  io().halt = true;
  for (int i = 1; i <= 3; ++i) {
    // With no interrupt enabled nothing can wake the CPU, so each step passes one whole frame and
    // leaves the halt in place.
    machine_step();
    EXPECT_EQ(g_runtime_clock.cycles_elapsed, static_cast<std::uint64_t>(i) * gba::kCyclesPerFrame);
    EXPECT_TRUE(io().halt);
  }
  EXPECT_EQ(g_runtime_clock.halt_steps, 3u);
  EXPECT_EQ(g_runtime_clock.steps, 3u);
  EXPECT_EQ(g_runtime_clock.frames, 3u);
}

TEST_F(ClockTest, HaltEndsOnAFlaggedInterruptEvenWithoutIme) {
  io().halt = true;
  io().write16(0x004, 0x0008); // VBlank interrupt request
  io().write16(0x200, 0x0001); // enabled, but IME stays 0
  // The halt ends when a requested interrupt is also enabled at 0x200. IME decides just whether
  // the handler is entered, so the entry count stays 0, and the step ends early, before a full
  // frame has passed.
  machine_step();
  EXPECT_FALSE(io().halt);
  EXPECT_EQ(g_irq_counters.entries, 0u); // woken, not interrupted
  EXPECT_LT(g_runtime_clock.cycles_elapsed, std::uint64_t{gba::kCyclesPerFrame});
}

TEST_F(ClockTest, IoWriteCatchesUpBeforeItTakesEffect) {
  runtime_tick(100); // pending: the next event is further away
  EXPECT_EQ(pending_cycles(g_runtime_clock), 100u);
  gba::bus_write_u16(0x04000102, 0x0080); // start timer 0
  EXPECT_EQ(pending_cycles(g_runtime_clock), 0u);
  EXPECT_EQ(m.ppu.dot(), 25u);
  runtime_tick(10);
  runtime_apply_pending();
  // None of the earlier 100 cycles; it counts from its second cycle on.
  EXPECT_EQ(io().timers().counter(0), 10u - gba::kTimerStartDelay);
}

TEST_F(ClockTest, FirstInstructionAfterVblankWaitsOneStepWithoutPresenter) {
  run_to_vblank();
  const std::uint64_t steps_before = g_runtime_clock.cycles_elapsed;
  // The yield charges nothing and runs no instruction; it happens once for the VBlank, and the
  // next call continues as usual.
  EXPECT_EQ(interpret_one(), InterpretStatus::Yielded);
  EXPECT_EQ(g_runtime_clock.cycles_elapsed, steps_before);
  EXPECT_EQ(interpret_one(), InterpretStatus::Executed);
}

TEST_F(ClockTest, PresenterDecidesWhetherToStop) {
  int presented = 0;
  set_vblank_present([&] {
    ++presented;
    return false; // presented in place: keep running
  });
  run_to_vblank();
  EXPECT_EQ(interpret_one(), InterpretStatus::Executed);
  EXPECT_EQ(presented, 1);

  set_vblank_present([] { return true; });
  // run_to_vblank would return at once here, since the first VBlank has already been counted.
  while (g_runtime_clock.vblank_starts < 2) {
    interpret_one();
  }
  EXPECT_EQ(interpret_one(), InterpretStatus::Yielded);
  // A presenter that returns true leaves a lasting stop: further calls keep yielding until a
  // presenter is installed again, even a null one.
  EXPECT_TRUE(g_runtime_clock.stop_requested);
  EXPECT_EQ(interpret_one(), InterpretStatus::Yielded);
  set_vblank_present(nullptr); // installing clears the stop
  EXPECT_EQ(interpret_one(), InterpretStatus::Executed);
}

TEST_F(ClockTest, PresentInPlaceUnwindsDeepNativeCallStacks) {
  set_vblank_present([] { return false; });
  // 600 entries exceed the limit of 512, so interpret_one yields although the presenter asks to
  // keep running; with a shallow stack the same presenter lets the instruction execute.
  for (std::uint32_t i = 0; i < 600; ++i) {
    runtime_call_push_return(0x08000100 + 4 * i);
  }
  run_to_vblank();
  const auto captured = test::capture_output([] { return static_cast<int>(interpret_one()); });
  EXPECT_EQ(captured.result, static_cast<int>(InterpretStatus::Yielded));
  EXPECT_EQ(captured.err,
            "runtime: present-in-place call-depth unwind depth=600 limit=512 count=1 pc=0x08000000\n");
}

TEST_F(ClockTest, DepthLimitParsing) {
  // Null, 2000 and 0 all give the default of 512, while 64 is taken as it stands.
  EXPECT_EQ(parse_present_in_place_depth_limit(nullptr), 512u);
  EXPECT_EQ(parse_present_in_place_depth_limit("2000"), 512u);
  EXPECT_EQ(parse_present_in_place_depth_limit("0"), 512u);
  EXPECT_EQ(parse_present_in_place_depth_limit("64"), 64u);
}

TEST_F(ClockTest, LcdEventsRaiseInterruptFlagsAndCallbacks) {
  int vblanks = 0, wraps = 0;
  g_runtime_callbacks.on_vblank = [&] { ++vblanks; };
  g_runtime_callbacks.on_frame_wrap = [&] { ++wraps; };
  io().write16(0x004, 0x0538); // VBlank, HBlank and VCOUNT (line 5) requests
  runtime_tick(6 * gba::kCyclesPerLine);
  runtime_apply_pending();
  EXPECT_EQ(io().read16(0x202) & 0x7, 0x6); // HBlank and VCOUNT match so far
  runtime_tick(2 * gba::kCyclesPerFrame);
  runtime_apply_pending();
  EXPECT_EQ(io().read16(0x202) & 0x7, 0x7);
  EXPECT_EQ(vblanks, 2);
  EXPECT_EQ(wraps, 2);
  EXPECT_EQ(g_runtime_clock.vblank_starts, 2u);
  EXPECT_TRUE(m.ppu.frame_ready());
}

TEST_F(ClockTest, DmaCyclesAreChargedToTheClock) {
  gba::bus_write_u32(0x040000D4, 0x02000000);
  gba::bus_write_u32(0x040000D8, 0x03000000);
  gba::bus_write_u16(0x040000DC, 4);
  const std::uint64_t before = g_runtime_clock.cycles_elapsed;
  // Setting the enable bit starts the transfer at once, so source, destination and count must be
  // written before it. 0x8400 selects 32-bit units: a word costs 6 cycles to read from EWRAM and 1
  // to write to IWRAM, so four words take 28, and 2 more bring the total to 30.
  gba::bus_write_u16(0x040000DE, 0x8400);
  EXPECT_EQ(g_runtime_clock.cycles_elapsed - before, 6u + 1u + 3u * 7u + 2u);
}

TEST_F(ClockTest, BreakAddressStopsExecution) {
  // The address is checked before the instruction runs, so the one at the break address has not
  // executed when the call yields.
  g_runtime_clock.break_pc = 0x08000000;
  EXPECT_EQ(interpret_one(), InterpretStatus::Yielded);
  g_runtime_clock.break_pc = 0;
  EXPECT_EQ(interpret_one(), InterpretStatus::Executed);
}

TEST_F(ClockTest, IdleLoopIsFastForwardedToTheDeadline) {
  idle_reset();
  next_deadline();
  const std::int64_t deadline = cycles_to_deadline(g_runtime_clock);
  for (int visit = 0; visit < 3; ++visit) {
    runtime_idle_backedge(0x08000000);
    runtime_tick(10);
  }
  // Visits two and three were idle and took 10 cycles each: the rest of the
  // way to the deadline is skipped.
  const IdleStats stats = idle_stats();
  EXPECT_EQ(stats.skip_ops, 1u);
  // The extra 1 keeps the skip short of the deadline. With 100 cycles to go at the start, (100 -
  // 20 - 1) / 10 gives 7 iterations and ends at 90, not on 100.
  EXPECT_EQ(stats.iterations, static_cast<std::uint64_t>(deadline - 20 - 1) / 10);
  EXPECT_EQ(stats.sites, 1u);
  const auto report = test::capture_output([] {
    print_idle_report();
    return 0;
  });
  EXPECT_EQ(report.err.rfind("[idle] elided ", 0), 0u);
}

TEST_F(ClockTest, IdleLoopWithMemoryTrafficIsNotSkipped) {
  idle_reset();
  // Four visits are one more than the skipped loop above needed, so the bus read is what prevents
  // the skip.
  for (int visit = 0; visit < 4; ++visit) {
    runtime_idle_backedge(0x08000000);
    gba::bus_read_u16(0x04000004); // DISPSTAT polling counts as activity
    runtime_tick(10);
  }
  EXPECT_EQ(idle_stats().skip_ops, 0u);
}

TEST(CallReturnStack, PushReturnAndCancel) {
  g_call_stack = CallReturnStack{};
  runtime_call_push_return(0x08000101);
  runtime_call_push_return(0x08000200);
  runtime_call_push_return(0x08000300);
  EXPECT_FALSE(runtime_call_should_return(0x08000400));
  EXPECT_TRUE(runtime_call_should_return(0x08000201)); // Thumb bit ignored; cut below it
  EXPECT_EQ(g_call_stack.depth, 1u);
  // 0x08000104 matches no entry and changes nothing; 0x08000100 matches the entry pushed as
  // 0x08000101, since the Thumb bit is ignored here too.
  runtime_call_cancel_return(0x08000104);
  EXPECT_EQ(g_call_stack.depth, 1u);
  runtime_call_cancel_return(0x08000100);
  EXPECT_EQ(g_call_stack.depth, 0u);
}

TEST(CallReturnStack, FullStackEvictsStaleEntries) {
  g_call_stack = CallReturnStack{};
  for (std::uint32_t i = 0; i < kCallStackCapacity; ++i) {
    runtime_call_push_return(0x08000000 + 4 * i);
  }
  g_call_stack.low_water = 9; // entries 0-9 were never returned to
  const auto captured = test::capture_output([] {
    runtime_call_push_return(0x09000000);
    return 0;
  });
  EXPECT_EQ(captured.err,
            "runtime_arm: evicted 5 host-less call-return entries at return_pc=0x09000000 (eviction #1)\n");
  EXPECT_EQ(g_call_stack.depth, kCallStackCapacity - 5 + 1);
  // The five oldest entries go, so the one pushed sixth, 0x08000000 + 4 * 5 = 0x08000014, moves
  // down to slot 0 and the new address lands on top.
  EXPECT_EQ(g_call_stack.entries[0], 0x08000014u);
  EXPECT_EQ(g_call_stack.entries[g_call_stack.depth - 1], 0x09000000u);
}

TEST(CallReturnStack, SnapshotRoundTrip) {
  g_call_stack = CallReturnStack{};
  runtime_call_push_return(0x08000010);
  runtime_call_push_return(0x08000020);
  std::vector<std::uint8_t> bytes;
  serialize_call_stack(bytes);
  EXPECT_EQ(bytes.size(), 12u);
  g_call_stack = CallReturnStack{};
  // The floor is not restored from the snapshot: the 1 set here survives loading, while low_water
  // comes out equal to the restored depth.
  g_call_stack.floor = 1;
  deserialize_call_stack(bytes.data(), bytes.size());
  EXPECT_EQ(g_call_stack.depth, 2u);
  EXPECT_EQ(g_call_stack.low_water, 2u);
  EXPECT_EQ(g_call_stack.floor, 1u);
  EXPECT_EQ(g_call_stack.entries[1], 0x08000020u);
}

// The dump's trace files hold what the traces recorded; off, they still
// appear, with their headers only.
TEST_F(ClockTest, HangDumpWritesItsFiles) {
  for (const bool traced : {false, true}) {
    RuntimeTraceConfig runtime;
    runtime.enabled = traced;
    trace_configure(runtime, traced);
    if (traced) {
      insn_sample();
      insn_sample();
      insn_sample();
      runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000010, 0x03000100, 7, 4);
      runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x08000014, 0x08000000, 0, 0);
    }
    test::TempDir dir;
    const auto previous = std::filesystem::current_path();
    // The dump writes to the current directory, so the test moves into a temporary one and back
    // again before it checks anything.
    std::filesystem::current_path(dir.path());
    const auto captured = test::capture_output([] {
      write_hang_dump("testing the dump");
      return 0;
    });
    std::filesystem::current_path(previous);
    // Tracing is switched off again because its configuration outlives the test.
    trace_configure({}, false);
    EXPECT_EQ(captured.err.rfind("\n[hang-watchdog] testing the dump\n  pc=0x08000000 cpsr=0x0000001F", 0),
              0u)
        << captured.err;
    EXPECT_NE(test::read_text(dir.path() / "hang_dump.log").find("reason=testing the dump\npc=0x08000000\n"),
              std::string::npos);
    EXPECT_NE(
        captured.err.find("\n  m4a={\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x00000000 out of "
                          "RAM\",\"sound_info\":0}\n"),
        std::string::npos)
        << "the sound driver's state, here without a driver";
    const std::string trace = test::read_text(dir.path() / "hang_trace.csv");
    const std::string samples = test::read_text(dir.path() / "hang_fp_tail.csv");
    EXPECT_EQ(trace.rfind("seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n", 0), 0u);
    EXPECT_EQ(samples.rfind("idx,cycles,pc,cpsr,r0,", 0), 0u);
    // Counts line ends and takes one off for the header.
    const auto rows = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n') - 1; };
    EXPECT_EQ(rows(trace), traced ? 2 : 0);
    EXPECT_EQ(rows(samples), traced ? 3 : 0);
    if (traced) {
      // Being the first event recorded, the write has sequence number 1 and cycle 0; the value 7
      // and the extra argument 4 follow its address.
      EXPECT_NE(trace.find("\n1,0,4,0x08000010,0x03000100,0x00000007,0x4,"), std::string::npos) << trace;
      EXPECT_NE(captured.err.find("wrote hang_fp_tail.csv (3 records)"), std::string::npos) << captured.err;
      EXPECT_NE(captured.err.find("wrote hang_trace.csv (2 mem-write/branch records"), std::string::npos);
    }
  }
}

} // namespace
} // namespace velmora
