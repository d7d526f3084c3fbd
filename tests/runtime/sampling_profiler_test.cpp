// The sampling profiler's thread starts, samples the published PC and
// stops cleanly; its report ranks what it saw.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "armv4t/cpu_state.hpp"
#include "runtime/sampling_profiler.hpp"

namespace velmora {
namespace {

// The file must stand at its end on entry, because its position is taken as the length. The caller
// still owns the file and closes it.
std::string read_all(std::FILE* f) {
  std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  text.resize(std::fread(text.data(), 1, text.size(), f));
  return text;
}

TEST(SamplingProfiler, SamplesThePublishedPcUntilStopped) {
  std::FILE* out = std::tmpfile();
  // Set before the thread starts and left alone afterwards, so one address must collect 100% of
  // the samples.
  armv4t::g_cpu.R[15] = 0x08000123;
  armv4t::g_cpu.cpsr = 0x1F;
  SamplingProfiler profiler({std::chrono::milliseconds(1), 0, out});
  profiler.start();
  // Polls for the third sample with a bound of 10,000 sleeps, so a thread that takes no samples
  // fails the assertion below instead of hanging the test.
  for (int i = 0; i < 10'000 && profiler.samples() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  profiler.stop();
  profiler.stop(); // a second stop does nothing
  // Read after stop, when the count no longer moves, because the report text must contain exactly
  // this number.
  const std::uint64_t samples = profiler.samples();
  ASSERT_GE(samples, 3u);
  EXPECT_FALSE(g_sample_publishing) << "publishing ends with the thread";
  profiler.report("exit");
  const std::string text = read_all(out);
  const std::string n = std::to_string(samples);
  EXPECT_EQ(text.rfind("[sample] exit samples=" + n + " current_pc=0x08000123 cpsr=0x0000001F cycles=", 0),
            0u)
      << text;
  EXPECT_NE(text.find("\n  0x08000123  100.00%  (" + n + ")\n"), std::string::npos) << text;
  std::fclose(out);
}

TEST(SamplingProfiler, ReportsRankAndSayNothingWithoutSamples) {
  std::FILE* out = std::tmpfile();
  SamplingProfiler profiler({std::chrono::milliseconds(250), 0, out});
  profiler.report("exit");
  EXPECT_EQ(read_all(out), "");
  // No thread runs here: each sample is taken by hand from the published point. Three at one
  // address and one at the other make four, hence 75% and 25%.
  for (const auto& [pc, times] : {std::pair{0x08000010u, 3}, {0x08000020u, 1}}) {
    g_sample_point.pc = pc;
    for (int i = 0; i < times; ++i) {
      profiler.sample();
    }
  }
  profiler.report("live");
  const std::string text = read_all(out);
  EXPECT_NE(text.find("[sample] live samples=4 "), std::string::npos) << text;
  const auto first = text.find("  0x08000010  75.00%  (3)\n");
  const auto second = text.find("  0x08000020  25.00%  (1)\n");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_NE(second, std::string::npos) << text;
  EXPECT_LT(first, second) << "the most frequent first";
  std::fclose(out);
}

} // namespace
} // namespace velmora
