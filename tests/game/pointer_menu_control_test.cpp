// The pointer control in the running fixture game's menus (situations 16
// and 17): hovers and clicks become the keys the game's own menu code
// takes, and the game's memory shows the selection and the confirmation.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "fixture_game.hpp"
#include "game/game_layer.hpp"
#include "game/guest_addresses.hpp"
#include "game/pointer_menus.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

constexpr std::uint16_t kA = 1, kB = 2, kRight = 16, kLeft = 32, kUp = 64, kDown = 128, kR = 0x100;
// The fixture menus' record: the confirmed item + 1, confirmations,
// returns to the battlefield, frames the battle menu has been opening,
// the two-button confirmation's last answer.
constexpr std::uint32_t kConfirmed = 0x03000060, kConfirms = 0x03000064, kBackOuts = 0x03000068;
constexpr std::uint32_t kOpening = 0x0300006C, kAnswer = 0x0300007C;

class PointerMenus : public ::testing::Test {
protected:
  // A machine and its game layer, made afresh for each case of a table.
  struct Game {
    Game() { layer.pointer().set_enabled(true); }
    test::TestMachine m{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                        minimal_bios_image()};
    GameLayer layer{GuestMemory{m.bus->iwram(), m.bus->ewram(), fixture_game.data(),
                                static_cast<std::uint32_t>(fixture_game.size())},
                    m.ppu};
  };
  void restart() {
    game_.reset();
    game_ = std::make_unique<Game>();
    held_ = 0;
  }

  void run_frames(int frames, std::uint16_t keys = 0) {
    bus().io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
    const std::uint64_t target = g_runtime_clock.vblank_starts + static_cast<std::uint64_t>(frames);
    while (g_runtime_clock.vblank_starts < target) {
      machine_run(100000);
    }
  }
  void to_situation(int situation) {
    run_frames(20);
    for (int i = 0; i < situation; ++i) {
      run_frames(2, kR);
      run_frames(2);
    }
    ASSERT_EQ(guest(0x0300000C), static_cast<std::uint32_t>(situation));
  }
  void open_battle_menu() {
    to_situation(16);
    for (int i = 0; i < 60 && !battle_menu_list_ready(live()); ++i) {
      run_frames(1);
    }
    ASSERT_TRUE(battle_menu_list_ready(live()));
  }
  // Frames with the pointer control's keys (`player` are the real keys,
  // active high); the keys the game saw newly pressed, one entry per
  // frame that had any.
  std::vector<std::uint16_t> run_pointer(int frames, std::uint16_t player = 0) {
    std::vector<std::uint16_t> pressed;
    for (int i = 0; i < frames; ++i) {
      const auto real = static_cast<std::uint16_t>(~player & 0x3FF);
      const std::uint16_t keys = pointer().pointer_keys(frame(), real, false, false);
      const auto held = static_cast<std::uint16_t>(~keys & 0x3FF);
      if ((held & ~held_) != 0) {
        pressed.push_back(static_cast<std::uint16_t>(held & ~held_));
      }
      held_ = held;
      run_frames(1, held);
    }
    return pressed;
  }
  void hover(int x, int y) {
    PointerEvents e;
    e.moved = true;
    e.x = x;
    e.y = y;
    pointer().handle_pointer(frame(), e);
  }
  void click(int x, int y, int button = 1) {
    PointerEvents e;
    e.clicked = true;
    e.click_x = x;
    e.click_y = y;
    e.button = button;
    pointer().handle_pointer(frame(), e);
  }
  std::uint64_t frame() const { return g_runtime_clock.vblank_starts; }
  GuestMemory live() const {
    return GuestMemory{bus().iwram(), bus().ewram(), fixture_game.data(),
                       static_cast<std::uint32_t>(fixture_game.size())};
  }
  std::uint32_t guest(std::uint32_t address) const { return read_guest(live(), address, 4); }
  int kind() const { return pointer().command().kind; }

  gba::GbaBus& bus() const { return *game_->m.bus; }
  PointerControl& pointer() const { return game_->layer.pointer(); }

  std::unique_ptr<Game> game_ = std::make_unique<Game>();
  std::uint16_t held_ = 0;
};

using Keys = std::vector<std::uint16_t>;

// The battle menu: cell (2, 4), 10 cells wide, four items 10 pixels apart
// from y 40; item i's row is y 40 + 10i .. 49 + 10i, x 20..91.

// A hover while the menu opens waits for the list to be ready, as long as
// that takes at most 120 frames from the hover; the game's opening is held
// at substate 2 for `held` frames after the hover, and the list is ready
// the frame after (`held` + 1 frames after the hover).
TEST_F(PointerMenus, AHoverOverTheOpeningBattleMenuSelectsItsItemOnceReady) {
  const struct {
    int held;
    bool selects;
  } cases[] = {{0, true}, {118, true}, {120, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    restart();
    to_situation(16);
    ASSERT_TRUE(battle_menu_list_present(live()));
    ASSERT_LE(guest(guest::kSubstate), 2u);
    hover(50, 75); // the fourth item
    EXPECT_TRUE(pointer().deferred_hover().set);
    EXPECT_EQ(kind(), kPointerNone) << "nothing pressed into an opening menu";
    std::vector<std::uint16_t> pressed;
    for (int i = 0; i < c.held; ++i) {
      bus().write32(kOpening, 16); // the game's opening stays at substate 2
      const Keys keys = run_pointer(1);
      pressed.insert(pressed.end(), keys.begin(), keys.end());
      ASSERT_LE(guest(guest::kSubstate), 2u);
    }
    if (c.held > 0) {
      bus().write32(kOpening, 23); // ready next frame
    }
    const Keys keys = run_pointer(60);
    pressed.insert(pressed.end(), keys.begin(), keys.end());
    ASSERT_TRUE(battle_menu_list_ready(live()));
    EXPECT_EQ(pressed, c.selects ? (Keys{kDown, kDown, kDown}) : Keys{});
    EXPECT_EQ(guest(guest::kSelection), c.selects ? 3u : 0u);
    EXPECT_EQ(guest(kConfirms), 0u) << "a hover does not confirm";
    EXPECT_FALSE(pointer().deferred_hover().set);
    EXPECT_EQ(kind(), kPointerNone);
  }
}

TEST_F(PointerMenus, AHoverSelectsABattleMenuItemAndAClickConfirmsIt) {
  open_battle_menu();
  hover(50, 75);
  EXPECT_EQ(kind(), kPointerBattle);
  Keys pressed;
  for (int i = 0; i < 8; ++i) { // the pointer moves on within the item
    hover(50 + i, 75);
    const Keys keys = run_pointer(2);
    pressed.insert(pressed.end(), keys.begin(), keys.end());
  }
  EXPECT_EQ(pressed, (Keys{kDown, kDown, kDown}));
  EXPECT_EQ(guest(guest::kSelection), 3u);
  EXPECT_EQ(kind(), kPointerNone);
  EXPECT_EQ(guest(kConfirms), 0u);
  hover(51, 76); // the same item again: nothing to do
  EXPECT_EQ(run_pointer(20), Keys{});

  click(30, 50); // the second item
  EXPECT_EQ(run_pointer(30), (Keys{kUp, kUp, kA}));
  EXPECT_EQ(guest(guest::kSelection), 1u);
  EXPECT_EQ(guest(kConfirmed), 2u) << "item 1, plus one";
  EXPECT_EQ(guest(kConfirms), 1u);
  EXPECT_EQ(kind(), kPointerNone);
  EXPECT_EQ(guest(guest::kScene), 2u);

  click(30, 52); // a click on the selected item confirms it at once
  EXPECT_EQ(run_pointer(20), (Keys{kA}));
  EXPECT_EQ(guest(kConfirmed), 2u);
  EXPECT_EQ(guest(kConfirms), 2u);
}

// With the expanded view the battle menu lies in the game's picture
// wherever the view's margins put that picture (the camera at the map's
// corner leaves none on the left and top), and the frame loop hands the
// pointer in the picture's pixels: the margins move nothing.
TEST_F(PointerMenus, TheExpandedViewsMarginsDoNotMoveTheBattleMenu) {
  const struct { int left, top; } cases[] = {{40, 10}, {0, 0}, {80, 20}, {12, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top);
    restart();
    pointer().set_view(true, c.left, c.top);
    open_battle_menu();
    ASSERT_EQ(guest(guest::kUnderlyingScene), 1u) << "a menu over the battlefield";
    hover(24, 75); // the fourth item, near the menu's left end
    EXPECT_EQ(run_pointer(20), (Keys{kDown, kDown, kDown}));
    click(88, 42); // the first one, near its right end
    EXPECT_EQ(run_pointer(30), (Keys{kUp, kUp, kUp, kA}));
    EXPECT_EQ(guest(kConfirmed), 1u);
  }
}

// The other buttons press one key each; the right one backs out.
TEST_F(PointerMenus, TheOtherButtonsPressTheirKeysInTheBattleMenu) {
  const struct {
    int button;
    std::uint16_t key;
    std::uint32_t scene, selection, backouts;
  } cases[] = {
      {3, kB, 1, 0, 1},    // right: back to the battlefield
      {5, kDown, 2, 1, 0}, // wheel down
      {4, kUp, 2, 3, 0},   // wheel up, round to the last item
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    restart();
    open_battle_menu();
    click(200, 150, c.button); // anywhere in the picture
    EXPECT_EQ(run_pointer(20), (Keys{c.key}));
    EXPECT_EQ(guest(guest::kScene), c.scene);
    EXPECT_EQ(guest(guest::kSelection), c.selection);
    EXPECT_EQ(guest(kBackOuts), c.backouts);
    EXPECT_EQ(guest(kConfirms), 0u);
  }
}

TEST_F(PointerMenus, ARealKeyCancelsTheCommandInThatFrameAndReachesTheGame) {
  open_battle_menu();
  click(50, 75); // the fourth item, confirmed: three Downs and A
  EXPECT_EQ(run_pointer(3), (Keys{kDown}));
  EXPECT_EQ(guest(guest::kSelection), 1u);
  const std::uint16_t keys = pointer().pointer_keys(frame(), 0x3FF & ~kUp, false, false);
  EXPECT_EQ(keys, 0x3FF & ~kUp) << "the player's keys, not the held Down";
  EXPECT_EQ(kind(), kPointerNone);
  held_ = kUp;
  run_frames(1, kUp);
  EXPECT_EQ(guest(guest::kSelection), 0u) << "the game took the player's Up";
  EXPECT_EQ(run_pointer(30), Keys{}) << "nothing left to press";
  EXPECT_EQ(guest(guest::kSelection), 0u);
  EXPECT_EQ(guest(kConfirms), 0u);
}

TEST_F(PointerMenus, AHoverThatMissesCancelsARunningHoverButNotAClick) {
  open_battle_menu();
  hover(50, 75);
  EXPECT_EQ(run_pointer(3), (Keys{kDown}));
  hover(150, 75); // right of the menu
  EXPECT_EQ(kind(), kPointerNone);
  EXPECT_EQ(run_pointer(20), Keys{});
  EXPECT_EQ(guest(guest::kSelection), 1u);

  click(30, 62); // the third item, confirmed ("Wait")
  EXPECT_EQ(run_pointer(3), (Keys{kDown}));
  hover(150, 75);
  EXPECT_EQ(kind(), kPointerBattle) << "the click's command goes on";
  EXPECT_EQ(run_pointer(20), (Keys{kA}));
  EXPECT_EQ(guest(kConfirmed), 3u);
}

// "Wait" opens the two-button confirmation: "Yes" (button 2) on the left
// at (80, 96), "No" (button 1) on the right at (144, 96).
TEST_F(PointerMenus, TheTwoButtonConfirmationTakesHoversAndClicks) {
  open_battle_menu();
  click(30, 62);
  EXPECT_EQ(run_pointer(20), (Keys{kDown, kDown, kA}));
  ASSERT_TRUE(two_button_confirmation(live()));
  EXPECT_EQ(guest(guest::kSelection), 1u);

  hover(85, 100);
  EXPECT_EQ(run_pointer(20), (Keys{kLeft}));
  EXPECT_EQ(guest(guest::kSelection), 2u);
  EXPECT_EQ(guest(kAnswer), 0u);
  click(150, 100);
  EXPECT_EQ(run_pointer(20), (Keys{kRight, kA}));
  EXPECT_EQ(guest(kAnswer), 1u);
  ASSERT_TRUE(battle_menu_list_ready(live())) << "back on the list";

  click(30, 62);
  run_pointer(20);
  ASSERT_TRUE(two_button_confirmation(live()));
  click(85, 100);
  EXPECT_EQ(run_pointer(20), (Keys{kLeft, kA}));
  EXPECT_EQ(guest(kAnswer), 2u);
}

// Scene 5's ring of four: rows of 16 pixels from y 68, x 58..185.
TEST_F(PointerMenus, TheRingGoesTheShorterWayRoundAndAClickConfirms) {
  to_situation(17);
  ASSERT_EQ(guest(guest::kScene), 5u);
  hover(100, 120); // item 3: once over the top
  EXPECT_EQ(run_pointer(20), (Keys{kUp}));
  EXPECT_EQ(guest(guest::kSelection), 3u);
  click(100, 90); // item 1: twice onwards
  EXPECT_EQ(run_pointer(30), (Keys{kDown, kDown, kA}));
  EXPECT_EQ(guest(guest::kSelection), 1u);
  EXPECT_EQ(guest(kConfirmed), 2u);
  click(100, 70, 3);
  EXPECT_EQ(run_pointer(20), (Keys{kB}));
  EXPECT_EQ(guest(guest::kScene), 1u);
}

} // namespace
} // namespace velmora
