// The public ARM and Thumb instruction test ROMs, run on the interpreter
// alone. Each ROM leaves the number of its first failed test in a register
// and then waits for a vertical blank that never comes on this bus.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "armv4t/execute.hpp"
#include "flat_bus.hpp"

namespace armv4t {
namespace {

const std::filesystem::path kTestRoms = std::filesystem::path(TESSALY_SHARED_DIR) / "testroms";

struct RomCase {
  const char* file;
  int result_register;
  const char* name;
};

void PrintTo(const RomCase& c, std::ostream* os) { *os << c.file; }

class InstructionRoms : public ::testing::TestWithParam<RomCase> {};

TEST_P(InstructionRoms, ReportNoFailedTest) {
  const std::filesystem::path rom_path = kTestRoms / GetParam().file;
  if (!std::filesystem::exists(rom_path)) {
    GTEST_SKIP() << "test ROMs not available at " << kTestRoms;
  }
  std::ifstream in(rom_path, std::ios::binary);
  const std::vector<std::uint8_t> rom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  test::FlatBus bus(0x1000000);
  bus.load(0x08000000, rom);
  CpuState s{};
  s.cpsr = (s.cpsr & ~CPSR_MODE_MASK) | kModeSystem;
  s.R[13] = 0x03007F00;
  s.R[15] = 0x08000000;

  // Long enough for every test; the ROM then spins waiting for VBlank.
  std::uint32_t cycles = 0;
  for (int i = 0; i < 2'000'000; ++i) {
    const StepResult r = step(s, bus, &cycles);
    ASSERT_TRUE(r == StepResult::Normal || r == StepResult::Branched || r == StepResult::ExceptionReturn)
        << "result " << static_cast<int>(r) << " at pc=0x" << std::hex << s.R[15];
  }
  EXPECT_EQ(s.R[GetParam().result_register], 0u) << "first failed test";
}

INSTANTIATE_TEST_SUITE_P(TestRoms, InstructionRoms,
                         ::testing::Values(RomCase{"arm.gba", 12, "arm"}, RomCase{"thumb.gba", 7, "thumb"}),
                         [](const ::testing::TestParamInfo<RomCase>& param) {
                           return std::string(param.param.name);
                         });

} // namespace
} // namespace armv4t
