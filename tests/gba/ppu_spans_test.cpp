#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gba/ppu_spans.hpp"

namespace gba::render {
namespace {

std::uint8_t widened(std::uint32_t channel) {
  return static_cast<std::uint8_t>((channel << 3) | (channel >> 2));
}

// Every line width from none to past a few vector steps, with keys whose
// tag bits and colour bit 15 are set: each pixel is the colour widened to
// eight bits per channel, and not a byte past the last pixel is written.
TEST(KeysToRgb24, EveryWidthWritesExactlyItsPixels) {
  std::mt19937 rng(7);
  for (int count = 0; count <= 40; ++count) {
    std::vector<std::uint32_t> keys(static_cast<std::size_t>(count));
    for (std::uint32_t& key : keys) {
      key = static_cast<std::uint32_t>(rng());
    }
    constexpr std::uint8_t kGuard = 0xA5;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(3 * count + 32), kGuard);
    keys_to_rgb24(keys.data(), out.data(), count);
    for (int i = 0; i < count; ++i) {
      const std::uint32_t c = keys[static_cast<std::size_t>(i)];
      const auto at = static_cast<std::size_t>(3 * i);
      ASSERT_EQ(out[at], widened(c & 0x1F)) << "count " << count << " pixel " << i;
      ASSERT_EQ(out[at + 1], widened((c >> 5) & 0x1F)) << "count " << count << " pixel " << i;
      ASSERT_EQ(out[at + 2], widened((c >> 10) & 0x1F)) << "count " << count << " pixel " << i;
    }
    for (std::size_t at = static_cast<std::size_t>(3 * count); at < out.size(); ++at) {
      ASSERT_EQ(out[at], kGuard) << "count " << count << " wrote byte " << at;
    }
  }
}

} // namespace
} // namespace gba::render
