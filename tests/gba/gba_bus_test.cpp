/*
 * Drives one bus object through its public reads and writes and checks what comes back: memory
 * contents, mirrors, wait states, unmapped counts, log lines and snapshots. The fixture gives its
 * tests a bus with a patterned ROM and BIOS, so an expected value can be worked out from the
 * address it came from. Control register writes at 0x04000204 and 0x04000800 feed the wait table,
 * and the cost and prefetch tests then build on that table. Several tests depend on the order of
 * their steps, because counters, the video mode and the dirty flag carry over from one access to
 * the next. The log and mapper tests build their own bus without the fixture's ROM and BIOS.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "captured_output.hpp"
#include "gba/gba_bus.hpp"

namespace gba {
namespace {

class GbaBusTest : public ::testing::Test {
protected:
  std::unique_ptr<GbaBus> bus = std::make_unique<GbaBus>();
  std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(0x1000);
  BiosImage bios;

  void SetUp() override {
    for (std::size_t i = 0; i < rom.size(); ++i) {
      // The cast wraps at 256, so a byte equals the low eight bits of its offset. The
      // little-endian word at offset 0x108 is therefore 0x0B0A0908, a value several tests expect.
      rom[i] = static_cast<std::uint8_t>(i);
    }
    for (std::uint32_t i = 0; i < kBiosBytes; ++i) {
      // Starting at 0xB0 keeps BIOS data distinct from ROM data at the same offset. It wraps too:
      // offset 0x18 holds 0xC8, and offset 0x100 holds 0xB0 again.
      bios.data[i] = static_cast<std::uint8_t>(0xB0 + i);
    }
    bios.loaded = true;
    bus->set_bios(&bios);
    bus->set_rom(rom.data(), rom.size());
  }
};

TEST_F(GbaBusTest, ResetWaitTable) {
  const RuntimeWaits& w = bus->waits();
  struct Row {
    int region;
    int n16, s16, n32, s32;
  };
  // On a 16-bit bus a 32-bit access is two halfword accesses with one extra cycle between them, so
  // n32 = n16 + s16 + 1 and s32 = 2 * s16 + 1. Region 0xC shows both: 4 + 8 + 1 = 13 and 2 * 8 + 1
  // = 17. Regions 0 and 3 have a 32-bit bus and no waits.
  const Row rows[] = {{0x0, 0, 0, 0, 0},   {0x2, 2, 2, 5, 5},   {0x3, 0, 0, 0, 0}, {0x5, 0, 0, 1, 1},
                      {0x6, 0, 0, 1, 1},   {0x8, 4, 2, 7, 5},   {0x9, 4, 2, 7, 5}, {0xA, 4, 4, 9, 9},
                      {0xC, 4, 8, 13, 17}, {0xD, 4, 8, 13, 17}, {0xE, 4, 4, 9, 9}, {0xF, 4, 4, 9, 9}};
  for (const Row& r : rows) {
    EXPECT_EQ(w.n16[r.region], r.n16) << r.region;
    EXPECT_EQ(w.s16[r.region], r.s16) << r.region;
    EXPECT_EQ(w.n32[r.region], r.n32) << r.region;
    EXPECT_EQ(w.s32[r.region], r.s32) << r.region;
  }
  EXPECT_EQ(bus->memcnt(), 0x0D000020u);
}

TEST_F(GbaBusTest, WaitcntRecomputesRomAndSramRows) {
  // SRAM 3 (8), WS0 first 2 (2) second fast, WS1 first 1 (3), WS2 first 3 (8)
  // second fast, prefetch on; bit 15 is masked away.
  bus->write16(0x04000204, 0x8000 | 0x4000 | 0x0400 | 0x0300 | 0x0020 | 0x0010 | 0x0008 | 0x0003);
  const RuntimeWaits& w = bus->waits();
  EXPECT_EQ(bus->read16(0x04000204), 0x4000 | 0x0400 | 0x0300 | 0x0020 | 0x0010 | 0x0008 | 0x0003);
  EXPECT_EQ(w.n16[0x8], 2);
  EXPECT_EQ(w.s16[0x8], 1);
  // The 32-bit rows must be derived again from the new halfword rows: 2 + 1 + 1 = 4 here, and 2 *
  // 1 + 1 = 3 for the sequential one.
  EXPECT_EQ(w.n32[0x8], 4);
  EXPECT_EQ(w.s32[0x8], 3);
  EXPECT_EQ(w.n16[0xA], 3);
  // The second-access bit of wait state 1 is left clear, so its sequential count stays at 4 while
  // the first access drops to 3.
  EXPECT_EQ(w.s16[0xA], 4);
  EXPECT_EQ(w.n16[0xC], 8);
  EXPECT_EQ(w.s16[0xD], 1);
  EXPECT_EQ(w.n16[0xE], 8);
  EXPECT_EQ(w.s16[0xE], 8);
  EXPECT_EQ(w.n32[0xE], 17);
  EXPECT_EQ(w.prefetch_enabled, 1u);
  bus->write8(0x04000205, 0x00); // a byte write to the high half also recomputes
  // The reference taken before the byte write sees the change, so the table is updated in place
  // while this bus is not the active one.
  EXPECT_EQ(w.prefetch_enabled, 0u);
}

TEST_F(GbaBusTest, MemcntSetsEwramWaitsAndRepeats) {
  // Bits 24-27 hold 15 minus the EWRAM wait count: the reset value 0xD gives 2, and 0xE gives 1.
  // The 32-bit count follows as 1 + 1 + 1 = 3.
  bus->write32(0x04000800, 0x0E000020);
  EXPECT_EQ(bus->waits().n16[2], 1);
  EXPECT_EQ(bus->waits().s32[2], 3);
  // A field of 0xF would work out to 0 waits, but the expected count stays at 1. The byte write
  // replaces the top byte alone, so 0x20 survives at the bottom, and the read 0x10000 higher finds
  // the same register.
  bus->write8(0x04000803, 0xEF);
  EXPECT_EQ(bus->waits().n16[2], 1);
  EXPECT_EQ(bus->read32(0x04010800), 0xEF000020u);
  bus->write8(0x04000800, 0x21); // low byte only: waits untouched
  EXPECT_EQ(bus->read8(0x04000800), 0x21);
  EXPECT_EQ(bus->waits().n16[2], 1);
}

TEST_F(GbaBusTest, RamMirrors) {
  const std::pair<std::uint32_t, std::uint32_t> mirrors[] = {
      {0x02000010, 0x02040010}, {0x02000010, 0x02FC0010}, {0x03000020, 0x03008020}, {0x03007FFC, 0x03FFFFFC},
      {0x05000002, 0x05000402}, {0x07000004, 0x07FFFC04}, {0x06000008, 0x06020008}, {0x06010000, 0x06030000}};
  std::uint32_t value = 0x11223344;
  for (const auto& [base, mirror] : mirrors) {
    // Writing through the mirror and reading through the base shows that both addresses reach the
    // same storage.
    bus->write32(mirror, value);
    EXPECT_EQ(bus->read32(base), value) << std::hex << mirror;
    // The value changes for each pair because 0x02000010 is used as a base twice; a leftover from
    // the first pair must not satisfy the second.
    value += 0x01010101;
  }
}

TEST_F(GbaBusTest, UpperVramMirrorsTheObjTiles) {
  // VRAM holds 96 KiB inside a 128 KiB window, so the top 32 KiB fold back by 0x8000: 0x0601FFFC
  // lands on 0x06017FFC. The third address does the same in the next repeat of the window.
  for (const std::uint32_t addr : {0x06018000u, 0x0601FFFCu, 0x06038000u}) {
    bus->write32(addr, addr);
    EXPECT_EQ(bus->read32(addr - 0x8000), addr) << std::hex << addr;
  }
  // The loop wrote through the upper copy; this goes the other way, from the real tiles to the
  // mirror.
  bus->write16(0x06017FFE, 0xABCD);
  EXPECT_EQ(bus->read16(0x0601FFFE), 0xABCD);
}

TEST_F(GbaBusTest, ByteWritesToVideoMemoryFollowThe16BitBus) {
  bus->write8(0x05000011, 0x7F); // palette: repeated in both halves
  EXPECT_EQ(bus->read16(0x05000010), 0x7F7F);
  bus->write8(0x06000021, 0x12); // background VRAM: repeated
  EXPECT_EQ(bus->read16(0x06000020), 0x1212);
  bus->write8(0x06010000, 0x34); // OBJ tiles in a tiled mode: ignored
  EXPECT_EQ(bus->read16(0x06010000), 0);
  bus->write16(0x04000000, 3); // bitmap mode: the background area grows to 0x14000
  bus->write8(0x06010000, 0x34);
  EXPECT_EQ(bus->read16(0x06010000), 0x3434);
  // 0x14000 is the first offset past the enlarged background area, so the byte is dropped even in
  // the bitmap mode set above.
  bus->write8(0x06014000, 0x56);
  EXPECT_EQ(bus->read16(0x06014000), 0);
  bus->write8(0x07000004, 0x9A); // OAM: ignored
  EXPECT_EQ(bus->read16(0x07000004), 0);
}

TEST_F(GbaBusTest, BiosIsProtectedOutsideTheBios) {
  bus->bios_readable = true;
  EXPECT_EQ(bus->read32(0x100), 0xB3B2B1B0u);
  EXPECT_EQ(bus->last_bios_word(), 0xB3B2B1B0u);
  bus->bios_readable = false;
  // The protected reads below take their lanes from this word according to the address: 0x102
  // selects the upper half, 0xE3A0, and 0x101 selects the second byte, 0x20.
  bus->bios_latch = 0xE3A02004;
  EXPECT_EQ(bus->read32(0x100), 0xE3A02004u);
  EXPECT_EQ(bus->read16(0x102), 0xE3A0u);
  EXPECT_EQ(bus->read8(0x101), 0x20u);
  bus->write32(0x100, 0);
  // The count of one belongs to the write. Protected reads return the latch without being counted
  // as unmapped.
  EXPECT_EQ(bus->unmapped_count(), 1u);
}

TEST_F(GbaBusTest, OpenBusComesFromTheFetchedOpcode) {
  bus->fetch_pc = 0x08000100;
  bus->fetch_thumb = false;
  EXPECT_EQ(bus->read32(0x01000000), 0x0B0A0908u); // ROM word at pc + 8
  // Address bit 1 picks the half of the open-bus word, here the upper half of 0x0B0A0908.
  EXPECT_EQ(bus->read16(0x10000002), 0x0B0Au);
  bus->fetch_thumb = true;
  // 0x4000 is the first address past the 16 KiB BIOS, so this is an unmapped read and not a
  // protected one.
  EXPECT_EQ(bus->read32(0x00004000), 0x05040504u); // halfword at pc + 4, twice
  bus->fetch_pc = 0x00000010;
  bus->fetch_thumb = false;
  EXPECT_EQ(bus->read32(0x01000000), 0xCBCAC9C8u); // BIOS word at pc + 8
  EXPECT_EQ(bus->unmapped_count(), 4u);
}

// Code in RAM drives the bus as well. Thumb code on a 32-bit bus leaves
// the neighbouring halfword in the other half: in IWRAM the one fetched
// before, in OAM and the BIOS the one beside it.
TEST_F(GbaBusTest, OpenBusFromCodeInRam) {
  // The low digit of each halfword is its index and the top digit names the region, so an expected
  // word shows which two halfwords were combined.
  for (std::uint32_t i = 0; i < 8; ++i) {
    bus->write16(0x02000100 + 2 * i, static_cast<std::uint16_t>(0xE000 + i));
    bus->write16(0x03000100 + 2 * i, static_cast<std::uint16_t>(0x3000 + i));
    bus->write16(0x07000100 + 2 * i, static_cast<std::uint16_t>(0x7000 + i));
  }
  struct Case {
    std::uint32_t pc;
    bool thumb;
    std::uint32_t expected;
  };
  // With Thumb code at 0x03000100 the fetch at pc + 4 is index 2 and fills the low half, while
  // index 1, fetched before it, remains in the high half: 0x30013002. At 0x03000102 the fetch is
  // index 3 in the high half beside index 2, giving 0x30033002. EWRAM has a 16-bit bus, so its
  // halfword appears twice.
  for (const Case& c : {Case{0x02000100, false, 0xE005E004u}, Case{0x03000100, false, 0x30053004u},
                        Case{0x02000100, true, 0xE002E002u}, Case{0x03000100, true, 0x30013002u},
                        Case{0x03000102, true, 0x30033002u}, Case{0x07000100, true, 0x70037002u},
                        Case{0x07000102, true, 0x70037002u}, Case{0x00000010, true, 0xC7C6C5C4u},
                        Case{0x00000012, true, 0xC7C6C5C4u}}) {
    bus->fetch_pc = c.pc;
    bus->fetch_thumb = c.thumb;
    EXPECT_EQ(bus->read32(0x10000000), c.expected) << std::hex << c.pc << (c.thumb ? " thumb" : " arm");
  }
}

// A register reads the bits it drives; a write-only or unused half reads 0
// beside a readable one, and a word with no readable half is open bus.
TEST_F(GbaBusTest, IoReadsSeeOnlyReadableRegisters) {
  bus->fetch_pc = 0x08000100;
  bus->fetch_thumb = false;
  struct Case {
    std::uint32_t addr;
    std::uint32_t expected;
  };
  for (std::uint32_t addr : {0x04000008u, 0x0400000Cu, 0x04000010u, 0x0400004Cu, 0x040000B8u, 0x040000BAu,
                             0x040000E0u, 0x04000136u, 0x0400100Cu}) {
    bus->write16(addr, 0xFFFF);
  }
  // Where no half of the word is readable, the result is a half of the ROM word at pc + 8,
  // 0x0B0A0908. 0x040000B8 reads 0 instead because the readable control register at 0x040000BA
  // shares its word.
  for (const Case& c :
       {Case{0x04000008, 0xDFFF}, Case{0x0400000C, 0xFFFF}, Case{0x04000010, 0x0908},
        Case{0x04000012, 0x0B0A}, Case{0x0400004E, 0x0B0A}, Case{0x040000B8, 0}, Case{0x040000BA, 0xF7E0},
        Case{0x040000E0, 0x0908}, Case{0x04000136, 0}, Case{0x0400100C, 0x0908}, Case{0x04000110, 0x0908}}) {
    EXPECT_EQ(bus->read16(c.addr), c.expected) << std::hex << c.addr;
  }
  EXPECT_EQ(bus->read32(0x04000010), 0x0B0A0908u);
  EXPECT_EQ(bus->read32(0x040000B8), 0xF7E00000u);
  EXPECT_EQ(bus->read8(0x04000013), 0x0Bu);
}

TEST_F(GbaBusTest, ReadsPastTheRomReturnTheAddressPattern) {
  // Past the end a halfword reads as the low 16 bits of its address divided by two: 0x1000 >> 1 =
  // 0x0800, and the next one is 0x0801.
  EXPECT_EQ(bus->read16(0x08001000), 0x0800u);
  EXPECT_EQ(bus->read32(0x08001000), 0x08010800u);
  EXPECT_EQ(bus->read8(0x08001201), 0x09u);        // odd: bits 8-15 of (offset >> 1)
  EXPECT_EQ(bus->read8(0x08001202), 0x01u);        // even: bits 0-7
  EXPECT_EQ(bus->read32(0x0A000004), 0x07060504u); // wait state 1 mirror
  EXPECT_EQ(bus->read16(0x0DFFFFFE), 0xFFFFu);
  bus->write16(0x08000000, 0); // ROM is read-only
  EXPECT_EQ(bus->read16(0x08000000), 0x0100u);
}

TEST_F(GbaBusTest, SramLanesAndDirtyFlag) {
  EXPECT_EQ(bus->read16(0x0E000000), 0xFFFFu); // no save chip: unmapped, all ones
  EXPECT_EQ(bus->unmapped_count(), 1u);
  bus->backup.configure_sram(0x8000);
  EXPECT_EQ(bus->read8(0x0E000000), 0xFF);
  EXPECT_FALSE(bus->backup.dirty());
  bus->write8(0x0E000000, 0xFF); // unchanged byte: not dirty
  EXPECT_FALSE(bus->backup.dirty());
  // The save memory has an 8-bit bus, so a word store leaves just one byte, here 0x78, and wider
  // reads repeat that byte across their lanes.
  bus->write32(0x0E000010, 0x12345678);
  EXPECT_TRUE(bus->backup.dirty());
  EXPECT_EQ(bus->read8(0x0E000010), 0x78);
  EXPECT_EQ(bus->read16(0x0E000010), 0x7878);
  EXPECT_EQ(bus->read32(0x0F008010), 0x78787878u); // mirrored every 32 KiB
}

TEST_F(GbaBusTest, AccessAndFetchCosts) {
  // The cost is the wait count plus one cycle for the access itself: 5 + 1 = 6. The fetch_waits
  // results further down are bare wait counts without that cycle.
  EXPECT_EQ(bus->access_cycles(0x02000000, 4, false), 6u);
  EXPECT_EQ(bus->access_cycles(0x02000000, 2, true), 3u);
  EXPECT_EQ(bus->access_cycles(0x08000000, 4, true), 6u);
  EXPECT_EQ(bus->access_cycles(0x0E000000, 4, true), 5u); // 8-bit bus: always n16
  // This region number lies beyond the sixteen rows of the wait table, so the access costs its
  // single base cycle.
  EXPECT_EQ(bus->access_cycles(0x10000000, 4, false), 1u);
  EXPECT_EQ(bus->fetch_waits(0x08000000, true, true), 2u);
  EXPECT_EQ(bus->fetch_waits(0x08000000, false, false), 7u);
  EXPECT_EQ(bus->fetch_waits(0x20000000, false, false), 0u);
}

TEST_F(GbaBusTest, PrefetchAdjust) {
  EXPECT_EQ(bus->prefetch_adjust(5, 0x08000000, true), 5u); // prefetch off
  bus->write16(0x04000204, 0x4000);
  EXPECT_EQ(bus->prefetch_adjust(5, 0x03000000, true), 5u); // not ROM code
  // S = 2, N = 4; f runs 3, 5: two halfwords arrive during the 5 cycles,
  // and the result, S + max(5, 5) - 5 - N, is negative in wrapping form.
  EXPECT_EQ(bus->prefetch_adjust(5, 0x08000000, true), static_cast<std::uint32_t>(2 - 4));
  // This comes to 0x08000006: two halfwords of two bytes each past 0x08000004, less one halfword.
  EXPECT_EQ(bus->waits().prefetch_head, (2u + 0u) * 2u + 0x08000004u - 2u);
}

TEST_F(GbaBusTest, ActivationSharesTheWaitTable) {
  GbaBus other;
  set_active(bus.get());
  EXPECT_EQ(g_active_bus, bus.get());
  bus->write16(0x04000204, 0x0003);
  EXPECT_EQ(g_runtime_waits.n16[0xE], 8);
  set_active(&other);
  // Activating another bus must load its own reset value of 4 into the global table and first save
  // the 8 that belonged to the previous bus.
  EXPECT_EQ(g_runtime_waits.n16[0xE], 4);
  EXPECT_EQ(bus->waits().n16[0xE], 8); // kept in its own table again
  // The bus has to be active again before it is destroyed; otherwise the check below could not
  // show that destruction clears the global pointer.
  set_active(bus.get());
  bus.reset();
  EXPECT_EQ(g_active_bus, nullptr);
}

TEST_F(GbaBusTest, SnapshotRoundTripAndShortStreams) {
  bus->write32(0x02001000, 0xDEADBEEF);
  bus->write32(0x06000000, 0xCAFEF00D);
  bus->write32(0x04000800, 0x0E000020);
  bus->rtc.start_fixed(12345);
  std::vector<std::uint8_t> section;
  bus->serialize(section);
  // The first five terms are the memories, 395,264 bytes in total, and the remaining terms add
  // 164. A change to what the snapshot stores changes this sum and the layout read back below.
  EXPECT_EQ(section.size(), 0x40000u + 0x8000 + 0x400 + 0x18000 + 0x400 + 4 + 1 + 8 +
                                (7 + 16 + 7 + 3 + 8 + 1) + (1 + 8 + 6 * 4 + 16 * 4) + 4 + 4 + 4);

  GbaBus copy;
  copy.deserialize(section.data(), section.size());
  EXPECT_EQ(copy.read32(0x02001000), 0xDEADBEEFu);
  EXPECT_EQ(copy.read32(0x06000000), 0xCAFEF00Du);
  EXPECT_EQ(copy.memcnt(), 0x0E000020u);
  // The wait rows must match the restored MEMCNT, not the reset value the new bus started with.
  EXPECT_EQ(copy.waits().n16[2], 1);
  EXPECT_EQ(copy.waits().n32[2], 3);
  EXPECT_NEAR(static_cast<double>(copy.rtc.now_seconds()), 12345.0, 1.0);
  EXPECT_TRUE(copy.rtc.present());

  GbaBus short_copy;
  // A nonzero value is planted just past the 0x1000 bytes that will be supplied. Reading 0
  // afterwards shows that the partly present block keeps neither its old contents nor the
  // snapshot's.
  short_copy.write32(0x02001000, 1);
  short_copy.deserialize(section.data(), 0x1000); // EWRAM only partly present
  EXPECT_EQ(short_copy.read32(0x02001000), 0u);
  EXPECT_EQ(short_copy.memcnt(), 0x0D000020u);
  EXPECT_EQ(short_copy.waits().n16[2], 2);
}

TEST(GbaBusLog, UnmappedAccessesAreReportedWhenAsked) {
  GbaBus bus;
  const auto silent = velmora::test::capture_output([&] {
    bus.write16(0x01000002, 0xBEEF);
    return 0;
  });
  EXPECT_EQ(silent.err, "");
  BusDiagnostics diagnostics;
  diagnostics.log_unmapped = true;
  bus.set_diagnostics(diagnostics);
  const auto captured = velmora::test::capture_output([&] {
    bus.write16(0x01000002, 0xBEEF);
    return 0;
  });
  EXPECT_EQ(captured.err, "[gba:bus] UNMAPPED W2 @ 0x01000002 = 0xbeef\n");
  EXPECT_EQ(bus.unmapped_count(), 2u); // counted either way
}

// Each diagnostic switch reaches its own unit and no other.
TEST(GbaBusLog, EachDiagnosticReachesItsUnit) {
  struct Case {
    BusDiagnostics diagnostics;
    bool unmapped_line, io_line, fifo_trace;
  };
  const Case cases[] = {
      {{false, false, false}, false, false, false},
      {{true, false, false}, true, false, false},
      {{false, true, false}, false, true, false},
      {{false, false, true}, false, false, true},
  };
  for (const Case& c : cases) {
    // A fresh bus for each case keeps a switch set in an earlier case from affecting the next.
    GbaBus bus;
    bus.set_diagnostics(c.diagnostics);
    const auto captured = velmora::test::capture_output([&] {
      bus.write16(0x01000002, 0xBEEF);
      // This address is inside the I/O region but has no register, so it provokes the I/O report,
      // while the write before it provokes the unmapped one. Both run in every case, so a wrongly
      // wired switch shows up as an extra line.
      bus.write16(0x04000500, 0xBEEF);
      return 0;
    });
    EXPECT_EQ(captured.err.find("UNMAPPED") != std::string::npos, c.unmapped_line) << captured.err;
    EXPECT_EQ(captured.err.find("unhandled") != std::string::npos, c.io_line) << captured.err;
    EXPECT_EQ(bus.apu.fifo_trace_on(), c.fifo_trace);
  }
}

TEST(GbaMatrixMapper, ActiveOnlyForLargeRomsWithTheCode) {
  // 33 MiB is more than the 32 MiB cartridge window, which is the size half of the activation
  // condition.
  std::vector<std::uint8_t> rom(33 * 1024 * 1024);
  for (std::size_t i = 0; i < rom.size(); i += 2) {
    // Even bytes hold the low bits of their 512-byte page number, so a read reveals which page was
    // mapped. Byte 0xAC is still 0 here, so the first check sees a large ROM without the code.
    rom[i] = static_cast<std::uint8_t>(i >> 9);
  }
  GbaBus bus;
  bus.set_rom(rom.data(), rom.size());
  EXPECT_FALSE(bus.mapper.active());
  rom[0xAC] = 'M';
  bus.set_rom(rom.data(), rom.size());
  ASSERT_TRUE(bus.mapper.active());
  EXPECT_EQ(bus.mapper.highest_end(), 4608u);
  EXPECT_EQ(bus.mapper.slot(9), 1024u);
  // The byte read is 1, from page 1; an unmapped view of offset 0x1002 would give 8.
  EXPECT_EQ(bus.read8(0x08001002), rom[512 + 2]); // window 0x1000 -> slot 8 -> 512

  // Map physical 0x100000 (2 pages) at virtual 0x400.
  bus.write32(0x08800104, 0x00100000);
  bus.write32(0x08800108, 0x400);
  bus.write16(0x0880010C, 2);
  // The command goes last because it acts on the three parameters written before it. Virtual 0x400
  // / 512 is slot 2, and the second page fills slot 3 at 0x100000 + 0x200.
  bus.write32(0x08800100, 1);
  EXPECT_EQ(bus.mapper.command_count(), 1u);
  EXPECT_EQ(bus.mapper.slot(2), 0x100000u);
  EXPECT_EQ(bus.mapper.slot(3), 0x100200u);
  EXPECT_EQ(bus.read8(0x08000400), rom[0x100000]);
  EXPECT_EQ(bus.mapper.highest_end(), 0x100400u);

  // 0x401 is not a multiple of the 512-byte page size. The command count stays at 1, so a refused
  // command is not counted.
  bus.write32(0x08800108, 0x401); // stray bits: refused
  bus.write32(0x08800100, 17);
  EXPECT_EQ(bus.mapper.command_count(), 1u);
  const auto before = bus.unmapped_count();
  bus.write8(0x08800100, 1); // byte writes are unmapped
  EXPECT_EQ(bus.unmapped_count(), before + 1);
}

} // namespace
} // namespace gba
