/*
 * Checks the bus_read and bus_write functions, which work on one globally active bus, and what
 * they set off besides the access itself. An I/O access first lets the hardware catch up through
 * the runtime hooks, and a write also asks for a resync and may be recorded by MmioCapture. Read
 * hooks can replace a value before the caller gets it. The bus, CPU state, hooks and counters are
 * global, so the fixture sets them before each test and clears the bus, hooks and capture
 * afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "armv4t/cpu_state.hpp"
#include "gba/bus_access.hpp"
#include "gba/gba_bus.hpp"
#include "gba/mmio_capture.hpp"

namespace gba {
namespace {

// Kept outside the fixture because the hook lambdas capture nothing and can reach only static
// data.
int g_catch_ups = 0;
int g_resyncs = 0;

class BusAccessTest : public ::testing::Test {
protected:
  GbaBus bus;
  BiosImage bios;

  void SetUp() override {
    bios.loaded = true;
    bios.data[0x10] = 0x5A;
    bus.set_bios(&bios);
    set_active(&bus);
    armv4t::g_cpu = armv4t::CpuState{};
    // The PC starts in ROM, where the BIOS can't be read; a test that wants its bytes has to move
    // the PC.
    armv4t::g_cpu.R[15] = 0x08000000;
    g_catch_ups = g_resyncs = 0;
    // The third hook supplies the time. Its fixed 777 turns up as the cycle of captured writes.
    g_bus_runtime_hooks = {[] { ++g_catch_ups; }, [] { ++g_resyncs; }, [] { return std::uint64_t{777}; }};
    g_bus_access_counter = 0;
  }
  void TearDown() override {
    g_bus_runtime_hooks = {};
    // The bus is destroyed with the fixture, so the global pointer must not keep its address.
    // BusAccessInactive also expects to find it null.
    set_active(nullptr);
    MmioCapture::instance().set_enabled(false);
    MmioCapture::instance().clear();
  }
};

TEST(BusAccessInactive, ReadsZeroAndDropsWrites) {
  ASSERT_EQ(g_active_bus, nullptr);
  bus_write_u32(0x02000000, 5);
  EXPECT_EQ(bus_read_u32(0x02000000), 0u);
}

TEST_F(BusAccessTest, BiosReadableFollowsTheCurrentPc) {
  bus.bios_latch = 0x11223344;
  // Address 0x10 is the first byte of its word, so it gets the latch's lowest byte, 0x44. With the
  // PC inside the BIOS the same read gives the 0x5A stored by SetUp.
  EXPECT_EQ(bus_read_u8(0x10), 0x44u); // PC in ROM: the latch
  armv4t::g_cpu.R[15] = 0x100;
  EXPECT_EQ(bus_read_u8(0x10), 0x5Au);
}

TEST_F(BusAccessTest, HardwareCatchesUpOnlyAroundIo) {
  bus_write_u32(0x02000000, 0x12345678);
  EXPECT_EQ(bus_read_u16(0x02000002), 0x1234u);
  EXPECT_EQ(g_catch_ups, 0);
  EXPECT_EQ(g_resyncs, 0);
  // A write counts once in both hooks; the read after it adds a catch-up but no resync.
  bus_write_u16(0x04000000, 0x0403);
  EXPECT_EQ(g_catch_ups, 1);
  EXPECT_EQ(g_resyncs, 1);
  EXPECT_EQ(bus_read_u16(0x04000000), 0x0403u);
  EXPECT_EQ(g_catch_ups, 2);
  EXPECT_EQ(g_resyncs, 1);
  EXPECT_EQ(g_last_io_read.address, 0x04000000u);
  EXPECT_EQ(g_last_io_read.width, 2u);
  EXPECT_EQ(g_last_io_read.pc, 0x08000000u);
}

// Reads of DISPSTAT and VCOUNT, of any width, go to the display read's
// catch-up when there is one; every other I/O access catches up fully.
TEST_F(BusAccessTest, DisplayStatusReadsHaveTheirOwnCatchUp) {
  static int display_catch_ups = 0;
  display_catch_ups = 0;
  g_bus_runtime_hooks.catch_up_for_display_read = [] { ++display_catch_ups; };
  // DISPSTAT and VCOUNT fill 0x04000004 to 0x04000007. The byte reads at 3 and 7 and the halfword
  // at 8 test the edges of that range.
  const struct {
    std::uint32_t address;
    int width;
    bool display;
  } reads[] = {{0x04000004, 2, true},  {0x04000006, 2, true},  {0x04000004, 4, true},
               {0x04000007, 1, true},  {0x04000003, 1, false}, {0x04000008, 2, false},
               {0x04000000, 4, false}, {0x04000130, 2, false}};
  for (const auto& r : reads) {
    const int display_before = display_catch_ups, full_before = g_catch_ups;
    if (r.width == 1) {
      bus_read_u8(r.address);
    } else if (r.width == 2) {
      bus_read_u16(r.address);
    } else {
      bus_read_u32(r.address);
    }
    EXPECT_EQ(display_catch_ups - display_before, r.display ? 1 : 0) << std::hex << r.address;
    EXPECT_EQ(g_catch_ups - full_before, r.display ? 0 : 1) << std::hex << r.address;
  }
  bus_write_u16(0x04000004, 0x0008); // a write always catches up fully
  // Still the four display reads of the table: the write to DISPSTAT added none.
  EXPECT_EQ(display_catch_ups, 4);
}

TEST_F(BusAccessTest, IdleCounterIgnoresRamBiosAndPlainRom) {
  // 0x080000C4 is a cartridge GPIO address, so it counts although it lies in ROM.
  const std::pair<std::uint32_t, bool> reads[] = {
      {0x02000000, false}, {0x03000000, false}, {0x00000000, false}, {0x08000100, false},
      {0x080000C4, true},  {0x04000004, true},  {0x06000000, true},  {0x0E000000, true}};
  for (const auto& [addr, counts] : reads) {
    const std::uint64_t before = g_bus_access_counter;
    bus_read_u8(addr);
    EXPECT_EQ(g_bus_access_counter - before, counts ? 1u : 0u) << std::hex << addr;
  }
  // Writes count even to RAM, where reads don't.
  const std::uint64_t before = g_bus_access_counter;
  bus_write_u8(0x02000000, 1);
  EXPECT_EQ(g_bus_access_counter, before + 1);
}

// Returning 1 makes the read use the replacement; returning 0 leaves the value as it was.
int double_it(std::uint32_t, std::uint32_t addr, std::uint32_t, std::uint32_t value,
              std::uint32_t* replacement) {
  if (addr != 0x02000000) {
    return 0;
  }
  *replacement = value * 2;
  return 1;
}

TEST_F(BusAccessTest, ReadHookMaySubstituteTheValue) {
  bus_write_u32(0x02000000, 21);
  bus_write_u32(0x02000004, 21);
  ASSERT_TRUE(add_bus_read_hook(double_it));
  EXPECT_EQ(bus_read_u32(0x02000000), 42u);
  // This word also holds 21, but the hook declines its address, so it isn't doubled.
  EXPECT_EQ(bus_read_u32(0x02000004), 21u);
  remove_bus_read_hook(double_it);
  EXPECT_EQ(bus_read_u32(0x02000000), 21u);
}

int add_one(std::uint32_t, std::uint32_t addr, std::uint32_t, std::uint32_t value,
            std::uint32_t* replacement) {
  if (addr != 0x02000000) {
    return 0;
  }
  *replacement = value + 1;
  return 1;
}

// Two installers chain their hooks (each sees what the one before left)
// and may go in either order: the one left keeps answering, and none
// answers once both have gone.
TEST_F(BusAccessTest, ChainedReadHooksComeOffInEitherOrder) {
  // With 20 the order shows: doubling first gives 41, adding first would give 42. One hook alone
  // gives 21 or 40.
  bus_write_u32(0x02000000, 20);
  const struct {
    BusReadHook first_off, second_off;
    std::uint32_t after_one;
  } orders[] = {{double_it, add_one, 21}, {add_one, double_it, 40}};
  for (const auto& order : orders) {
    ASSERT_TRUE(add_bus_read_hook(double_it));
    ASSERT_TRUE(add_bus_read_hook(add_one));
    EXPECT_EQ(bus_read_u32(0x02000000), 41u) << "doubled, then one added";
    remove_bus_read_hook(order.first_off);
    EXPECT_EQ(bus_read_u32(0x02000000), order.after_one);
    remove_bus_read_hook(order.second_off);
    EXPECT_EQ(bus_read_u32(0x02000000), 20u);
  }
  remove_bus_read_hook(add_one); // not installed: nothing happens
  EXPECT_EQ(bus_read_u32(0x02000000), 20u);
}

TEST_F(BusAccessTest, MmioCaptureRecordsEachIoWriteOnce) {
  MmioCapture& capture = MmioCapture::instance();
  capture.set_enabled(true);
  bus_write_u32(0x04000008, 0xAABBCCDD);
  bus_write_u32(0x02000000, 1);
  // The RAM write before this leaves no row, and the 32-bit I/O write makes one row of width 4,
  // not four.
  bus_write_u8(0x04000010, 7);
  ASSERT_EQ(capture.total(), 2u);
  std::vector<MmioWrite> rows;
  EXPECT_EQ(capture.copy(0, 10, rows), 0u);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].cycle, 777u);
  EXPECT_EQ(rows[0].address, 0x04000008u);
  EXPECT_EQ(rows[0].value, 0xAABBCCDDu);
  EXPECT_EQ(rows[0].width, 4u);
  EXPECT_EQ(rows[0].pc, 0x08000000u);
  EXPECT_EQ(rows[1].width, 1u);
}

TEST(MmioCaptureRing, KeepsTheLatestEntries) {
  MmioCapture capture;
  // Each value equals its index. The ten extra records push out 0 to 9, so a copy asked to start
  // at 0 starts at 10.
  for (std::uint32_t i = 0; i < MmioCapture::kCapacity + 10; ++i) {
    capture.record({i, 0x04000000, i, 2, 0});
  }
  std::vector<MmioWrite> rows;
  EXPECT_EQ(capture.copy(0, 3, rows), 10u); // clamped to the oldest entry held
  EXPECT_EQ(rows.front().value, 10u);
  // Only the last two indexes remain from here, so asking for 100 rows gives 2.
  EXPECT_EQ(capture.copy(MmioCapture::kCapacity + 8, 100, rows), MmioCapture::kCapacity + 8);
  EXPECT_EQ(rows.size(), 2u);
}

} // namespace
} // namespace gba
