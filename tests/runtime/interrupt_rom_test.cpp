// Our interrupt test ROM, run on our minimal BIOS and, when present, on the
// open-source replacement BIOS.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "interrupts.hpp"
#include "runtime/bios_services.hpp"
#include "runtime/clock.hpp"
#include "runtime/exceptions.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

constexpr std::uint32_t kResults = 0x03000000;

struct BiosCase {
  const char* name;
  const char* file; // in ../shared/bios, or nullptr for our own
};

void PrintTo(const BiosCase& c, std::ostream* os) { *os << c.name; }

class InterruptRom : public ::testing::TestWithParam<BiosCase> {};

TEST_P(InterruptRom, ReportsExpectedResults) {
  gba::BiosImage bios = minimal_bios_image();
  if (GetParam().file != nullptr) {
    const std::filesystem::path path = std::filesystem::path(TESSALY_SHARED_DIR) / "bios" / GetParam().file;
    if (!std::filesystem::exists(path)) {
      GTEST_SKIP() << "no BIOS image at " << path;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), gba::kBiosBytes);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(bios.data));
  }
  test::TestMachine m({interrupts.begin(), interrupts.end()}, bios);
  ASSERT_TRUE(m.run_until([&] { return m.word(kResults + 0x3C) == 0x600D; }, 20'000'000))
      << "stuck at pc=0x" << std::hex << armv4t::g_cpu.R[15];

  EXPECT_EQ(m.word(kResults + 0x00), 3u) << "VBlank interrupts over three VBlankIntrWait calls";
  EXPECT_EQ(m.word(kResults + 0x04), 160u) << "VCOUNT after VBlankIntrWait";
  EXPECT_EQ(m.word(kResults + 0x08), 160u) << "VCOUNT after Halt";
  EXPECT_EQ(m.word(kResults + 0x0C), 1u) << "timer 1 interrupts";
  EXPECT_EQ(m.word(kResults + 0x10), 1u) << "cascaded timer 3 interrupts";
  EXPECT_EQ(m.word(kResults + 0x14), 0x11111111u);
  EXPECT_EQ(m.word(kResults + 0x20), 0x44444444u);
  EXPECT_EQ(m.word(kResults + 0x30), 2u) << "nesting depth seen by the inner handler";
  EXPECT_EQ(armv4t::g_irq_counters.max_depth, 2u);
  EXPECT_EQ(armv4t::g_irq_counters.depth, 0u);
  for (std::uint32_t line = 0; line < 160; ++line) {
    ASSERT_EQ(m.half(0x02000100 + 2 * line), line) << "HBlank DMA at line " << line;
  }
  EXPECT_EQ(m.half(0x02000100 + 2 * 160), 0u) << "no HBlank DMA during VBlank";
}

INSTANTIATE_TEST_SUITE_P(Bios, InterruptRom,
                         ::testing::Values(BiosCase{"minimal", nullptr},
                                           BiosCase{"replacement", "replacement-bios.bin"}),
                         [](const ::testing::TestParamInfo<BiosCase>& param) {
                           return std::string(param.param.name);
                         });

// A cartridge body the guest fuzzer found: an interrupt storm whose handlers
// never return, nesting as deep as the machine allows. Handlers nested in
// one another share one allowance, so each step ends and frames go on.
TEST(InterruptStorm, NestedHandlersThatNeverReturnStillLetFramesPass) {
  const std::filesystem::path body_file =
      std::filesystem::path(__FILE__).parent_path() / "guest_regressions" / "irq_storm.bin";
  std::ifstream in(body_file, std::ios::binary);
  std::vector<std::uint8_t> rom(0xC0, 0); // "b 0x080000C0" and the header's fixed byte before it
  rom[0] = 0x2E;
  rom[3] = 0xEA;
  rom[0xB2] = 0x96;
  rom.insert(rom.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ASSERT_GT(rom.size(), 0xC0u);
  test::TestMachine m(rom, minimal_bios_image());
  boot_direct();
  set_bios_backend(kBiosHle);
  const bool two_frames = m.run_until([] { return g_runtime_clock.vblank_starts >= 2; }, 600000);
  EXPECT_EQ(armv4t::g_irq_counters.max_depth, kMaxIrqDepth); // the storm did happen
  set_bios_backend(kBiosLle);
  EXPECT_TRUE(two_frames);
  EXPECT_EQ(armv4t::g_irq_counters.depth, 0u);
}

} // namespace
} // namespace velmora
