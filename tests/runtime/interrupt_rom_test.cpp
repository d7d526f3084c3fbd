// Our interrupt test ROM, run on our minimal BIOS and, when present, on the
// open-source replacement BIOS.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "interrupts.hpp"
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

} // namespace
} // namespace velmora
