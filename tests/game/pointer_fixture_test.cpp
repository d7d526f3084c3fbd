// The pointer control on the running fixture game (situation 15): the
// game's own cursor code takes the keys the control presses, and its two
// loads of the cursor's position go through the control's read hook.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixture_game.hpp"
#include "game/game_layer.hpp"
#include "runtime/code_sites.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

constexpr std::uint16_t kR = 0x100;
constexpr std::uint16_t kDirections = 0xF0;
constexpr std::uint32_t kCursor = 0x02000000, kUnit1 = 0x02000140;

class PointerFixture : public ::testing::Test {
protected:
  PointerFixture() {
    layer_.pointer().set_enabled(true);
    run_frames(20);
    for (int i = 0; i < 15; ++i) { // to situation 15
      run_frames(1, kR);
      run_frames(1);
    }
    run_frames(2);
  }

  void run_frames(int frames, std::uint16_t keys = 0) {
    m_.bus->io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
    const std::uint64_t target = g_runtime_clock.vblank_starts + static_cast<std::uint64_t>(frames);
    while (g_runtime_clock.vblank_starts < target) {
      machine_run(100000);
    }
  }
  // Frames with the pointer control's keys; returns how often the game
  // saw a direction newly pressed.
  int run_pointer(int frames) {
    int presses = 0;
    std::uint16_t before = 0;
    for (int i = 0; i < frames; ++i) {
      const std::uint16_t keys = layer_.pointer().pointer_keys(frame(), 0x3FF, false, false);
      const auto held = static_cast<std::uint16_t>(~keys & 0x3FF);
      presses += (held & ~before & kDirections) != 0;
      before = held;
      run_frames(1, held);
    }
    return presses;
  }
  // The game's camera follows its cursor: world (wx, wy) is picture pixel
  // (wx - camera x, wy - camera y).
  void click_world(int wx, int wy) {
    click(wx - static_cast<int>(word(0x03001BB0)), wy - static_cast<int>(word(0x03001BB4)));
  }
  // A click on the picture pixel over `unit` (6 pixels above its feet).
  void click_unit(std::uint32_t unit) {
    click_world(static_cast<int>(word(unit + 24) >> 16), static_cast<int>(word(unit + 28) >> 16) - 6);
  }
  // A click inside cell (cx, cy).
  void click_cell(int cx, int cy) { click_world(cx * 32 + 16, cy * 32 + 10); }
  std::uint64_t frame() const { return g_runtime_clock.vblank_starts; }
  void click(int x, int y) {
    PointerEvents e;
    e.clicked = true;
    e.click_x = x;
    e.click_y = y;
    e.button = 1;
    layer_.pointer().handle_pointer(frame(), e);
  }
  std::uint32_t word(std::uint32_t address) { return m_.word(address); }
  std::uint32_t byte(std::uint32_t address) { return m_.bus->read8(address); }

  test::TestMachine m_{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                       minimal_bios_image()};
  GameLayer layer_{GuestMemory{m_.bus->iwram(), m_.bus->ewram(), fixture_game.data(),
                               static_cast<std::uint32_t>(fixture_game.size())},
                   m_.ppu};
};

TEST_F(PointerFixture, AClickOnAUnitThenOnACellMovesItThere) {
  ASSERT_EQ(byte(kCursor + 77), 17u);
  ASSERT_EQ(word(kCursor + 24) >> 16, 112u); // cell (3, 3)
  const struct {
    bool expanded;
    int presses; // directions pressed to reach cell (5, 5) from (5, 3)
  } cases[] = {{false, 2}, {true, 1}};
  for (const auto& c : cases) {
    layer_.pointer().set_view(c.expanded, 40, 10);
    click_unit(kUnit1); // at (160, 120) first: cell (5, 3)
    run_pointer(30);
    ASSERT_EQ(byte(kCursor + 77), 18u) << "unit 1 selected";
    ASSERT_EQ(word(kCursor + 96), kUnit1);
    EXPECT_EQ(word(kCursor + 24) >> 21, 5u);
    EXPECT_EQ(word(kCursor + 28) >> 21, 3u);

    click_cell(5, 5); // cell (5, 5), two below
    const int presses = run_pointer(40);
    EXPECT_EQ(presses, c.presses) << "expanded " << c.expanded;
    EXPECT_EQ(byte(kCursor + 77), 17u) << "the command was given";
    EXPECT_EQ(word(kUnit1 + 24) >> 16, 5u * 32 + 16);
    EXPECT_EQ(word(kUnit1 + 28) >> 16, 5u * 32 + 23);
    EXPECT_EQ(byte(0x03004230) & 1, 0u) << "the unit came to rest";
    EXPECT_EQ(layer_.pointer().command().kind, kPointerNone);

    click_unit(kUnit1); // and back to cell (5, 3) for the next case
    run_pointer(30);
    click_cell(5, 3);
    run_pointer(60);
    ASSERT_EQ(word(kUnit1 + 28) >> 21, 3u);
    ASSERT_EQ(byte(kCursor + 77), 17u);
  }
}

// Without the mouse the two load sites read memory: the same press moves
// the cursor one cell from where it is.
TEST_F(PointerFixture, WithTheMouseOffTheCursorLoadsReadMemory) {
  layer_.pointer().set_view(true, 40, 10);
  click_unit(kUnit1);
  run_pointer(30);
  ASSERT_EQ(byte(kCursor + 77), 18u);
  click_cell(5, 5);
  ASSERT_TRUE(layer_.pointer().direct_move_holds());
  EXPECT_EQ(runtime_code_site_flags(0x08011DDA), kSiteLoad);
  EXPECT_EQ(runtime_code_site_flags(0x08011DE0), kSiteLoad);
  layer_.pointer().set_enabled(false);
  EXPECT_EQ(runtime_code_site_flags(0x08011DDA), 0) << "not watched: the load takes its direct path";
  EXPECT_EQ(runtime_code_site_flags(0x08011DE0), 0);
  run_frames(1, 0x010); // Right, pressed by hand
  run_frames(10);
  EXPECT_EQ(word(kCursor + 24) >> 16, 6u * 32 + 16);
  EXPECT_EQ(word(kCursor + 28) >> 16, 3u * 32 + 23);
}

} // namespace
} // namespace velmora
