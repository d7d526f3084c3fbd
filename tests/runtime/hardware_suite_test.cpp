// The public hardware test suite in ../shared/testroms/suite, whose
// expected values were measured on the console. Its menu is driven as a
// player would: each sub-suite runs, and its passes are read from the
// screen's text grid in IWRAM, with the failures it logged into SRAM. Each
// sub-suite is held at the passes it has reached (a floor that only rises).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "runtime/bios_services.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

const std::filesystem::path kSuiteRom =
    std::filesystem::path(TESSALY_SHARED_DIR) / "testroms" / "suite" / "suite.gba";

constexpr std::uint16_t kKeyA = 1u << 0;
constexpr std::uint16_t kKeyDown = 1u << 7;

constexpr std::size_t kGridColumns = 30; // a row of 8-pixel cells across the screen
// The title in the grid's first row ends in these words, at this column.
constexpr char kTitleEnd[] = "Test Suite";
constexpr std::size_t kTitleEndColumn = 17;

struct SubSuite {
  const char* name; // as the menu lists it
  int index;        // its place in the menu
  unsigned floor;   // passes reached so far
  unsigned total;
};

void PrintTo(const SubSuite& s, std::ostream* os) { *os << s.name; }

// The suite on our machine: boot straight into the cartridge, as
// velmora-run does without a BIOS dump.
class SuiteMachine {
public:
  explicit SuiteMachine(std::vector<std::uint8_t> rom) : m_(std::move(rom), minimal_bios_image()) {
    m_.bus->backup.configure_sram(gba::kSramSize);
    set_bios_backend(kBiosHle);
    boot_direct();
  }
  ~SuiteMachine() { set_bios_backend(kBiosLle); }

  // Runs whole frames with `keys` held (active low, as KEYINPUT).
  void frames(int count, std::uint16_t held = 0) {
    m_.bus->io.set_host_keys(static_cast<std::uint16_t>(0x3FF & ~held));
    for (int i = 0; i < count; ++i) {
      const std::uint64_t vblanks = g_runtime_clock.vblank_starts;
      while (g_runtime_clock.vblank_starts == vblanks) {
        machine_run(1'000'000);
      }
    }
  }
  void press(std::uint16_t key) {
    frames(2, key);
    frames(2);
  }

  // The text grid: located by its title in the first row.
  std::optional<std::size_t> grid() const {
    const auto iwram = m_.bus->iwram_view();
    const std::size_t length = std::strlen(kTitleEnd);
    for (std::size_t at = kTitleEndColumn; at + length <= iwram.size(); ++at) {
      if (std::memcmp(iwram.data() + at, kTitleEnd, length) == 0) {
        return at - kTitleEndColumn;
      }
    }
    return std::nullopt;
  }
  std::string row(std::size_t grid, std::size_t r) const {
    const auto iwram = m_.bus->iwram_view();
    std::string text;
    for (std::size_t c = 0; c < kGridColumns; ++c) {
      const char ch = static_cast<char>(iwram[grid + r * kGridColumns + c]);
      text += (ch >= ' ' && ch < 0x7F) ? ch : ' ';
    }
    return text;
  }

  // The SRAM log: the suite's text lines.
  std::string log() const {
    const std::vector<std::uint8_t> sram = m_.bus->backup.export_sram();
    std::string text;
    for (const std::uint8_t b : sram) {
      if (b == 0 || b == 0xFF) {
        break;
      }
      text += static_cast<char>(b);
    }
    return text;
  }

  // The SRAM log's lines that end in ": FAIL".
  std::vector<std::string> failures() const {
    const std::vector<std::uint8_t> sram = m_.bus->backup.export_sram();
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t b : sram) {
      if (b == '\n' || b == 0 || b == 0xFF) {
        if (line.size() >= 6 && line.compare(line.size() - 6, 6, ": FAIL") == 0) {
          lines.push_back(line);
        }
        line.clear();
      } else {
        line += static_cast<char>(b);
      }
    }
    return lines;
  }

private:
  test::TestMachine m_;
};

class HardwareSuite : public ::testing::TestWithParam<SubSuite> {};

TEST_P(HardwareSuite, KeepsItsPasses) {
  if (!std::filesystem::exists(kSuiteRom)) {
    GTEST_SKIP() << "no test suite at " << kSuiteRom;
  }
  std::ifstream in(kSuiteRom, std::ios::binary);
  SuiteMachine suite({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  const SubSuite& s = GetParam();

  suite.frames(10);
  const std::optional<std::size_t> grid = suite.grid();
  ASSERT_TRUE(grid.has_value()) << "no text grid in IWRAM";
  for (int i = 0; i < s.index; ++i) {
    suite.press(kKeyDown);
  }
  suite.press(kKeyA);
  // The result, "%4u/%-4u" at column 21 of row 1, appears when it is done.
  unsigned passes = 0, total = 0;
  bool done = false;
  for (int frame = 0; frame < 1200 && !done; frame += 5) {
    suite.frames(5);
    const std::string result = suite.row(*grid, 1).substr(21, 9);
    done = result[4] == '/' && std::sscanf(result.c_str(), "%u/%u", &passes, &total) == 2;
  }
  ASSERT_TRUE(done) << "no result; row 1: " << suite.row(*grid, 1);
  std::string failed;
  for (const std::string& line : suite.failures()) {
    failed += "  " + line + "\n";
  }
  // --gtest_output=xml:FILE keeps the figures, every failure line and the
  // whole log (which names each test before its failures).
  RecordProperty("passes", static_cast<int>(passes));
  RecordProperty("failures", failed);
  RecordProperty("log", suite.log());
  EXPECT_EQ(total, s.total);
  EXPECT_GE(passes, s.floor) << s.name << " " << passes << "/" << total << "; failures:\n" << failed;
}

INSTANTIATE_TEST_SUITE_P(SubSuites, HardwareSuite,
                         ::testing::Values(SubSuite{"Memory", 0, 1552, 1552}, SubSuite{"IoRead", 1, 130, 130},
                                           SubSuite{"Timing", 2, 1792, 2020},
                                           SubSuite{"TimerCountUp", 3, 936, 936},
                                           SubSuite{"TimerIrq", 4, 90, 90}, SubSuite{"Shifter", 5, 140, 140},
                                           SubSuite{"Carry", 6, 93, 93}, SubSuite{"MultiplyLong", 7, 52, 72},
                                           SubSuite{"BiosMath", 8, 615, 615}, SubSuite{"Dma", 9, 1256, 1256},
                                           SubSuite{"SioRegisters", 10, 90, 90},
                                           SubSuite{"SioTiming", 11, 0, 4}, SubSuite{"MiscEdge", 12, 7, 10}),
                         [](const ::testing::TestParamInfo<SubSuite>& p) {
                           return std::string(p.param.name);
                         });

} // namespace
} // namespace velmora
