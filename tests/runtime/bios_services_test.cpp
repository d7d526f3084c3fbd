#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gba/bus_access.hpp"
#include "runtime/bios_services.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

using armv4t::g_cpu;

constexpr std::uint32_t kSrc = 0x02000000;
constexpr std::uint32_t kDst = 0x02010000;

class BiosServicesTest : public ::testing::Test {
protected:
  test::TestMachine m{{0xFE, 0xFF, 0xFF, 0xEA}, minimal_bios_image()};

  void SetUp() override {
    boot_direct();
    set_bios_backend(kBiosHle);
  }
  void TearDown() override { set_bios_backend(kBiosLle); }

  // Runs one service and returns the cycles it charged.
  std::uint64_t call(std::uint32_t number, std::uint32_t r0, std::uint32_t r1 = 0, std::uint32_t r2 = 0,
                     std::uint32_t r3 = 0) {
    g_cpu.R[0] = r0;
    g_cpu.R[1] = r1;
    g_cpu.R[2] = r2;
    g_cpu.R[3] = r3;
    const std::uint64_t before = g_runtime_clock.cycles_elapsed;
    EXPECT_TRUE(hle_swi(number));
    return g_runtime_clock.cycles_elapsed - before;
  }
  void put(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      m.bus->write8(address + static_cast<std::uint32_t>(i), bytes[i]);
    }
  }
  std::vector<std::uint8_t> get(std::uint32_t address, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = m.bus->read8(address + static_cast<std::uint32_t>(i));
    }
    return out;
  }
};

TEST_F(BiosServicesTest, Division) {
  struct Case {
    std::int32_t n, d;
    std::uint32_t r0, r1, r3;
  };
  const Case cases[] = {
      {7, 2, 3, 1, 3},
      {-7, 2, static_cast<std::uint32_t>(-3), static_cast<std::uint32_t>(-1), 3},
      {-5, 0, 0xFFFFFFFF, static_cast<std::uint32_t>(-5), 1},
      {5, 0, 1, 5, 1},
      {INT32_MIN, -1, 0x80000000, 0, 0x80000000},
  };
  for (const Case& c : cases) {
    call(0x06, static_cast<std::uint32_t>(c.n), static_cast<std::uint32_t>(c.d));
    EXPECT_EQ(g_cpu.R[0], c.r0) << c.n << "/" << c.d;
    EXPECT_EQ(g_cpu.R[1], c.r1) << c.n << "/" << c.d;
    EXPECT_EQ(g_cpu.R[3], c.r3) << c.n << "/" << c.d;
  }
  EXPECT_EQ(call(0x06, 7, 2), 13u + 11u);
  EXPECT_EQ(call(0x06, 0x10000, 2), 13u * 15u + 11u);
  call(0x07, 2, 7); // DivArm swaps the operands
  EXPECT_EQ(g_cpu.R[0], 3u);
}

TEST_F(BiosServicesTest, SquareRoot) {
  EXPECT_EQ(call(0x08, 0), 53u);
  EXPECT_EQ(g_cpu.R[0], 0u);
  for (const auto& [n, root] :
       {std::pair{0xFFFFFFFFu, 0xFFFFu}, {16u, 4u}, {15u, 3u}, {1000000u, 1000u}, {1u, 1u}}) {
    call(0x08, n);
    EXPECT_EQ(g_cpu.R[0], root) << n;
  }
}

TEST_F(BiosServicesTest, ArcTan2CoversTheCircle) {
  struct Case {
    std::int32_t x, y;
    std::uint32_t angle;
  };
  const Case cases[] = {{1, 0, 0},          {-1, 0, 0x8000},     {0, 1, 0x4000},       {0, -1, 0xC000},
                        {100, 100, 0x2000}, {-100, 100, 0x6000}, {-100, -100, 0xA000}, {100, -100, 0xE000},
                        {100, 50, 0x12E4}};
  for (const Case& c : cases) {
    call(0x0A, static_cast<std::uint32_t>(c.x), static_cast<std::uint32_t>(c.y));
    EXPECT_NEAR(static_cast<double>(g_cpu.R[0]), static_cast<double>(c.angle), 0x30) << c.x << "," << c.y;
    EXPECT_EQ(g_cpu.R[3], 0x170u);
  }
  EXPECT_EQ(call(0x0A, 0, 5), 11u);
}

TEST_F(BiosServicesTest, CpuSetCopiesAndFills) {
  put(kSrc, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE});
  EXPECT_EQ(call(0x0B, kSrc, kDst, 0x01000004), 2u * 4u + 10u);
  EXPECT_EQ(get(kDst, 8), (std::vector<std::uint8_t>{0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12}));
  call(0x0B, kSrc, kDst + 0x100, 0x04000002);
  EXPECT_EQ(m.bus->read32(kDst + 0x104), 0xDEF09ABCu);
  call(0x0C, kSrc, kDst + 0x200, 0x01000003);
  EXPECT_EQ(m.bus->read32(kDst + 0x208), 0x56781234u);
  EXPECT_EQ(m.bus->read32(kDst + 0x21C), 0x56781234u); // rounded up to eight words
  EXPECT_EQ(m.bus->read32(kDst + 0x220), 0u);
  // Its copy loop: setup, then per block an LDMIA and an STMIA of eight
  // EWRAM words (N 6 + 7 x S 6 each) and the loop's own cycles.
  EXPECT_EQ(call(0x0C, kSrc, kDst + 0x300, 16), 48u + 2u * (2u + 48u + 1u + 48u + 4u));
}

// As the BIOS's LDRH/STRH: a halfword from an odd address rotates; its
// word copies ignore the low address bits; a source below EWRAM (the
// BIOS, or reaching it) is refused.
TEST_F(BiosServicesTest, CpuSetMovesUnalignedUnitsAsItsLoadsDo) {
  put(kSrc, {0xEF, 0xBE, 0xAD, 0xDE, 0x11, 0x22, 0x33, 0x44});
  call(0x0B, kSrc + 1, kDst + 1, 2);
  EXPECT_EQ(m.bus->read32(kDst), 0x00DE00BEu);
  call(0x0B, kSrc + 3, kDst + 0x12, 0x04000001);
  EXPECT_EQ(m.bus->read32(kDst + 0x10), 0xDEADBEEFu);
  for (const std::uint32_t source : {0x00000100u, 0x01000000u}) {
    call(0x0B, source, kDst + 0x20, 0x04000001);
    call(0x0C, source, kDst + 0x40, 8);
  }
  EXPECT_EQ(m.bus->read32(kDst + 0x20), 0u);
  EXPECT_EQ(m.bus->read32(kDst + 0x40), 0u);
}

TEST_F(BiosServicesTest, ChecksumAndSoundBias) {
  EXPECT_EQ(call(0x0D, 0), 45u);
  EXPECT_EQ(g_cpu.R[0], 0xBAAE187Fu);
  call(0x19, 0);
  EXPECT_EQ(m.bus->read16(0x04000088), 0u);
  call(0x19, 1);
  EXPECT_EQ(m.bus->read16(0x04000088), 0x200u);
}

TEST_F(BiosServicesTest, Lz77BothWidths) {
  // "ABABABAB": two literals and a six-byte copy from two bytes back.
  put(kSrc, {0x10, 0x08, 0x00, 0x00, 0x20, 'A', 'B', 0x30, 0x01});
  EXPECT_EQ(call(0x11, kSrc, kDst), 20u + 14u + 2u * 32u + 32u + 6u * 10u);
  EXPECT_EQ(get(kDst, 9), (std::vector<std::uint8_t>{'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B', 0}));
  EXPECT_EQ(g_cpu.R[0], kSrc + 9);
  EXPECT_EQ(g_cpu.R[1], kDst + 8);
  EXPECT_EQ(call(0x12, kSrc, kDst + 0x100), 20u + 14u + 2u * 32u + 32u + 6u * 14u);
  EXPECT_EQ(get(kDst + 0x100, 8), (std::vector<std::uint8_t>{'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B'}));
}

TEST_F(BiosServicesTest, RunLengthPadsToWords) {
  put(kSrc, {0x30, 0x06, 0x00, 0x00, 0x82, 'A', 0x00, 'B'});
  call(0x14, kSrc, kDst);
  EXPECT_EQ(get(kDst, 8), (std::vector<std::uint8_t>{'A', 'A', 'A', 'A', 'A', 'B', 0, 0}));
  m.bus->write32(kDst + 0x100, 0xFFFFFFFF);
  m.bus->write32(kDst + 0x104, 0xFFFFFFFF);
  call(0x15, kSrc, kDst + 0x100);
  EXPECT_EQ(get(kDst + 0x100, 8), (std::vector<std::uint8_t>{'A', 'A', 'A', 'A', 'A', 'B', 0, 0}));
}

TEST_F(BiosServicesTest, HuffmanDecodesByteSymbols) {
  // Root with two data leaves 'a' (0) and 'b' (1); stream "abba".
  put(kSrc, {0x28, 0x04, 0x00, 0x00, 0x01, 0xC0, 'a', 'b', 0x00, 0x00, 0x00, 0x60});
  call(0x13, kSrc, kDst);
  EXPECT_EQ(m.bus->read32(kDst), 0x61626261u);
  EXPECT_EQ(g_cpu.R[1], kDst + 4);
}

TEST_F(BiosServicesTest, DiffFilters) {
  put(kSrc, {0x80, 0x04, 0x00, 0x00, 1, 1, 1, 1});
  call(0x16, kSrc, kDst);
  EXPECT_EQ(get(kDst, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  call(0x17, kSrc, kDst + 0x10);
  EXPECT_EQ(get(kDst + 0x10, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  put(kSrc + 0x20, {0x80, 0x06, 0x00, 0x00, 1, 0, 2, 0, 3, 0});
  call(0x18, kSrc + 0x20, kDst + 0x20);
  EXPECT_EQ(m.bus->read16(kDst + 0x20), 1u);
  EXPECT_EQ(m.bus->read16(kDst + 0x22), 3u);
  EXPECT_EQ(m.bus->read16(kDst + 0x24), 6u);
}

TEST_F(BiosServicesTest, BitUnpackWidensUnitsWithOffset) {
  put(kSrc, {0x81});
  put(kSrc + 0x10, {0x01, 0x00, 1, 4, 0x01, 0x00, 0x00, 0x00}); // 1 byte, 1 -> 4 bits, offset 1
  call(0x10, kSrc, kDst, kSrc + 0x10);
  EXPECT_EQ(m.bus->read32(kDst), 0x20000002u);
}

TEST_F(BiosServicesTest, AffineSets) {
  // ObjAffineSet at a quarter turn with unit scale.
  put(kSrc, {0x00, 0x01, 0x00, 0x01, 0x00, 0x40});
  call(0x0F, kSrc, kDst, 1, 2);
  EXPECT_EQ(static_cast<std::int16_t>(m.bus->read16(kDst)), 0);
  EXPECT_EQ(static_cast<std::int16_t>(m.bus->read16(kDst + 2)), -256);
  EXPECT_EQ(static_cast<std::int16_t>(m.bus->read16(kDst + 4)), 256);
  EXPECT_EQ(static_cast<std::int16_t>(m.bus->read16(kDst + 6)), 0);
  // BgAffineSet without rotation: texture centre (64, 32), screen centre (8, 4).
  put(kSrc + 0x20, {0x00, 0x40, 0, 0, 0x00, 0x20, 0, 0, 8, 0, 4, 0, 0x00, 0x01, 0x00, 0x01, 0, 0});
  call(0x0E, kSrc + 0x20, kDst + 0x20, 1);
  EXPECT_EQ(m.bus->read16(kDst + 0x20), 0x100u);
  EXPECT_EQ(m.bus->read16(kDst + 0x22), 0u);
  EXPECT_EQ(m.bus->read32(kDst + 0x28), static_cast<std::uint32_t>((64 - 8) * 256));
  EXPECT_EQ(m.bus->read32(kDst + 0x2C), static_cast<std::uint32_t>((32 - 4) * 256));
}

TEST_F(BiosServicesTest, WordCopiesIgnoreTheLowAddressBitsAndStayInTheirArray) {
  m.bus->write32(0x03000000, 0x11223344);
  put(kSrc, {0xEF, 0xBE, 0xAD, 0xDE});
  call(0x0B, kSrc + 2, 0x0203FFFE, 0x04000001); // one word to the last halfword of EWRAM
  EXPECT_EQ(m.bus->read32(0x0203FFFC), 0xDEADBEEFu);
  EXPECT_EQ(m.bus->read32(0x03000000), 0x11223344u); // the next array is untouched
  m.bus->write32(0x0203FFFF, 0xCAFEF00D);
  m.bus->write16(0x0203FFFF, 0xF00D);
  EXPECT_EQ(m.bus->read32(0x0203FFFC), 0xF00DF00Du);
  EXPECT_EQ(m.bus->read32(0x03000000), 0x11223344u);
}

// The save chip's byte bus sees a word store's whole address: the byte
// that address selects is written there, so a copy to an unaligned address
// leaves the first byte alone (a DMA, by contrast, aligns its addresses).
TEST_F(BiosServicesTest, WordCopiesToTheSaveChipWriteTheByteTheirAddressSelects) {
  m.bus->backup.configure_sram(gba::kSramSize);
  constexpr std::uint32_t kSram = 0x0E000000;
  m.bus->write32(kSrc, 0xA5B6C7D8);
  struct Case {
    std::uint32_t number, control;
  };
  for (const Case c : {Case{0x0B, 0x04000001}, Case{0x0C, 8}}) {
    for (std::uint32_t offset = 0; offset < 4; ++offset) {
      for (std::uint32_t i = 0; i < 8; ++i) {
        m.bus->write8(kSram + i, 0x66);
      }
      call(c.number, kSrc, kSram + offset, c.control);
      const std::uint8_t selected = static_cast<std::uint8_t>(0xA5B6C7D8u >> (8 * offset));
      EXPECT_EQ(m.bus->read8(kSram + offset), selected) << c.number << " +" << offset;
      if (offset != 0) {
        EXPECT_EQ(m.bus->read8(kSram), 0x66) << c.number << " +" << offset;
      }
    }
  }
}

// Work grows with the length the guest asks for, and so does the time it
// is charged: at least a few cycles for each unit the BIOS loop handles.
TEST_F(BiosServicesTest, LongerWorkIsChargedMoreTime) {
  put(kSrc + 0x100, {0x00, 0x10, 1, 8, 0, 0, 0, 0}); // 4096 bytes, 1 -> 8 bits
  put(kSrc + 0x200, {0x80, 0x00, 0x10, 0x00});       // a 4096-byte diff stream
  put(kSrc + 0x300, {0x30, 0x00, 0x10, 0x00});       // 4096 bytes run-length coded
  for (std::uint32_t i = 0; i < 32; ++i) {
    put(kSrc + 0x304 + 2 * i, {0xFF, 0x55}); // runs of 130 bytes
  }
  put(kSrc + 0x400, {0x28, 0x00, 0x10, 0x00, 0x01, 0xC0, 'a', 'b'}); // 4096 Huffman bytes
  struct Case {
    const char* name;
    std::uint32_t number, r0, r2;
    std::uint64_t at_least;
  };
  const Case cases[] = {
      {"BitUnPack", 0x10, kSrc, kSrc + 0x100, 4096u * 8}, {"Diff8", 0x16, kSrc + 0x200, 0, 4096u * 4},
      {"Diff16", 0x18, kSrc + 0x200, 0, 2048u * 4},       {"RLUnComp", 0x14, kSrc + 0x300, 0, 4096u * 2},
      {"HuffUnComp", 0x13, kSrc + 0x400, 0, 4096u * 4}, // one bit a byte
  };
  for (const Case& c : cases) {
    EXPECT_GE(call(c.number, c.r0, kDst, c.r2), c.at_least) << c.name;
  }
}

// A length no game would ask for ends the call after half a second of
// guest time instead of holding the host.
TEST_F(BiosServicesTest, AnAbsurdLengthStopsAtTheBudget) {
  struct Case {
    const char* name;
    std::uint32_t number;
    std::vector<std::uint8_t> header; // at kSrc, written again as each call overruns memory
    std::uint32_t r2;
  };
  const Case cases[] = {
      {"LZ77UnComp", 0x11, {0x10, 0xFF, 0xFF, 0xFF}, 0}, // 16 MiB out
      {"RLUnComp", 0x14, {0x30, 0xFF, 0xFF, 0xFF}, 0},
      {"Diff8", 0x16, {0x80, 0xFF, 0xFF, 0xFF}, 0},
      {"Diff16", 0x18, {0x80, 0xFF, 0xFF, 0xFF}, 0},
      {"HuffUnComp", 0x13, {0x28, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0, 0}, 0}, // a tree with no leaves
      {"BgAffineSet", 0x0E, {}, 0xFFFFFFFF},
      {"ObjAffineSet", 0x0F, {}, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    put(kSrc, c.header);
    EXPECT_EQ(call(c.number, kSrc, kDst, c.r2, 2), kBiosServiceCycleBudget) << c.name;
  }
}

// The largest unpacking a game can ask for, all of work RAM from literal
// LZ77 data in the cartridge, completes within the budget.
TEST(BiosServiceBudget, AllOfWorkRamUnpacksInOneCall) {
  constexpr std::uint32_t kSize = 0x40000;
  std::vector<std::uint8_t> rom = {0x10, 0x00, 0x00, 0x04}; // LZ77, 0x40000 bytes
  for (std::uint32_t i = 0; i < kSize; ++i) {
    if (i % 8 == 0) {
      rom.push_back(0x00); // eight literals follow
    }
    rom.push_back(static_cast<std::uint8_t>(i * 7));
  }
  test::TestMachine m{rom, minimal_bios_image()};
  boot_direct();
  set_bios_backend(kBiosHle);
  g_cpu.R[0] = 0x08000000;
  g_cpu.R[1] = 0x02000000;
  const std::uint64_t before = g_runtime_clock.cycles_elapsed;
  EXPECT_TRUE(hle_swi(0x11));
  set_bios_backend(kBiosLle);
  EXPECT_LT(g_runtime_clock.cycles_elapsed - before, kBiosServiceCycleBudget);
  EXPECT_EQ(g_cpu.R[1], 0x02000000u + kSize);
  EXPECT_EQ(m.bus->read8(0x02000000 + kSize - 1), static_cast<std::uint8_t>((kSize - 1) * 7));
}

// A loop of BIOS calls still lets guest time pass: the first frame ends.
TEST(BiosServiceLoop, FramesCompleteWhileAGameUnpacksInALoop) {
  std::vector<std::uint8_t> rom(0x200, 0);
  const std::uint32_t code[] = {
      0xE3A00302, // mov r0, #0x08000000   source: the ROM
      0xE3A01402, // mov r1, #0x02000000   destination: EWRAM
      0xE2802C01, // add r2, r0, #0x100    the unpack description
      0xEF100000, // swi 0x10              BitUnPack
      0xEAFFFFFD, // b   the swi
  };
  std::memcpy(rom.data(), code, sizeof code);
  const std::uint8_t info[] = {0xFF, 0xFF, 1, 8, 0, 0, 0, 0}; // 65535 bytes, 1 -> 8 bits
  std::memcpy(rom.data() + 0x100, info, sizeof info);
  test::TestMachine m{rom, minimal_bios_image()};
  boot_direct();
  set_bios_backend(kBiosHle);
  const bool frame_done = m.run_until([] { return g_runtime_clock.vblank_starts >= 2; }, 100);
  set_bios_backend(kBiosLle);
  EXPECT_TRUE(frame_done);
}

TEST_F(BiosServicesTest, MidiKeyToFrequency) {
  m.bus->write32(kSrc + 4, 65536);
  call(0x1F, kSrc, 168, 0);
  EXPECT_EQ(g_cpu.R[0], 32768u);
  // Keys no table holds saturate (the guest fuzzer's case divided by zero).
  call(0x1F, kSrc, 0xFFFFFFFF, 0);
  EXPECT_EQ(g_cpu.R[0], 0xFFFFFFFFu);
  call(0x1F, kSrc, 0, 0xFFFFFFFF);
  EXPECT_EQ(g_cpu.R[0], 0xFFFFFFFFu);
  m.bus->write32(kSrc + 4, 0);
  call(0x1F, kSrc, 0xFFFFFFFF, 0); // zero over zero
  EXPECT_EQ(g_cpu.R[0], 0u);
}

TEST_F(BiosServicesTest, WaitingServicesAreLeftToTheBios) {
  for (std::uint32_t number : {0x00u, 0x02u, 0x05u, 0x1Au, 0x20u}) {
    EXPECT_FALSE(hle_swi(number)) << number;
  }
}

TEST_F(BiosServicesTest, BackendNamesAndBootStates) {
  EXPECT_STREQ(bios_backend_name(kBiosLle), "LLE (recompiled BIOS)");
  EXPECT_STREQ(bios_backend_name(kBiosHle), "HLE (with LLE fallback)");
  EXPECT_STREQ(bios_backend_name(7), "unknown");
  m.bus->write32(0x03007FFC, 0x1234);
  boot_direct();
  EXPECT_EQ(g_cpu.cpsr, armv4t::kModeSystem);
  EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
  EXPECT_EQ(g_cpu.R[15], 0x08000000u);
  EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u);
  EXPECT_EQ(m.bus->read32(0x03007FFC), 0u);
  boot_reset();
  EXPECT_EQ(g_cpu.cpsr, 0xD3u);
  EXPECT_EQ(g_cpu.R[15], 0u);
  EXPECT_EQ(g_cpu.R[13], 0x03007FE0u);
}

} // namespace
} // namespace velmora
