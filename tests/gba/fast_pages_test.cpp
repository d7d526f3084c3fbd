// The interpreter's direct page pointers must give exactly what the bus
// gives, for every page they map, whatever the ROM size and cartridge.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "gba/gba_bus.hpp"

namespace gba {
namespace {

// One parameter set: the size decides how the last ROM page ends, and the two flags decide which
// ROM pages must stay unmapped.
struct Cartridge {
  const char* name;
  std::size_t rom_size;
  bool gpio_reads; // a device on the GPIO port, with reads enabled
  bool eeprom;
};

// GoogleTest finds this overload by argument lookup and prints the name in failures instead of the
// struct's raw bytes.
void PrintTo(const Cartridge& c, std::ostream* os) { *os << c.name; }

class FastPagesTest : public ::testing::TestWithParam<Cartridge> {
protected:
  FastPagesTest() : rom_(GetParam().rom_size) {
    std::mt19937 rng(5);
    for (std::size_t i = 0; i < rom_.size(); ++i) {
      // The multiplier scatters the index, so a page that pointed at its neighbour's data would
      // show wrong bytes. The seeds are fixed, so a failure can be reproduced.
      rom_[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    bus_->set_rom(rom_.data(), rom_.size());
    for (std::size_t i = 0; i < kEwramSize; ++i) {
      bus_->ewram()[i] = static_cast<std::uint8_t>(rng());
    }
    for (std::size_t i = 0; i < kVramSize; ++i) {
      bus_->vram()[i] = static_cast<std::uint8_t>(rng());
    }
    if (GetParam().gpio_reads) {
      bus_->attach_cartridge_devices(true); // the solar sensor
      bus_->write16(0x080000C8, 1);         // GPIO reads on
    }
    if (GetParam().eeprom) {
      bus_->backup.configure_eeprom(0x2000);
    }
  }

  // Every mapped page agrees with the bus at `samples` offsets.
  template <typename Page> void expect_pages_match_bus(const Page& pages, const char* table) {
    std::mt19937 rng(11);
    for (std::uint32_t n = 0; n < kFastPageCount; ++n) {
      // A null entry means the page has no direct pointer, which is allowed here; the next test
      // checks which pages must be null.
      if (pages[n] == nullptr) {
        continue;
      }
      for (int i = 0; i < 16; ++i) {
        // The first two samples are the page's first and last byte, where a wrong base or length
        // shows; the other 14 are random.
        const std::uint32_t offset = i == 0 ? 0 : (i == 1 ? kFastPageMask : rng() & kFastPageMask);
        const std::uint32_t addr = (n << kFastPageShift) + offset;
        ASSERT_EQ(pages[n][offset], bus_->read8(addr)) << table << " page at 0x" << std::hex << addr;
      }
    }
  }

  // Declared before bus_, so it is destroyed after the bus that was given a pointer into it.
  std::vector<std::uint8_t> rom_;
  std::unique_ptr<GbaBus> bus_ = std::make_unique<GbaBus>();
};

TEST_P(FastPagesTest, MappedPagesReadWhatTheBusReads) {
  const FastPages& pages = bus_->fast_pages();
  expect_pages_match_bus(pages.fetch, "fetch");
  expect_pages_match_bus(pages.read, "read");
}

TEST_P(FastPagesTest, OnlyPlainMemoryIsMapped) {
  const FastPages& pages = bus_->fast_pages();
  const auto page = [](std::uint32_t addr) { return addr >> kFastPageShift; };
  for (std::uint32_t n = 0; n < kFastPageCount; ++n) {
    // Leaves the address's bits from 24 up: a page at 0x0E000000 gives region 0xE.
    const std::uint32_t region = n >> (24 - kFastPageShift);
    if (pages.write[n] != nullptr) {
      EXPECT_TRUE(region == 2 || region == 3) << "writable page in region " << region;
    }
    if (region == 0 || region == 4 || region == 5 || region == 7 || region >= 0xE) {
      EXPECT_EQ(pages.fetch[n], nullptr) << "region " << region;
      EXPECT_EQ(pages.read[n], nullptr) << "region " << region;
    }
  }
  // The first ROM page holds the GPIO bytes, whose reads count as activity.
  EXPECT_EQ(pages.read[page(0x08000000)], nullptr);
  // Code may run directly from the first page unless GPIO reads are on, since the port then
  // answers in place of ROM bytes.
  EXPECT_EQ(pages.fetch[page(0x08000000)] == nullptr, GetParam().gpio_reads);
  // In the mirror based at 0x0C000000 this address is ROM offset 0x1000000, so the ROM must exceed
  // 16 MiB for a page to exist, and an EEPROM takes the region over.
  EXPECT_EQ(pages.fetch[page(0x0D000000)] == nullptr, GetParam().eeprom || rom_.size() <= 0x1000000);
  // A tail page works only while no aligned access crosses the ROM's end.
  const std::uint32_t tail = page(0x08000000 + static_cast<std::uint32_t>(rom_.size()));
  // 48 KiB + 516 ends on a word boundary and keeps its tail page. 48 KiB + 518 ends in mid-word,
  // so an aligned 32-bit fetch there would run two bytes past the end, and the page must be null.
  if (rom_.size() % kFastPageSize != 0) {
    EXPECT_EQ(pages.fetch[tail] != nullptr, rom_.size() % 4 == 0);
  }
  // A 32 MiB ROM fills its whole window, so the page after it already belongs to the next mirror
  // and may be mapped.
  if (rom_.size() < 0x2000000) {
    EXPECT_EQ(pages.fetch[tail + 1], nullptr) << "past the ROM";
  }
}

TEST_P(FastPagesTest, StoresThroughWritablePagesReachTheBus) {
  const FastPages& pages = bus_->fast_pages();
  // The first and last byte of both RAMs, and a mirror of each: 0x02FC1234 is EWRAM offset 0x1234,
  // 0x03FF8001 is offset 1 of the 32 KiB RAM.
  for (const std::uint32_t addr :
       {0x02000000u, 0x0203FFFFu, 0x02FC1234u, 0x03000000u, 0x03007FFFu, 0x03FF8001u}) {
    std::uint8_t* page = pages.write[addr >> kFastPageShift];
    ASSERT_NE(page, nullptr);
    page[addr & kFastPageMask] = 0xA5;
    EXPECT_EQ(bus_->read8(addr), 0xA5) << std::hex << addr;
  }
}

TEST_P(FastPagesTest, ALayoutChangeRebuildsThePages) {
  const std::uint32_t first = 0x08000000u >> kFastPageShift;
  // Asking for the pages before the change matters: a table already handed out must then be
  // replaced, not merely built late.
  EXPECT_EQ(bus_->fast_pages().fetch[first] == nullptr, GetParam().gpio_reads);
  if (!GetParam().gpio_reads) {
    bus_->attach_cartridge_devices(true);
  }
  bus_->write16(0x080000C8, GetParam().gpio_reads ? 0 : 1); // reads the other way round
  EXPECT_EQ(bus_->fast_pages().fetch[first] == nullptr, !GetParam().gpio_reads);
}

INSTANTIATE_TEST_SUITE_P(Cartridges, FastPagesTest,
                         ::testing::Values(Cartridge{"whole_pages", 64 * 1024, false, false},
                                           Cartridge{"word_tail", 48 * 1024 + 516, false, false},
                                           Cartridge{"halfword_tail", 48 * 1024 + 518, false, false},
                                           Cartridge{"gpio", 32 * 1024, true, false},
                                           Cartridge{"eeprom_32mib", 32 * 1024 * 1024, false, true},
                                           Cartridge{"small", 352, false, false}),
                         [](const ::testing::TestParamInfo<Cartridge>& p) {
                           // GoogleTest appends this to the test name, so names must be unique and
                           // use just letters, digits and underscores.
                           return std::string(p.param.name);
                         });

} // namespace
} // namespace gba
