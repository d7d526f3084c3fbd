// Our sound test ROM on the machine: a square-1 tone and a Direct Sound
// tone fed by timer 0 and sound DMA, checked for pitch and level in the
// samples the sound unit produced.

#include <gtest/gtest.h>

#include <vector>

#include "runtime/minimal_bios.hpp"
#include "sound.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

constexpr std::uint32_t kFlags = 0x03000000;
constexpr std::uint64_t kTenthOfASecond = 16'777'216 / 10;

class SoundRom : public ::testing::Test {
protected:
  // Runs a tenth of a second and returns the samples of that time only.
  std::vector<std::int16_t> listen() {
    std::vector<std::int16_t> skip(16384);
    m.bus->apu.drain(skip.data(), skip.size());
    const std::uint64_t end = g_runtime_clock.cycles_elapsed + kTenthOfASecond;
    m.run_until([&] { return g_runtime_clock.cycles_elapsed >= end; }, 10'000'000);
    std::vector<std::int16_t> samples(16384);
    samples.resize(m.bus->apu.drain(samples.data(), samples.size()));
    return samples;
  }

  static int rising_edges(const std::vector<std::int16_t>& s) {
    int edges = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
      edges += (s[i - 1] <= 0 && s[i] > 0) ? 1 : 0;
    }
    return edges;
  }

  test::TestMachine m{{sound.begin(), sound.end()}, minimal_bios_image()};
};

TEST_F(SoundRom, SquareOneThenDirectSoundTones) {
  ASSERT_TRUE(m.run_until([&] { return m.word(kFlags) == 1; }, 5'000'000));
  auto s = listen();
  EXPECT_NEAR(s.size(), 3277u, 3u) << "32768 Hz";
  EXPECT_NEAR(rising_edges(s), 51, 1) << "512 Hz";
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 15 * 600);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), -15 * 600);

  m.bus->write32(kFlags + 4, 1);
  ASSERT_TRUE(m.run_until([&] { return m.word(kFlags) == 2; }, 1'000'000));
  s = listen();
  EXPECT_NEAR(rising_edges(s), 205, 1) << "2048 Hz";
  // FIFO A at 100 % on both sides: 64 x 4 per side, (left + right) / 2 x 48.
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 64 * 4 * 48);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), -64 * 4 * 48);
}

} // namespace
} // namespace velmora
