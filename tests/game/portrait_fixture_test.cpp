// The fixture game's portraits on its real picture: situation 14 draws five
// on BG0, and the observer finds the four that are whole at the tints they
// were drawn with, in the guest picture and in the expanded view's canvas,
// and loses them when the situation changes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixture_game.hpp"
#include "game/game_layer.hpp"
#include "game/portrait_observer.hpp"
#include "game/portrait_signature.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

constexpr std::uint16_t kR = 0x100;

class PortraitFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::vector<PortraitSignature> all;
    std::string error;
    ASSERT_TRUE(decode_all_portraits({fixture_game.data(), fixture_game.size()}, all, error)) << error;
    index_ = std::make_unique<PortraitIndex>(build_portrait_index(std::move(all)));
  }
  static void TearDownTestSuite() { index_.reset(); }

  void run_frames(int frames, std::uint16_t keys = 0) {
    m_.bus->io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
    const std::uint64_t target = g_runtime_clock.vblank_starts + static_cast<std::uint64_t>(frames);
    while (g_runtime_clock.vblank_starts < target) {
      machine_run(100000);
    }
  }
  void press(std::uint16_t key) {
    run_frames(1, key);
    run_frames(3);
  }
  // From situation 0 on to 14, where the portraits are drawn.
  void to_portrait_situation() {
    for (int situation = 0; situation < 14; ++situation)
      press(kR);
  }
  std::vector<PortraitDetection> in_guest_picture() {
    return observer_.observe(m_.ppu.presented_frame().data(), 240, 160, true);
  }

  static inline std::unique_ptr<PortraitIndex> index_;
  test::TestMachine m_{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                       minimal_bios_image()};
  GameLayer layer_{GuestMemory{m_.bus->iwram(), m_.bus->ewram(), fixture_game.data(),
                               static_cast<std::uint32_t>(fixture_game.size())},
                   m_.ppu};
  PortraitObserver observer_{*index_};
};

const std::vector<PortraitDetection> kShown = {
    {4, 8, 32, 40, 255, 255, 255},
    {3, 56, 32, 40, 128, 128, 128},
    {40, 104, 32, 32, 255, 255, 255},
    {41, 144, 32, 32, 128, 128, 128},
};

TEST_F(PortraitFixture, SituationFourteenShowsFourWholePortraits) {
  run_frames(10);
  EXPECT_TRUE(in_guest_picture().empty());
  to_portrait_situation();
  EXPECT_EQ(in_guest_picture(), kShown); // key 10 is cut by the right edge
  press(kR);                             // on to 15: the portraits go
  EXPECT_TRUE(in_guest_picture().empty());
}

TEST_F(PortraitFixture, TheExpandedViewShowsThemAtTheGuestPicturesPlace) {
  layer_.set_expanded_view(true);
  run_frames(10);
  to_portrait_situation();
  run_frames(2);
  const TessalyView& view = layer_.view();
  ASSERT_TRUE(view.enabled());
  const CanvasPlacement at = view.placement();
  std::vector<PortraitDetection> expected = kShown;
  for (PortraitDetection& d : expected) {
    d.x += at.left;
    d.y += at.top;
  }
  EXPECT_EQ(observer_.observe(view.canvas().data(), kCanvasWidth, kCanvasHeight, true), expected);
}

} // namespace
} // namespace velmora
