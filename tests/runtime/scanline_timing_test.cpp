// Scanline render timing: each VBlank publishes the frame's rendered
// lines and their time; switched off, nothing is counted.

#include <gtest/gtest.h>

#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"
#include "trace_targets.hpp"

namespace velmora {
namespace {

TEST(ScanlineTiming, EachVBlankPublishesTheFrameItTimed) {
  for (const bool on : {false, true}) {
    test::TestMachine m({trace_targets.begin(), trace_targets.end()}, minimal_bios_image());
    m.ppu.set_scanline_timing(on);
    ASSERT_TRUE(m.run_until([&] { return m.ppu.frame_counter() >= 2; }, 2'000'000));
    const gba::GbaPpu::ScanlineTiming& frame = m.ppu.last_frame_scanlines();
    if (!on) {
      EXPECT_EQ(frame.calls, 0u);
      EXPECT_EQ(m.ppu.scanline_calls_total(), 0u);
      continue;
    }
    EXPECT_EQ(frame.calls, 160u) << "every visible line";
    EXPECT_EQ(frame.seq, 2u) << "one publication per VBlank";
    EXPECT_EQ(frame.frame_id, 1u) << "the frame counter as the VBlank began";
    EXPECT_GT(frame.ns, 0u);
    EXPECT_EQ(m.ppu.scanline_calls_total(), 2u * 160);
  }
}

} // namespace
} // namespace velmora
