// The demo ROM on the machine: every GBA key lights its own lamp, the D-pad
// moves the square, and the two background layers are blended.

#include <gtest/gtest.h>

#include <array>

#include "demo_machine.hpp"

namespace velmora {
namespace {

class DemoRomTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(demo.boot()); }

  // Holds `keys` (KEYINPUT bits, set = held) for `frames` guest frames.
  void hold(std::uint16_t keys, int frames) {
    demo.machine.bus().io.set_host_keys(static_cast<std::uint16_t>(0x03FF & ~keys));
    LaunchOptions run = demo.options;
    run.frames = frames;
    run.frames_given = true;
    run_headless(demo.machine, run, demo.env);
  }

  std::array<int, 3> pixel(int x, int y) const {
    const auto frame = demo.machine.ppu().screen_rgb();
    const std::size_t at = (static_cast<std::size_t>(y) * 240 + x) * 3;
    return {frame[at], frame[at + 1], frame[at + 2]};
  }

  test::DemoMachine demo;
};

// The lamp of key k sits at (20 + 22 k, 148), 8 x 8.
int lamp_centre_x(int key) { return 24 + 22 * key; }
constexpr int kLampCentreY = 152;

TEST_F(DemoRomTest, EveryKeyLightsItsOwnLamp) {
  // Lamp colours in BGR555 order A, B, Select, Start, Right, Left, Up, Down, R, L.
  const std::uint16_t colours[10] = {0x03E0, 0x001F, 0x7C1F, 0x7FE0, 0x7C00,
                                     0x03FF, 0x7FFF, 0x5294, 0x021F, 0x4010};
  const auto rgb = [](std::uint16_t c) {
    const auto expand = [](int level) { return (level << 3) | (level >> 2); };
    return std::array<int, 3>{expand(c & 31), expand((c >> 5) & 31), expand((c >> 10) & 31)};
  };
  hold(0, 2);
  for (int key = 0; key < 10; ++key) {
    hold(static_cast<std::uint16_t>(1u << key), 2);
    EXPECT_EQ(pixel(lamp_centre_x(key), kLampCentreY), rgb(colours[key])) << "key " << key;
    const int other = (key + 1) % 10;
    EXPECT_NE(pixel(lamp_centre_x(other), kLampCentreY), rgb(colours[other]))
        << "key " << key << " also lit lamp " << other;
  }
  hold(0, 2);
  EXPECT_NE(pixel(24, 152), (std::array<int, 3>{0, 255, 0})) << "the A lamp goes out";
}

TEST_F(DemoRomTest, DpadMovesTheSquare) {
  hold(0, 2);
  // The square starts at (112, 72): red top half, white bottom half.
  EXPECT_EQ(pixel(119, 75), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(119, 83), (std::array<int, 3>{255, 255, 255}));
  hold(1u << 4, 10); // Right for ten frames: 2 pixels a frame
  EXPECT_NE(pixel(113, 75), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(139, 75), (std::array<int, 3>{255, 0, 0}));
}

} // namespace
} // namespace velmora
