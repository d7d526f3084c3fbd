#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "captured_output.hpp"
#include "gba/gba_bus.hpp"
#include "gba/gba_ppu.hpp"

namespace gba {
namespace {

class GbaIoTest : public ::testing::Test {
protected:
  std::unique_ptr<GbaBus> bus = std::make_unique<GbaBus>();
  GbaPpu ppu;
  GbaIo& io = bus->io;

  void SetUp() override { bus->set_ppu(&ppu); }

  // Advances the LCD to (line, dot) from reset.
  void lcd_to(std::uint32_t line, std::uint32_t dot) {
    ppu.advance((line * kDotsPerLine + dot) * kCyclesPerDot, 0xFFFF);
  }
};

TEST_F(GbaIoTest, ResetValues) {
  EXPECT_EQ(io.read16(0x130), 0x03FF);
  EXPECT_EQ(io.read16(0x088), 0x0200);
  EXPECT_EQ(io.read16(0x000), 0);
}

TEST_F(GbaIoTest, InterruptFlagsAreWriteOneToClear) {
  io.raise_irq(0x0005);
  io.write16(0x202, 0x0004);
  EXPECT_EQ(io.read16(0x202), 0x0001);
  io.write16(0x202, 0);
  EXPECT_EQ(io.read16(0x202), 0x0001);
  io.raise_irq(0x0300);
  io.write8(0x203, 0x01);
  EXPECT_EQ(io.read16(0x202), 0x0201);
  io.write16(0x202, 0xFFFF);
  EXPECT_EQ(io.read16(0x202), 0);
}

TEST_F(GbaIoTest, IrqPendingNeedsEnableFlagAndMaster) {
  io.raise_irq(1);
  EXPECT_EQ(io.irq_pending(), 0u);
  io.write16(0x200, 1);
  EXPECT_EQ(io.irq_pending(), 0u);
  io.write16(0x208, 1);
  EXPECT_EQ(io.irq_pending(), 1u);
}

TEST_F(GbaIoTest, DispstatFlagsFollowTheLcd) {
  io.write16(0x004, 0x0578); // LYC 5, IRQ enables, and bits 0-2 that must not stick
  EXPECT_EQ(io.read16(0x004) & 7, 0);
  EXPECT_EQ(io.read16(0x004) & 0xFFF8, 0x0578);
  lcd_to(0, 251);
  EXPECT_EQ(io.read16(0x004) & 2, 0);
  ppu.advance(4, 5);
  EXPECT_EQ(io.read16(0x004) & 2, 2); // HBlank from dot 252 (cycle 1,008)
  ppu.reset();
  lcd_to(5, 0);
  EXPECT_EQ(io.read16(0x004) & 4, 4);
  EXPECT_EQ(io.read16(0x006), 5);
  ppu.reset();
  lcd_to(160, 0);
  EXPECT_EQ(io.read16(0x004) & 1, 1);
  ppu.reset();
  lcd_to(227, 300);
  EXPECT_EQ(io.read16(0x004) & 1, 1); // still VBlank on the last line
  io.write16(0x006, 99);
  EXPECT_EQ(io.read16(0x006), 227);
}

TEST_F(GbaIoTest, LcdEvents) {
  PpuEvents e = ppu.advance(kHblankDot * kCyclesPerDot, 1);
  EXPECT_TRUE(e.hblank_start);
  EXPECT_FALSE(e.vcount_match);
  e = ppu.advance((kDotsPerLine - kHblankDot) * kCyclesPerDot, 1);
  EXPECT_TRUE(e.vcount_match);
  EXPECT_EQ(ppu.next_event_cycles(), kHblankDot * kCyclesPerDot);
  ppu.reset();
  e = ppu.advance(kVisibleLines * kCyclesPerLine, 0xFFFF);
  EXPECT_TRUE(e.vblank_start);
  EXPECT_FALSE(e.frame_wrap);
  e = ppu.advance((kLinesPerFrame - kVisibleLines) * kCyclesPerLine, 0xFFFF);
  EXPECT_TRUE(e.frame_wrap);
  EXPECT_EQ(ppu.frame_counter(), 1u);
  EXPECT_EQ(ppu.line(), 0u);
  ppu.advance(3, 0);
  EXPECT_EQ(ppu.next_event_cycles(), kHblankDot * kCyclesPerDot - 3);
}

TEST_F(GbaIoTest, KeyinputIsTheAndOfBothSources) {
  io.set_host_keys(0x3FE); // A pressed on the host
  EXPECT_EQ(io.read16(0x130), 0x3FE);
  io.set_aux_keys(0x3FD); // B pressed by the other source
  EXPECT_EQ(io.read16(0x130), 0x3FC);
  io.set_host_keys(0xFFFF);
  EXPECT_EQ(io.read16(0x130), 0x3FD);
  io.write16(0x130, 0);
  io.write8(0x131, 0);
  EXPECT_EQ(io.read16(0x130), 0x3FD);
}

TEST_F(GbaIoTest, TimerPrescalersAndReload) {
  struct Case {
    std::uint16_t prescale_bits;
    std::uint32_t prescale;
  };
  for (const Case c : {Case{0, 1}, Case{1, 64}, Case{2, 256}, Case{3, 1024}}) {
    GbaIo t;
    t.write16(0x100, 0xFFF0);
    t.write16(0x102, static_cast<std::uint16_t>(0xC0 | c.prescale_bits));
    EXPECT_EQ(t.read16(0x100), 0xFFF0);
    // Started at cycle 0: an undivided timer counts from its second cycle
    // on; a divided one ticks where the divider's clock, running since
    // power-on, crosses a multiple of the prescaler.
    const std::uint32_t due = c.prescale == 1 ? 16 + kTimerStartDelay : 16 * c.prescale;
    EXPECT_EQ(t.timers().next_event(), due);
    t.timers_advance(kTimerStartDelay);
    EXPECT_EQ(t.read16(0x100), 0xFFF0);
    t.timers_advance(due - kTimerStartDelay - 1);
    EXPECT_EQ(t.read16(0x202) & 0x08, 0) << c.prescale;
    t.timers_advance(1);
    EXPECT_EQ(t.read16(0x202) & 0x08, 0x08) << c.prescale;
    EXPECT_EQ(t.read16(0x100), 0xFFF0); // reloaded
  }
}

// The prescalers divide one clock that runs from power-on, so a divided
// timer started between two of its ticks ticks first at the next multiple.
TEST(GbaTimers, DividedTimersTickOnTheDividersClock) {
  IoPage page;
  GbaTimers timers(page);
  struct Case {
    std::uint64_t start; // the cycle of the write (it counts from two later)
    std::uint32_t first; // cycles from the write to the first tick
  };
  for (const Case c : {Case{100, 28}, Case{128, 64}, Case{126, 66}}) { // ticks at 128, 192, 192
    timers.write_control(0, 0x00, c.start);
    timers.write_reload(0, 0xFFFF);
    timers.write_control(0, 0x81, c.start); // prescaler 64
    EXPECT_EQ(timers.next_event(), c.first) << c.start;
  }
}

TEST_F(GbaIoTest, TimerCascade) {
  io.write16(0x100, 0xFFFE); // timer 0 overflows every 2 cycles
  io.write16(0x102, 0x0080);
  io.write16(0x104, 0xFFFD); // timer 1 counts timer 0's overflows
  io.write16(0x106, 0x00C4);
  // Count-up timers have no schedule of their own.
  EXPECT_EQ(io.timers().next_event(), 2u + kTimerStartDelay);
  io.timers_advance(kTimerStartDelay + 4);
  EXPECT_EQ(io.read16(0x104), 0xFFFF);
  io.timers_advance(2);
  EXPECT_EQ(io.read16(0x104), 0xFFFD);
  EXPECT_EQ(io.read16(0x202) & 0x10, 0x10);
}

// A store reaches the reload register in its second cycle, after a tick
// due then: a timer overflowing in the next cycle still reloads the old
// value (and drives the timer counting its overflows); a later overflow
// takes the new one.
TEST_F(GbaIoTest, AReloadWrittenJustBeforeAnOverflowLandsAfterIt) {
  struct Case {
    std::uint16_t start;
    std::uint16_t after_one, after_two; // timer 0, a cycle and two after the write
    bool flagged_after_one;
    std::uint16_t overflows_counted; // by timer 1, two cycles after
  };
  for (const Case c : {Case{0xFFFF, 0xFFFF, 0x0000, true, 2}, Case{0xFFFE, 0xFFFF, 0x0000, false, 1}}) {
    GbaIo t;
    t.write16(0x104, 0);
    t.write16(0x106, 0x0084); // timer 1 counts timer 0's overflows
    t.write16(0x100, c.start);
    t.write16(0x102, 0x00C0);
    t.timers_advance(kTimerStartDelay);
    t.write16(0x100, 0x0000);
    t.timers_advance(1);
    EXPECT_EQ(t.read16(0x100), c.after_one) << c.start;
    EXPECT_EQ((t.read16(0x202) & 0x08) != 0, c.flagged_after_one) << c.start;
    t.timers_advance(1);
    EXPECT_EQ(t.read16(0x100), c.after_two) << c.start;
    EXPECT_EQ(t.read16(0x104), c.overflows_counted) << c.start;
  }
}

// The interrupt line rises when its first flag is raised: raising a flag
// already set keeps that time.
TEST(IoPage, RaisingASetFlagKeepsWhenItWasRaised) {
  IoPage page;
  std::uint64_t clock = 10;
  page.clock = &clock;
  page.raise_irq(0x08);
  clock = 12;
  page.raise_irq(0x08);
  EXPECT_EQ(page.raised_at, 10u);
  page.raise_irq(0x10, 1); // flagged a cycle on
  EXPECT_EQ(page.raised_at, 13u);
  EXPECT_EQ(page.reg16(0x202), 0x18);
}

TEST_F(GbaIoTest, TimerStartsOnlyOnRisingEnable) {
  io.write16(0x100, 0x1000);
  io.write16(0x102, 0x0080);
  io.timers_advance(kTimerStartDelay + 5);
  io.write16(0x102, 0x0081); // already running: no reload
  EXPECT_EQ(io.read16(0x100), 0x1005);
  io.write8(0x102, 0x00); // 8-bit writes store without side effects
  EXPECT_EQ(io.read16(0x102) & 0x80, 0);
  io.timers_advance(64);
  EXPECT_EQ(io.read16(0x100), 0x1006); // control register unchanged in effect
}

TEST_F(GbaIoTest, ImmediateDmaWithAddressControls) {
  for (std::uint32_t i = 0; i < 8; ++i) {
    bus->write32(0x02000000 + 4 * i, 0x1000 + i);
  }
  struct Case {
    std::uint16_t control;
    std::uint32_t source, dest;
    std::uint32_t expect_first, expect_second; // words at dest and dest+4 (or dest-4)
    int second_offset;
  };
  const Case cases[] = {
      {0x8400, 0x02000000, 0x03000000, 0x1000, 0x1001, 4},  // increment both
      {0x8500, 0x02000000, 0x03000100, 0x1000, 0x1000, 4},  // fixed source
      {0x8480, 0x0200001C, 0x03000200, 0x1007, 0x1006, 4},  // decrementing source
      {0x8420, 0x02000000, 0x03000304, 0x1000, 0x1001, -4}, // decrementing destination
  };
  for (const Case& c : cases) {
    io.write32(0xD4, c.source);
    io.write32(0xD8, c.dest);
    io.write16(0xDC, 2);
    io.write16(0xDE, c.control);
    EXPECT_EQ(bus->read32(c.dest), c.expect_first) << std::hex << c.control;
    EXPECT_EQ(bus->read32(c.dest + static_cast<std::uint32_t>(c.second_offset)), c.expect_second)
        << std::hex << c.control;
    EXPECT_EQ(io.read16(0xDE) & 0x8000, 0); // no repeat: disabled afterwards
  }
  EXPECT_EQ(io.dma().runs(3), 4u);
  EXPECT_EQ(io.dma().words(3), 8u);
  EXPECT_GT(io.dma().take_steal(), 0u);
  EXPECT_EQ(io.dma().take_steal(), 0u);
}

// What each channel reaches: channel 0 not the cartridge (its 27 address
// bits wrap the cartridge onto the BIOS and the save memory onto VRAM), no
// channel the BIOS. Where a channel reaches nothing it moves the value it
// read last; a source in the cartridge moves up even when fixed.
TEST_F(GbaIoTest, DmaReadsOnlyWhatItsChannelReaches) {
  std::vector<std::uint8_t> rom(0x100);
  for (std::uint32_t i = 0; i < rom.size(); ++i) {
    rom[i] = static_cast<std::uint8_t>(0x40 + i);
  }
  bus->set_rom(rom.data(), rom.size());
  bus->write32(0x03000000, 0xCAFEBABE);
  bus->write32(0x06000000, 0x0600D00D);
  struct Case {
    int channel;
    std::uint32_t source;
    std::uint16_t control; // 32-bit units unless 16-bit is named
    std::uint32_t expected;
  };
  for (const Case& c : {Case{0, 0x08000000, 0x8500, 0xCAFEBABE}, Case{1, 0x08000000, 0x8500, 0x4F4E4D4C},
                        Case{3, 0x08000000, 0x8500, 0x4F4E4D4C}, Case{2, 0x08000000, 0x8400, 0x4F4E4D4C},
                        Case{3, 0x00000000, 0x8400, 0xCAFEBABE}, Case{1, 0x01000000, 0x8400, 0xCAFEBABE},
                        Case{0, 0x0E000000, 0x8500, 0x0600D00D}, Case{0, 0x08000000, 0x8100, 0xBABE},
                        Case{2, 0x08000000, 0x8100, 0x4746}}) {
    const std::uint32_t base = 0xB0 + 12u * static_cast<std::uint32_t>(c.channel);
    // One word from IWRAM leaves its value in the channel.
    io.write32(base, 0x03000000);
    io.write32(base + 4, 0x03000100);
    io.write16(base + 8, 1);
    io.write16(base + 10, 0x8400);
    bus->write32(0x03000200, 0);
    io.write32(base, c.source);
    io.write32(base + 4, 0x03000200);
    io.write16(base + 8, 4);
    io.write16(base + 10, static_cast<std::uint16_t>(c.control | 0x0040)); // fixed destination
    const std::uint32_t got = (c.control & 0x0400) ? bus->read32(0x03000200) : bus->read16(0x03000200);
    EXPECT_EQ(got, c.expected) << "channel " << c.channel << std::hex << " from " << c.source;
  }
}

TEST_F(GbaIoTest, DmaCountZeroMeansTheMaximum) {
  io.write32(0xD4, 0x02000000);
  io.write32(0xD8, 0x02020000);
  io.write16(0xDC, 0);
  io.write16(0xDE, 0x8000); // DMA3, 16-bit
  EXPECT_EQ(io.dma().words(3), 0x10000u);
  io.write32(0xB0, 0x02000000);
  io.write32(0xB4, 0x02020000);
  io.write16(0xB8, 0);
  io.write16(0xBA, 0x8000); // DMA0
  EXPECT_EQ(io.dma().words(0), 0x4000u);
}

TEST_F(GbaIoTest, DmaCostAndInterrupt) {
  io.write32(0xD4, 0x02000000);
  io.write32(0xD8, 0x03000000);
  io.write16(0xDC, 3);
  io.write16(0xDE, 0xC400); // 32-bit, IRQ at end
  // N(EWRAM 6) + N(IWRAM 1) + 2 x (S 6 + S 1) + 2
  EXPECT_EQ(io.dma().take_steal(), 6u + 1u + 2u * 7u + 2u);
  EXPECT_EQ(io.read16(0x202), 1u << 11);
  // From the cartridge to the cartridge the first write is sequential:
  // N(ROM 5) + S(ROM 3) + (S 3 + S 3) + 2.
  io.write32(0xD4, 0x08000000);
  io.write32(0xD8, 0x08001000);
  io.write16(0xDC, 2);
  io.write16(0xDE, 0x8000); // 16-bit
  EXPECT_EQ(io.dma().take_steal(), 5u + 3u + 6u + 2u);
}

TEST_F(GbaIoTest, TimedDmaWaitsForItsEventAndRepeats) {
  bus->write16(0x02000000, 0xAAAA);
  bus->write16(0x02000002, 0xBBBB);
  io.write32(0xBC, 0x02000000);
  io.write32(0xC0, 0x03000000);
  io.write16(0xC4, 1);
  io.write16(0xC6, 0xA260); // DMA1 HBlank, repeat, destination reload, 16-bit
  EXPECT_EQ(io.dma().runs(1), 0u);
  io.dma().on_event(DmaTiming::VBlank, 0);
  EXPECT_EQ(io.dma().runs(1), 0u);
  io.dma().on_event(DmaTiming::HBlank, 1000);
  io.dma().on_event(DmaTiming::HBlank, 2232);
  EXPECT_EQ(io.dma().runs(1), 2u);
  EXPECT_EQ(bus->read16(0x03000000), 0xBBBB); // source moved on, destination reloaded
  EXPECT_EQ(bus->read16(0x03000002), 0);
  EXPECT_NE(io.read16(0xC6) & 0x8000, 0);

  io.write16(0xD2, 0x9000); // DMA2 VBlank without repeat
  io.dma().on_event(DmaTiming::VBlank, 3000);
  EXPECT_EQ(io.read16(0xD2) & 0x8000, 0);
}

// A repeating transfer longer than a line does not start again while it is
// still running: the HBlanks it spans are missed, as on the console.
TEST_F(GbaIoTest, ATimedDmaDoesNotRestartWhileItStillRuns) {
  io.write32(0xD4, 0x02000000);
  io.write32(0xD8, 0x02020000);
  io.write16(0xDC, 0);      // 0x10000 words
  io.write16(0xDE, 0xA600); // DMA3 HBlank, repeat, 32-bit
  io.dma().on_event(DmaTiming::HBlank, 1000);
  const std::uint32_t took = io.dma().take_steal();
  EXPECT_GT(took, 0x10000u * 2);
  for (std::uint64_t now = 1000 + 1232; now < 1000 + took; now += 1232) {
    io.dma().on_event(DmaTiming::HBlank, now);
  }
  EXPECT_EQ(io.dma().runs(3), 1u);
  EXPECT_EQ(io.dma().take_steal(), 0u);
  io.dma().on_event(DmaTiming::HBlank, 1000 + took);
  EXPECT_EQ(io.dma().runs(3), 2u);
}

TEST_F(GbaIoTest, SoundFifoDmaRefillsFromTimerOverflows) {
  for (std::uint32_t i = 0; i < 16; ++i) {
    bus->write32(0x02000000 + 4 * i, 0x04030201u + i);
  }
  io.write16(0x082, 0x0B0F); // FIFO A on timer 0, with a reset bit that is never stored
  EXPECT_EQ(io.read16(0x082), 0x0B0F & 0x77FF);
  io.write32(0xBC, 0x02000000);
  io.write32(0xC0, 0x040000A0);
  io.write16(0xC6, 0xB640); // DMA1 sound FIFO: timing 3, repeat, 32-bit, fixed destination
  io.write16(0x100, 0xFFFF);
  io.write16(0x102, 0x0080);
  io.timers_advance(kTimerStartDelay + 1); // FIFO empty: refilled with four words
  EXPECT_EQ(bus->apu.fifo_words(0), 4u);
  EXPECT_EQ(io.dma().words(1), 4u);
  io.timers_advance(1); // four words held: the first word starts playing, no refill
  EXPECT_EQ(bus->apu.fifo_words(0), 3u);
  EXPECT_EQ(io.dma().words(1), 4u);
  io.timers_advance(1); // fewer than four words: its next byte plays, then the refill
  EXPECT_EQ(io.dma().words(1), 8u);
  EXPECT_EQ(bus->apu.fifo_words(0), 7u);
}

TEST_F(GbaIoTest, SerialTransferWithoutPartner) {
  io.write16(0x128, 0x4081); // internal clock, 256 kHz, IRQ
  EXPECT_EQ(io.serial().next_event(), 512u);
  io.serial().advance(511);
  EXPECT_NE(io.read16(0x128) & 0x80, 0);
  io.serial().advance(1);
  EXPECT_EQ(io.read16(0x128) & 0x80, 0);
  EXPECT_EQ(io.read32(0x120), 0xFFFFFFFFu);
  EXPECT_EQ(io.read16(0x202), 1u << 7);
  EXPECT_EQ(io.serial().next_event(), 0xFFFFFFFFu);
}

// What a write to a serial register leaves to read depends on the mode
// RCNT and SIOCNT select (values as measured on the console).
TEST(GbaSerialRegisters, WritesKeepWhatTheModeAllows) {
  struct Case {
    const char* mode;
    std::uint16_t rcnt, siocnt;
    std::uint32_t offset;
    std::uint16_t written, read;
  };
  const Case cases[] = {
      {"normal 8", 0x0000, 0x0000, 0x120, 0xFFFF, 0x0000},        // SIODATA32: 32-bit mode only
      {"normal 32", 0x0000, 0x1000, 0x122, 0xFFFF, 0xFFFF},       //
      {"normal 32", 0x0000, 0x1000, 0x124, 0xFFFF, 0x0000},       // SIOMULTI2: received only
      {"multiplayer", 0x0000, 0x2000, 0x120, 0xFFFF, 0x0000},     // SIOMULTI0: received only
      {"multiplayer", 0x0000, 0x2000, 0x128, 0x6F7F, 0x6F0F},     // SIOCNT: no ID bits, no bit 15
      {"normal 8", 0x0000, 0x0000, 0x128, 0xCFFF, 0x4F8F},        //
      {"UART", 0x0000, 0x3000, 0x128, 0xFFFF, 0x7FAF},            // its receive FIFO is empty
      {"UART", 0x0000, 0x3000, 0x12A, 0xFFFF, 0x0000},            // SIODATA8 goes to the FIFO
      {"normal 8", 0x0000, 0x0000, 0x12A, 0xFFFF, 0xFFFF},        //
      {"normal 8", 0x0000, 0x0000, 0x134, 0x3FFF, 0x01F5},        // RCNT: the data lines read 0
      {"general purpose", 0x8000, 0x0000, 0x134, 0xBFFF, 0x81FF}, //
      {"JOY bus", 0xC000, 0x0000, 0x134, 0xFFFF, 0xC1FC},         //
      {"JOY bus", 0xC000, 0x0000, 0x140, 0xFFFF, 0x0040},         // JOYCNT: flags cleared by a 1
      {"JOY bus", 0xC000, 0x0000, 0x150, 0xFFFF, 0x0000},         // JOY_RECV: from the partner
      {"JOY bus", 0xC000, 0x0000, 0x154, 0xFFFF, 0x0000},         // JOY_TRANS: to the partner
  };
  for (const Case& c : cases) {
    GbaIo io;
    io.write16(0x134, c.rcnt);
    io.write16(0x128, c.siocnt);
    io.write16(c.offset, c.written);
    EXPECT_EQ(io.read16(c.offset), c.read) << c.mode << " 0x" << std::hex << c.offset;
  }
}

// Alone, a multiplayer parent's transfer never ends, and with the pins
// given to the CPU nothing starts; clearing the start bit stops a transfer.
TEST(GbaSerialTransfers, OnlyNormalAndUartTransfersRunToTheirEnd) {
  struct Case {
    const char* mode;
    std::uint16_t rcnt, siocnt;
  };
  for (const Case c : {Case{"multiplayer", 0x0000, 0x6083}, Case{"general purpose", 0x8000, 0x4081},
                       Case{"JOY bus", 0xC000, 0x4081}}) {
    GbaIo io;
    io.write16(0x134, c.rcnt);
    io.write16(0x128, c.siocnt);
    EXPECT_EQ(io.serial().next_event(), 0xFFFFFFFFu) << c.mode;
  }
  GbaIo io;
  io.write16(0x128, 0x4081);
  io.serial().advance(100);
  io.write16(0x128, 0x4001);
  EXPECT_EQ(io.serial().next_event(), 0xFFFFFFFFu);
  io.serial().advance(1000);
  EXPECT_EQ(io.read16(0x202) & (1u << 7), 0u);
}

TEST_F(GbaIoTest, HaltPostflgAndUnhandled) {
  io.write8(0x300, 0xFF);
  EXPECT_EQ(io.read8(0x300), 1);
  io.write16(0x300, 0x0000); // 16-bit writes only store
  EXPECT_FALSE(io.halt);
  io.write8(0x301, 0x80);
  EXPECT_TRUE(io.halt);
  EXPECT_EQ(io.read16(0x400), 0);
  io.write32(0x3FE, 1); // ends beyond the page
  io.write8(0x410, 1);  // accepted silently
  EXPECT_EQ(io.unhandled_count(), 2u);
}

TEST_F(GbaIoTest, AffineReferenceWritesRequestReloads) {
  io.write32(0x028, 0x100);
  EXPECT_TRUE(ppu.affine_reload_requested(2, false));
  EXPECT_FALSE(ppu.affine_reload_requested(2, true));
  io.write8(0x03E, 1);
  EXPECT_TRUE(ppu.affine_reload_requested(3, true));
}

TEST_F(GbaIoTest, SnapshotRoundTrip) {
  io.write16(0x100, 0x1234);
  io.write16(0x102, 0x0083);
  io.timers_advance(5000);
  io.raise_irq(0x21);
  io.halt = true;
  std::vector<std::uint8_t> section;
  io.serialize(section);
  EXPECT_EQ(section.size(), 1024u + 1 + 8 + 4 * 8 * 2 + 4 * 2 * 3 + 4 * 4 * 3);
  GbaIo copy;
  copy.deserialize(section.data(), section.size());
  EXPECT_EQ(copy.read16(0x100), io.read16(0x100));
  EXPECT_EQ(copy.read16(0x202), 0x21);
  EXPECT_TRUE(copy.halt);
  EXPECT_EQ(copy.timers().next_event(), io.timers().next_event());
  GbaIo short_copy;
  short_copy.deserialize(section.data(), 100);
  EXPECT_EQ(short_copy.read16(0x202), 0);
  EXPECT_FALSE(short_copy.halt);
}

TEST(GbaIoWarnings, DistinctUnhandledAccessesAreReportedOnce) {
  GbaIo io;
  io.set_verbose_warnings(true);
  armv4t::g_cpu.R[15] = 0x08000123;
  const auto captured = velmora::test::capture_output([&] {
    io.write16(0x500, 0xBEEF);
    io.write16(0x500, 0xBEEF);
    io.read8(0x600);
    return 0;
  });
  EXPECT_EQ(captured.err, "[gba:io] unhandled W2 @ 0x04000500 = 0xbeef pc=0x08000123 cycles=0\n"
                          "[gba:io] unhandled R1 @ 0x04000600 = 0x0 pc=0x08000123 cycles=0\n");
  EXPECT_EQ(io.unhandled_count(), 3u);
}

} // namespace
} // namespace gba
