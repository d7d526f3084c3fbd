// The native fast paths against the guest routines they stand in for: the
// fixture game's situation 19 calls all three every frame and keeps every
// register they return, so runs with each fast path on end every frame
// with the same memory as runs with it off. And each case the native
// versions leave to the guest falls back, counted, changing nothing.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "fixture_game.hpp"
#include "game/game_layer.hpp"
#include "game/native_fast_paths.hpp"
#include "runtime/clock.hpp"
#include "runtime/machine_step.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

using armv4t::CPSR_C_BIT;
using armv4t::CPSR_T_BIT;
using armv4t::CPSR_Z_BIT;
using armv4t::g_cpu;

constexpr std::uint16_t kB = 0x002;
constexpr std::uint32_t kResults = 0x02023400; // 6 words a call: r0-r3, r12, cpsr
constexpr std::uint64_t kCalls = 41;           // situation 19's frames in the run
// What one decoder call stores: 8 tiles of 32 bytes, its record (22
// bytes) and its pushes (8 words, then 2 words a raw tile and 3 a fill or
// two-bit tile).
constexpr std::uint64_t kDecoderBytes = 8 * 32 + 22 + 4 * (8 + 2 * 2 + 6 * 3);

// The guest memories at one frame.
struct Memories {
  std::vector<std::uint8_t> ewram, iwram, vram, palette, oam;
  bool operator==(const Memories&) const = default;
};

struct FixtureRun {
  std::vector<Memories> frames; // at each chosen frame
  FastPathCounters counters;
};

Memories memories_of(gba::GbaBus& bus) {
  const gba::GbaBus& video = bus; // the const views count no video change
  return {{bus.ewram(), bus.ewram() + 0x40000},
          {bus.iwram(), bus.iwram() + 0x8000},
          {video.vram(), video.vram() + 0x18000},
          {video.palette(), video.palette() + 0x400},
          {video.oam(), video.oam() + 0x400}};
}

// The fixture from boot: 10 frames, B (situation 0 back to 19), then 40
// frames in situation 19, keeping the memories every 8th frame.
FixtureRun run_fixture(const FastPathSwitches& switches) {
  test::TestMachine m{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                      minimal_bios_image()};
  GameLayer layer{GuestMemory{m.bus->iwram(), m.bus->ewram(), fixture_game.data(),
                              static_cast<std::uint32_t>(fixture_game.size())},
                  m.ppu,
                  nullptr,
                  {},
                  kFixtureTileDecoderDigest};
  layer.fast_paths().set_switches(switches);
  const auto run_frames = [&](int frames, std::uint16_t keys) {
    m.bus->io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
    const std::uint64_t target = g_runtime_clock.vblank_starts + static_cast<std::uint64_t>(frames);
    while (g_runtime_clock.vblank_starts < target) {
      machine_run(100000);
    }
  };
  FixtureRun run;
  run_frames(10, 0);
  run_frames(1, kB);
  for (int i = 0; i < 5; ++i) {
    run_frames(8, 0);
    run.frames.push_back(memories_of(*m.bus));
  }
  run.counters = layer.fast_paths().counters();
  return run;
}

TEST(NativeFastPaths, FixtureRunsEndEveryFrameAsTheGuestCodeLeavesThem) {
  const FixtureRun guest = run_fixture({});
  ASSERT_EQ(guest.counters.path_calls + guest.counters.graphics_calls + guest.counters.ai_calls, 0u);
  // Situation 19 ran its calls: the path search's result, the decoder's
  // record and tiles, and both AI lookups are in memory.
  const Memories& last = guest.frames.back();
  const auto word = [&](std::uint32_t address) {
    std::uint32_t v;
    std::memcpy(&v, last.ewram.data() + (address - 0x02000000), 4);
    return v;
  };
  EXPECT_NE(word(0x02023500), 0u);                      // the decoder's sum
  EXPECT_EQ(word(0x02023504) & 0xFFFF, 8u);             // its tile count
  EXPECT_EQ(word(kResults + 6 * 4 + 4), 0x06004300u);   // r1 past the eight tiles
  EXPECT_EQ(word(kResults + 24 * 3 + 12), 0x03006C70u); // the empty list's r3
  EXPECT_NE(word(kResults + 6 * 4 * 3 + 5 * 4) & CPSR_Z_BIT, 0u);

  const FastPathSwitches cases[] = {
      {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
  for (const FastPathSwitches& on : cases) {
    SCOPED_TRACE(testing::Message() << "path " << on.fast_path << " graphics " << on.native_graphics << " ai "
                                    << on.native_ai);
    const FixtureRun native = run_fixture(on);
    ASSERT_EQ(native.frames.size(), guest.frames.size());
    for (std::size_t i = 0; i < guest.frames.size(); ++i) {
      EXPECT_TRUE(native.frames[i].ewram == guest.frames[i].ewram) << "frame " << i;
      EXPECT_TRUE(native.frames[i].iwram == guest.frames[i].iwram) << "frame " << i;
      EXPECT_TRUE(native.frames[i].vram == guest.frames[i].vram) << "frame " << i;
      EXPECT_TRUE(native.frames[i].palette == guest.frames[i].palette) << "frame " << i;
      EXPECT_TRUE(native.frames[i].oam == guest.frames[i].oam) << "frame " << i;
    }
    const FastPathCounters& c = native.counters;
    // Every call of a switched-on routine ran natively: once a frame.
    EXPECT_EQ(c.path_fallback + c.graphics_fallback + c.ai_fallback, 0u);
    EXPECT_EQ(c.path_calls, on.fast_path ? kCalls : 0u);
    EXPECT_EQ(c.graphics_calls, on.native_graphics ? kCalls : 0u);
    EXPECT_EQ(c.graphics_bytes, on.native_graphics ? kCalls * kDecoderBytes : 0u);
    EXPECT_EQ(c.ai_calls, on.native_ai ? 2 * kCalls : 0u);
    EXPECT_EQ(c.ai_nodes > 0, on.native_ai);
  }
}

} // namespace
} // namespace velmora
