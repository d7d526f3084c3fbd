#include <gtest/gtest.h>

#include <vector>

#include "launch/window_run.hpp"

namespace velmora {
namespace {

std::vector<std::uint64_t> shown(bool fast_forward, int factor) {
  std::vector<std::uint64_t> frames;
  for (std::uint64_t f = 1; f <= 12; ++f) {
    if (presents_frame(f, fast_forward, factor)) {
      frames.push_back(f);
    }
  }
  return frames;
}

TEST(WindowRun, FastForwardShowsEveryFactorthFrame) {
  EXPECT_EQ(shown(true, 4), (std::vector<std::uint64_t>{4, 8, 12}));
  EXPECT_EQ(shown(true, 1), (std::vector<std::uint64_t>{2, 4, 6, 8, 10, 12})); // clamped up to 2
  EXPECT_EQ(shown(true, 50), (std::vector<std::uint64_t>{10}));                // clamped down to 10
  EXPECT_EQ(shown(false, 4).size(), 12u);
}

} // namespace
} // namespace velmora
