// The cycle probe prints each charge of cycles inside its window, with
// its cause, and nothing outside it.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <span>
#include <sstream>

#include "captured_output.hpp"
#include "interrupts.hpp"
#include "runtime/cycle_probe.hpp"
#include "runtime/interpret.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"
#include "trace_targets.hpp"

namespace velmora {
namespace {

std::string probe_output(std::uint64_t lo, std::uint64_t hi, int steps,
                         std::span<const std::uint8_t> rom = trace_targets) {
  set_cycle_probe_config({true, lo, hi});
  test::TestMachine m({rom.begin(), rom.end()}, minimal_bios_image());
  EXPECT_FALSE(runtime_runs_freely()) << "the probe must see every charge";
  const auto captured = test::capture_output([&] {
    for (int i = 0; i < steps; ++i) {
      machine_step();
    }
    return 0;
  });
  set_cycle_probe_config({});
  return captured.err;
}

TEST(CycleProbe, PrintsTheChargesInsideItsWindow) {
  const std::string err = probe_output(100, 200, 400);
  const std::regex line(
      R"(\[cycprobe\] (\w+) +\[(finterp|gen)\] \+(\d+)  clk=(\d+)->(\d+)  pc=[0-9a-f]{8} cpsr=[0-9a-f]{8})");
  std::istringstream in(err);
  int lines = 0;
  for (std::string text; std::getline(in, text); ++lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, line)) << text;
    EXPECT_EQ(m[1], "tick");
    EXPECT_EQ(m[2], "finterp") << "charged by an interpreted instruction";
    const std::uint64_t before = std::stoull(m[4]), after = std::stoull(m[5]);
    EXPECT_EQ(after - before, std::stoull(m[3]));
    EXPECT_TRUE(after >= 100 && before <= 200) << text;
  }
  EXPECT_GT(lines, 10);
}

TEST(CycleProbe, SilentOutsideItsWindow) { EXPECT_EQ(probe_output(1'000'000, 2'000'000, 400), ""); }

// Halts, interrupts and DMA: each cause of a charge under its own label.
TEST(CycleProbe, NamesEachCauseOfACharge) {
  const std::string err = probe_output(0, UINT64_MAX, 60'000, interrupts);
  const std::regex line(R"(\[cycprobe\] (\w+) +\[(\w+)\] )");
  std::set<std::string> seen;
  for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator(); ++it) {
    seen.insert((*it)[1].str() + " " + (*it)[2].str());
  }
  // A halted CPU's time passes outside any instruction, the wake-up too.
  for (const char* expected : {"tick finterp", "tick gen", "irq_wake gen", "dma_steal gen"}) {
    EXPECT_TRUE(seen.count(expected)) << expected;
  }
}

} // namespace
} // namespace velmora
