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
#include "runtime/code_sites.hpp"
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

// A cartridge with a path search at its address (Thumb): it stores R1's
// low byte at 0x02000000 and, unless R3 is 0, R1's low half at DISPCNT.
std::vector<std::uint8_t> path_search_rom() {
  std::vector<std::uint8_t> rom(0x2D600, 0);
  const std::uint16_t code[] = {0x2202, 0x0612, 0x7011, 0x2004, 0x0600, 0x2B00, 0xD000, 0x8001, 0x4770};
  std::memcpy(rom.data() + (kGuestPathSearch - 0x08000000), code, sizeof code);
  return rom;
}

// add r0, r0, #1; bx lr, as a tile decoder routine of 203 words.
std::vector<std::uint8_t> small_decoder() {
  std::vector<std::uint8_t> code(kTileDecoderBytes, 0);
  const std::uint32_t words[] = {0xE2800001, 0xE12FFF1E};
  std::memcpy(code.data(), words, sizeof words);
  return code;
}

class NativeFallbacks : public ::testing::Test {
protected:
  NativeFallbacks() : paths_(decoder_digest(small_decoder().data(), kTileDecoderBytes)) {
    paths_.set_switches({true, true, true});
    const std::vector<std::uint8_t> decoder = small_decoder();
    std::memcpy(m_.bus->iwram() + (kGuestTileDecoder - 0x03000000), decoder.data(), decoder.size());
    g_cpu.R[13] = 0x03007F00;
    g_cpu.R[14] = 0x08000101; // back to Thumb code
  }
  void enter(std::uint32_t pc, std::uint32_t cpsr) {
    g_cpu.R[15] = pc;
    g_cpu.cpsr = cpsr;
  }
  std::uint64_t fallbacks() const {
    const FastPathCounters& c = paths_.counters();
    return c.path_fallback + c.graphics_fallback + c.ai_fallback;
  }

  test::TestMachine m_{path_search_rom(), minimal_bios_image()};
  NativeFastPaths paths_;
};

constexpr std::uint32_t kSystem = armv4t::kModeSystem, kIrq = armv4t::kModeIrq;

TEST_F(NativeFallbacks, EachUnsupportedEntryFallsBackCountedAndChangesNothing) {
  struct Case {
    const char* what;
    std::uint32_t pc, cpsr;
    std::uint32_t r1, r3, sp;
  } cases[] = {
      {"path search in ARM state", kGuestPathSearch, kSystem, 0x5A, 0, 0x03007F00},
      {"path search in IRQ mode", kGuestPathSearch, kIrq | CPSR_T_BIT, 0x5A, 0, 0x03007F00},
      {"path search with SP not a multiple of 4", kGuestPathSearch, kSystem | CPSR_T_BIT, 0x5A, 0,
       0x03007F02},
      {"path search writing to I/O", kGuestPathSearch, kSystem | CPSR_T_BIT, 0x5A, 1, 0x03007F00},
      {"AI lookup with R1 = 2", kGuestAiLookup, kSystem, 2, 0, 0x03007F00},
      {"AI lookup in Thumb state", kGuestAiLookup, kSystem | CPSR_T_BIT, 0, 0, 0x03007F00},
      {"tile decoder in IRQ mode", kGuestTileDecoder, kIrq, 0, 0, 0x03007F00},
      {"tile decoder in Thumb state", kGuestTileDecoder, kSystem | CPSR_T_BIT, 0, 0, 0x03007F00},
  };
  std::uint64_t expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enter(c.pc, c.cpsr);
    g_cpu.R[1] = c.r1;
    g_cpu.R[3] = c.r3;
    g_cpu.R[13] = c.sp;
    const armv4t::CpuState cpu = g_cpu;
    const Memories before = memories_of(*m_.bus);
    const std::uint64_t cycles = g_runtime_clock.cycles_elapsed;
    EXPECT_FALSE(paths_.offer(c.pc));
    EXPECT_EQ(fallbacks(), ++expected);
    EXPECT_EQ(std::memcmp(&g_cpu, &cpu, sizeof cpu), 0);
    EXPECT_TRUE(memories_of(*m_.bus) == before);
    EXPECT_EQ(g_runtime_clock.cycles_elapsed, cycles);
    EXPECT_EQ(m_.bus->io.read16(0), 0) << "DISPCNT untouched";
  }
  const FastPathCounters& counts = paths_.counters();
  EXPECT_EQ(counts.path_fallback, 4u);
  EXPECT_EQ(counts.ai_fallback, 2u);
  EXPECT_EQ(counts.graphics_fallback, 2u);
  EXPECT_EQ(counts.path_calls + counts.ai_calls + counts.graphics_calls, 0u);
}

TEST_F(NativeFallbacks, APathSearchCommitsItsStoresRegistersAndTime) {
  enter(kGuestPathSearch, kSystem | CPSR_T_BIT | armv4t::CPSR_V_BIT);
  g_cpu.R[1] = 0x15A;
  g_cpu.R[3] = 0; // no I/O store
  const std::uint64_t cycles = g_runtime_clock.cycles_elapsed;
  ASSERT_TRUE(paths_.offer(kGuestPathSearch));
  EXPECT_EQ(m_.bus->ewram()[0], 0x5A);
  EXPECT_EQ(g_cpu.R[0], 0x04000000u);
  EXPECT_EQ(g_cpu.R[2], 0x02000000u);
  EXPECT_EQ(g_cpu.R[15], 0x08000100u);
  // cmp r3, #0 left Z and C; V came from entry and was cleared by nothing.
  EXPECT_EQ(g_cpu.cpsr, kSystem | CPSR_T_BIT | CPSR_Z_BIT | CPSR_C_BIT);
  EXPECT_EQ(g_runtime_clock.cycles_elapsed - cycles, 1u + 64u);
  EXPECT_EQ(paths_.counters().path_calls, 1u);
}

TEST_F(NativeFallbacks, AnAiLookupInAnEmptyListReturnsAtOnce) {
  enter(kGuestAiLookup, kSystem | armv4t::CPSR_N_BIT | armv4t::CPSR_V_BIT);
  std::memset(m_.bus->iwram() + (kAiListHeads - 0x03000000), 0, 16);
  g_cpu.R[0] = 0x02000010;
  g_cpu.R[1] = 1;
  g_cpu.R[12] = 0x12345678;
  const std::uint64_t cycles = g_runtime_clock.cycles_elapsed;
  ASSERT_TRUE(paths_.offer(kGuestAiLookup));
  EXPECT_EQ(g_cpu.R[0], 0u);
  EXPECT_EQ(g_cpu.R[1], 0u);
  EXPECT_EQ(g_cpu.R[3], kAiListHeads);
  EXPECT_EQ(g_cpu.R[12], 0x12345678u);
  EXPECT_EQ(g_cpu.R[15], 0x08000100u);
  EXPECT_EQ(g_cpu.cpsr, kSystem | CPSR_T_BIT | CPSR_Z_BIT | CPSR_C_BIT); // T from LR's bit 0
  EXPECT_EQ(g_runtime_clock.cycles_elapsed - cycles, 32u);
  EXPECT_EQ(paths_.counters().ai_calls, 1u);
  EXPECT_EQ(paths_.counters().ai_nodes, 0u);
}

TEST_F(NativeFallbacks, AChangedTileDecoderAlwaysFallsBack) {
  enter(kGuestTileDecoder, kSystem);
  g_cpu.R[0] = 41;
  ASSERT_TRUE(paths_.offer(kGuestTileDecoder));
  EXPECT_EQ(g_cpu.R[0], 42u);
  EXPECT_EQ(g_cpu.cpsr, kSystem | CPSR_T_BIT);
  m_.bus->iwram()[kGuestTileDecoder - 0x03000000 + 800] = 1; // a byte the routine never runs
  for (int i = 0; i < 3; ++i) {
    enter(kGuestTileDecoder, kSystem);
    EXPECT_FALSE(paths_.offer(kGuestTileDecoder));
  }
  EXPECT_EQ(paths_.counters().graphics_fallback, 3u);
  EXPECT_EQ(paths_.counters().graphics_calls, 1u);
}

// One instruction and bx lr as a tile decoder: the forms the restricted
// interpreter runs, and those it leaves to the guest.
TEST(NativeFastPaths, TheTileDecoderRunsOnlyTheFormsItSupports) {
  struct Case {
    const char* what;
    std::uint32_t insn, r1;
    bool supported;
  } cases[] = {
      {"add r0, r0, #1", 0xE2800001, 0, true},
      {"mov r0, r1, lsl r2", 0xE1A00211, 3, true},
      {"ldr r0, [r1, r2]", 0xE7910002, 0x02000000, true},
      {"strh r0, [r1], #2", 0xE0C100B2, 0x06000010, true},
      {"str r0, [r1, #4]! into IWRAM", 0xE5A10004, 0x03007000, true},
      {"mov r0, r1, asr #1", 0xE1A000C1, 0, false},
      {"mul r0, r1, r2", 0xE0000291, 0, false},
      {"rsbs r0, r0, #0", 0xE2700000, 0, false},
      {"bx r0", 0xE12FFF10, 0, false},
      {"condition 0xF", 0xF2800001, 0, false},
      {"ldr r0, [r1, #-4] (a subtracted offset)", 0xE5110004, 0x02000010, false},
      {"str r0, [r1, #-4]! (a one-register push)", 0xE5210004, 0x02000010, false},
      {"ldrsh r0, [r1]", 0xE1D100F0, 0x02000000, false},
      {"ldr r0, [r1] from a misaligned address", 0xE5910000, 0x02000002, false},
      {"str r0, [r1] to I/O", 0xE5810000, 0x04000000, false},
      {"strb r0, [r1] to VRAM", 0xE5C10000, 0x06000000, false},
      {"str r0, [r1] into the routine itself", 0xE5810000, kGuestTileDecoder + 8, false},
      {"b past the routine's end", 0xEA000100, 0, false},
  };
  std::vector<std::uint8_t> ewram(kNativeEwramSize, 0), iwram(kNativeIwramSize, 0), vram(kNativeVramSize, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint8_t* code = iwram.data() + (kGuestTileDecoder - 0x03000000);
    std::memset(code, 0, kTileDecoderBytes);
    const std::uint32_t words[] = {c.insn, 0xE12FFF1E};
    std::memcpy(code, words, sizeof words);
    TessalyNativeDecode decode(decoder_digest(code, kTileDecoderBytes));
    armv4t::CpuState entry{};
    entry.R[0] = 0x1234ABCD;
    entry.R[1] = c.r1;
    entry.R[2] = 4;
    entry.R[13] = 0x03007F00;
    entry.R[14] = 0x08000100;
    entry.R[15] = kGuestTileDecoder;
    entry.cpsr = kSystem;
    NativeResult out;
    EXPECT_EQ(decode.try_native_graphics({ewram.data(), iwram.data(), vram.data(), nullptr, 0}, entry, out),
              c.supported);
    if (c.insn == 0xE0C100B2) { // the halfword store: recorded, base moved on
      ASSERT_EQ(out.writes->size(), 1u);
      EXPECT_EQ((*out.writes)[0].address, 0x06000010u);
      EXPECT_EQ((*out.writes)[0].value, 0xABCDu);
      EXPECT_EQ((*out.writes)[0].size, 2u);
      EXPECT_EQ(out.r[1], 0x06000012u);
      EXPECT_EQ(out.bytes, 2u);
    }
  }
}

// Off, a switch costs nothing: its address is no step-in site.
TEST(NativeFastPaths, TheAddressesAreStepInSitesOnlyWhileTheirSwitchIsOn) {
  const std::uint32_t addresses[] = {kGuestPathSearch, kGuestTileDecoder, kGuestAiLookup};
  const FastPathSwitches one_each[] = {{true, false, false}, {false, true, false}, {false, false, true}};
  {
    NativeFastPaths paths;
    for (int i = 0; i < 3; ++i) {
      paths.set_switches(one_each[i]);
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(runtime_code_site_flags(addresses[j]), i == j ? kSiteStepIn : 0) << i << " " << j;
      }
    }
    paths.set_switches({true, true, true});
  }
  for (const std::uint32_t address : addresses) {
    EXPECT_EQ(runtime_code_site_flags(address), 0); // gone with the fast paths
  }
}

TEST(NativeFastPaths, TheDecoderDigestIsFnv1aBeforeItsLastMultiplication) {
  const std::uint8_t ab[] = {'a', 'b'};
  EXPECT_EQ(decoder_digest(ab, 1), 0x811C9DC5u ^ 'a');
  EXPECT_EQ(decoder_digest(ab, 2), 0xE40C292Cu ^ 'b'); // FNV-1a of "a", then b xored in
  // The fixture game's decoder, as the developers' runner recognises it.
  EXPECT_EQ(decoder_digest(fixture_game.data() + 0x20000, kTileDecoderBytes), kFixtureTileDecoderDigest);
}

} // namespace
} // namespace velmora
