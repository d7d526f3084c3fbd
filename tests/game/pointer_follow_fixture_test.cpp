// The pointer control and the edge camera together on the running fixture
// game (situation 15), each pass as the frame loop runs them: a command
// given with the pointer names its unit, the edge camera stands aside for
// the game's camera while it moves, and takes over again once it rests.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixture_game.hpp"
#include "game/game_layer.hpp"
#include "game/pointer_frame.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

constexpr std::uint16_t kR = 0x100;
constexpr std::uint32_t kCursor = 0x02000000, kUnit1 = 0x02000140;
constexpr std::uint32_t kCameraX = 0x03001BB0, kCameraY = 0x03001BB4;

class FollowFixture : public ::testing::Test {
protected:
  FollowFixture() {
    layer_.pointer().set_enabled(true);
    run_guest(20, 0);
    for (int i = 0; i < 15; ++i) { // to situation 15
      run_guest(1, kR);
      run_guest(1, 0);
    }
    run_guest(2, 0);
  }

  void run_guest(int frames, std::uint16_t held) {
    m_.bus->io.set_host_keys(static_cast<std::uint16_t>(~held & 0x3FF));
    const std::uint64_t target = g_runtime_clock.vblank_starts + static_cast<std::uint64_t>(frames);
    while (g_runtime_clock.vblank_starts < target) {
      machine_run(20000);
    }
  }
  // One pass of the host services with `events`, then the guest frame
  // with the keys it chose.
  // `held`: keys the player presses (active high).
  std::uint16_t pass(const PointerEvents& events = {}, std::uint64_t frame = 0, std::uint16_t held = 0) {
    PointerFrame p;
    p.frame = frame != 0 ? frame : m_.ppu.frame_counter();
    p.keys = static_cast<std::uint16_t>(~held & 0x3FF);
    p.edge_camera_on = true;
    p.events = &events;
    const std::uint16_t keys = step_pointer_frame(layer_.pointer(), camera(), p);
    m_.bus->io.set_host_keys(keys);
    const std::uint64_t target = g_runtime_clock.vblank_starts + 1;
    while (g_runtime_clock.vblank_starts < target) {
      machine_run(20000);
    }
    return keys;
  }
  void passes(int n) {
    for (int i = 0; i < n; ++i) {
      pass();
    }
  }
  // Passes until `done` holds (at most `limit`); how many it took, or -1.
  template <typename Done> int passes_until(int limit, Done done) {
    for (int i = 0; i < limit; ++i) {
      if (done()) {
        return i;
      }
      pass();
    }
    return done() ? limit : -1;
  }
  void click(int x, int y) {
    PointerEvents e;
    e.clicked = true;
    e.click_x = x;
    e.click_y = y;
    e.button = 1;
    pass(e);
  }
  void move(int x, int y) {
    PointerEvents e;
    e.moved = true;
    e.x = x;
    e.y = y;
    pass(e);
  }
  // Picks unit 1 and runs until the edge camera follows it.
  void follow_unit1(int& x, int& y) {
    pick_unit1(x, y);
    passes_until(40, [&] { return camera().following(); });
    ASSERT_TRUE(camera().following());
  }
  // Picture pixel of world point (wx, wy) under the game's camera.
  int picture_x(int wx) { return wx - camera_x(); }
  int picture_y(int wy) { return wy - camera_y(); }
  // Clicks unit 1 (6 pixels above its feet) and waits for the game to
  // select it; the pixel clicked.
  void pick_unit1(int& x, int& y) {
    x = picture_x(static_cast<int>(word(kUnit1 + 24) >> 16));
    y = picture_y(static_cast<int>(word(kUnit1 + 28) >> 16) - 6);
    click(x, y);
  }
  std::int32_t camera_x() { return static_cast<std::int32_t>(word(kCameraX)); }
  std::int32_t camera_y() { return static_cast<std::int32_t>(word(kCameraY)); }
  std::uint32_t word(std::uint32_t address) { return m_.word(address); }
  std::uint32_t byte(std::uint32_t address) { return m_.bus->read8(address); }
  EdgeCamera& camera() { return layer_.edge_camera(); }

  test::TestMachine m_{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                       minimal_bios_image()};
  GameLayer layer_{GuestMemory{m_.bus->iwram(), m_.bus->ewram(), fixture_game.data(),
                               static_cast<std::uint32_t>(fixture_game.size())},
                   m_.ppu};
};

// With and without the expanded view (whose narrower camera range takes
// the edge camera to x 40 at once).
class FollowViews : public FollowFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(FollowViews, TheCameraFollowsTheCommandedUnitUntilItRests) {
  const bool expanded = GetParam();
  layer_.pointer().set_view(expanded, 40, 10);
  camera().set_view(expanded, 40, 10);
  ASSERT_EQ(byte(kCursor + 77), 17u);
  ASSERT_EQ(camera_x(), 0) << "the cursor at cell (3, 3): the game's camera at its limits";
  ASSERT_EQ(camera_y(), 32);
  int x = 0, y = 0;
  pick_unit1(x, y); // unit 1 at world (160, 120), cell (5, 3)
  ASSERT_TRUE(camera().engaged());
  // The cursor walks there under the edge camera, which holds the camera.
  std::vector<std::int32_t> seen; // the game's camera before each pass
  for (int i = 0; i < 40 && !camera().following(); ++i) {
    seen.assign(1, camera_x());
    pass();
  }
  ASSERT_TRUE(camera().following()) << "the pointer named the unit once the cursor reached it";
  EXPECT_EQ(seen[0], expanded ? 40 : 0) << "held by the edge camera while the cursor walked";
  EXPECT_EQ(word(kCursor + 24) >> 21, 5u);
  EXPECT_FALSE(camera().panning_possible()) << "the window glides with the game's camera";
  // The game's camera takes over: it centres on the cursor, now on unit 1.
  const std::uint64_t from = m_.ppu.frame_counter();
  const int followed = passes_until(150, [&] {
    seen.push_back(camera_x());
    return !camera().following();
  });
  ASSERT_GE(followed, 0);
  EXPECT_EQ(camera_x(), 176 - 120) << "the game's camera moved to the unit";
  EXPECT_EQ(byte(kCursor + 77), 18u) << "the game took the pointer's A";
  EXPECT_EQ(word(kCursor + 96), kUnit1);
  // The follow lasts until the camera has not moved for 6 frames (and
  // until the game has answered the A).
  int last_move = 0;
  for (std::size_t i = 1; i < seen.size(); ++i) {
    if (seen[i] != seen[i - 1]) {
      last_move = static_cast<int>(i);
    }
  }
  EXPECT_GT(last_move, 0) << "the camera moved during the follow";
  EXPECT_EQ(followed - last_move, 6) << "the follow ends once the camera rested 6 frames";
  EXPECT_LT(m_.ppu.frame_counter() - from, 30u) << "well before the follow's limit";
  EXPECT_FALSE(camera().engaged()) << "handed back until the pointer moves again";

  // The order: a cell two below, under the camera the game left.
  click(picture_x(5 * 32 + 16), picture_y(5 * 32 + 10));
  EXPECT_TRUE(camera().engaged()) << "the click engages the edge camera again";
  const std::int32_t held_x = camera_x(), held_y = camera_y();
  const int sent = passes_until(80, [&] { return word(kUnit1 + 28) >> 16 == 5u * 32 + 23; });
  ASSERT_GE(sent, 0) << "the unit walked to cell (5, 5)";
  EXPECT_EQ(camera_x(), held_x) << "the edge camera keeps the camera while the game leaves it";
  EXPECT_EQ(camera_y(), held_y);
  EXPECT_EQ(byte(kCursor + 77), 17u);
}

INSTANTIATE_TEST_SUITE_P(Views, FollowViews, ::testing::Bool());

TEST_F(FollowFixture, AFollowEndsAfter120FramesWhileTheCameraKeepsMoving) {
  int x = 0, y = 0;
  follow_unit1(x, y);
  const std::uint64_t from = m_.ppu.frame_counter() - 1; // the frame it began in
  // The game's camera keeps gliding: its cursor (which it centres on)
  // sways by a pixel every frame.
  const std::uint32_t cursor_x = word(kCursor + 24);
  std::uint64_t ended = 0;
  for (int i = 0; i < 150 && ended == 0; ++i) {
    const std::uint32_t sway = cursor_x + (i % 2 == 0 ? 0x10000u : 0u);
    m_.bus->write32(kCursor + 24, sway);
    pass();
    if (!camera().following()) {
      ended = m_.ppu.frame_counter() - 1;
    }
  }
  EXPECT_EQ(ended - from, 120u);
  EXPECT_EQ(word(kCursor + 96), kUnit1) << "the game kept the unit selected meanwhile";
  EXPECT_TRUE(layer_.pointer().picked().set) << "the picked unit's timer restarted while it was followed";
}

TEST_F(FollowFixture, APointerWithin12PixelsOfTheCommandKeepsTheFollow) {
  const struct {
    int dx, dy;
    bool keeps;
  } cases[] = {{12, 0, true},  {0, -12, true}, {-12, 12, true},
               {13, 0, false}, {0, 13, false}, {-20, -20, false}};
  for (const auto& c : cases) {
    int x = 0, y = 0;
    follow_unit1(x, y);
    move(x + c.dx, y + c.dy);
    EXPECT_EQ(camera().following(), c.keeps) << c.dx << "," << c.dy;
    if (!c.keeps) {
      EXPECT_TRUE(camera().engaged()) << "the pointer takes the camera over at once";
    }
    passes(20); // the follow over, the unit selected
    ASSERT_EQ(byte(kCursor + 77), 18u);
    pass({}, 0, 0x002); // B backs out; the cursor stays on the unit's cell
    passes(2);
    ASSERT_EQ(byte(kCursor + 77), 17u);
  }
}

// Any other click while following takes the camera back at once and runs
// as a click of its own.
TEST_F(FollowFixture, AClickElsewhereEndsTheFollow) {
  int x = 0, y = 0;
  follow_unit1(x, y);
  pass(); // unit 1 selected
  ASSERT_TRUE(camera().following());
  click(x, y + 64); // a cell two below
  EXPECT_FALSE(camera().following());
  EXPECT_TRUE(camera().engaged());
  EXPECT_EQ(layer_.pointer().command().kind, kPointerWalk);
  EXPECT_FALSE(layer_.pointer().pending_confirmation());
}

// A second click on the picked unit while the camera follows it waits for
// the follow to end, then confirms the unit on its own cell, and the
// camera follows it again for that.
TEST_F(FollowFixture, ASecondClickWhileFollowingWaits) {
  int x = 0, y = 0;
  follow_unit1(x, y);
  pass(); // the game takes the A: unit 1 selected
  ASSERT_EQ(byte(kCursor + 77), 18u);
  ASSERT_TRUE(camera().following());
  click(x, y);
  EXPECT_TRUE(layer_.pointer().pending_confirmation());
  EXPECT_TRUE(camera().following()) << "a second click leaves the follow alone";
  int waited = 0;
  for (; waited < 30; ++waited) {
    const std::uint16_t keys = pass();
    if (!camera().following()) {
      break;
    }
    EXPECT_EQ(keys, 0x3FF) << "nothing pressed while it follows";
    EXPECT_EQ(layer_.pointer().command().kind, kPointerNone);
    EXPECT_TRUE(layer_.pointer().pending_confirmation());
  }
  ASSERT_FALSE(camera().following());
  EXPECT_GT(waited, 0);
  // Then the confirmation on the unit's own cell: kind 11, followed again.
  ASSERT_GE(passes_until(10, [&] { return layer_.pointer().command().kind == kPointerOwnCell; }), 0);
  EXPECT_FALSE(layer_.pointer().pending_confirmation());
  pass();
  EXPECT_TRUE(camera().following()) << "the unit confirmed in place is followed";
  ASSERT_GE(passes_until(40, [&] { return byte(kCursor + 77) == 17u; }), 0) << "then A keeps it in place";
  EXPECT_EQ(word(kUnit1 + 24) >> 21, 5u);
  EXPECT_EQ(word(kUnit1 + 28) >> 21, 3u);
}

// A state loaded (the frame number going back) ends the follow and the
// pointer's command alike, even to a frame after the command's.
TEST_F(FollowFixture, AFrameGoingBackResetsBoth) {
  int x = 0, y = 0;
  follow_unit1(x, y);
  click(x, y); // a pending confirmation
  passes(2);
  ASSERT_TRUE(camera().following());
  ASSERT_TRUE(layer_.pointer().pending_confirmation());
  const std::uint64_t now = m_.ppu.frame_counter();
  pass({}, now - 2);
  EXPECT_FALSE(camera().following());
  EXPECT_FALSE(camera().engaged());
  EXPECT_FALSE(layer_.pointer().pending_confirmation());
  EXPECT_FALSE(layer_.pointer().picked().set);
  EXPECT_EQ(layer_.pointer().command().kind, kPointerNone);
}

} // namespace
} // namespace velmora
