// The menus of the running fixture game as the pointer sees them: the
// item a hit test finds is reached by pressing the keys the selection
// step chooses, two frames each, until it says arrived; then A confirms
// that item in the guest, and B backs out.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "fixture_game.hpp"
#include "game/guest_addresses.hpp"
#include "game/pointer_menus.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

constexpr std::uint16_t kA = 1, kB = 2, kRight = 16, kLeft = 32, kR = 0x100, kUp = 64, kDown = 128;
constexpr std::uint32_t kConfirmed = 0x03000060, kConfirms = 0x03000064, kBackOuts = 0x03000068;
constexpr std::uint32_t kAnswer = 0x0300007C;

class MenusFixture : public ::testing::Test {
protected:
  void run_frames(int frames, std::uint16_t keys = 0) {
    m_.bus->io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
    const std::uint64_t target = g_runtime_clock.vblank_starts + static_cast<std::uint64_t>(frames);
    while (g_runtime_clock.vblank_starts < target) {
      machine_run(100000);
    }
  }
  // A press as the pointer control makes it: 2 frames held, 2 released.
  void press(std::uint16_t keys) {
    run_frames(2, keys);
    run_frames(2);
  }
  void to_situation(int situation) {
    run_frames(20);
    for (int i = 0; i < situation; ++i) {
      press(kR);
    }
    ASSERT_EQ(guest(0x0300000C), static_cast<std::uint32_t>(situation));
  }
  GuestMemory live() const {
    return GuestMemory{m_.bus->iwram(), m_.bus->ewram(), fixture_game.data(),
                       static_cast<std::uint32_t>(fixture_game.size())};
  }
  std::uint32_t guest(std::uint32_t address) const { return read_guest(live(), address, 4); }

  void open_battle_menu() {
    to_situation(16);
    for (int i = 0; i < 60 && !battle_menu_list_ready(live()); ++i) {
      run_frames(1);
    }
    ASSERT_TRUE(battle_menu_list_ready(live()));
  }
  // Presses what the selection step asks for until it arrives; the keys
  // pressed on the way.
  std::vector<std::uint16_t> walk_to(const MenuHit& hit, int scene) {
    std::vector<std::uint16_t> pressed;
    for (int i = 0; i < 16; ++i) {
      const SelectionStep step =
          selection_step(live(), hit.kind, scene, hit.address, hit.index, hit.second, hit.confirm_keys);
      EXPECT_FALSE(step.cancel || step.ends) << "step " << i;
      if (step.arrived || step.cancel || step.ends) {
        return pressed;
      }
      pressed.push_back(step.keys);
      press(step.keys);
    }
    ADD_FAILURE() << "never arrived at item " << hit.index;
    return pressed;
  }
  // The colour of guest-picture pixel (x, y).
  std::array<std::uint8_t, 3> pixel(int x, int y) const {
    const std::uint8_t* p = m_.ppu.presented_frame().data() + (static_cast<std::size_t>(y) * 240 + x) * 3;
    return {p[0], p[1], p[2]};
  }

  test::TestMachine m_{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                       minimal_bios_image()};
};

constexpr std::array<std::uint8_t, 3> kWhite{255, 239, 206}, kDarkRed{189, 41, 8}, kOrange{231, 165, 33},
    kGrey{140, 156, 189};

TEST_F(MenusFixture, TheBattleMenuTakesTheHoveredItemOnceOpenAndConfirmsIt) {
  to_situation(16);
  ASSERT_EQ(guest(guest::kScene), 2u);
  ASSERT_TRUE(battle_menu_list_present(live()));
  EXPECT_LE(guest(guest::kSubstate), 2u); // still opening: a hover would wait
  EXPECT_FALSE(battle_menu_list_ready(live()));
  EXPECT_FALSE(scene_has_hit_test(live()));
  EXPECT_FALSE(menu_hit_test(live(), 50, 75, {}).has_value());
  const std::uint32_t opening = battle_menu_identity(live());

  for (int i = 0; i < 60 && !battle_menu_list_ready(live()); ++i) {
    run_frames(1);
    ASSERT_NE(guest(guest::kSubstate), 3u); // that would drop a waiting hover
    ASSERT_TRUE(battle_menu_list_present(live()));
  }
  ASSERT_TRUE(battle_menu_list_ready(live()));
  EXPECT_EQ(battle_menu_identity(live()), opening);
  ASSERT_TRUE(scene_has_hit_test(live()));

  const std::optional<MenuHit> last = menu_hit_test(live(), 50, 75, {}); // the fourth item's row
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->kind, 8);
  EXPECT_EQ(last->index, 3);
  EXPECT_EQ(walk_to(*last, 2), (std::vector<std::uint16_t>{kDown, kDown, kDown}));
  EXPECT_EQ(guest(guest::kSelection), 3u);

  const std::optional<MenuHit> second = menu_hit_test(live(), 30, 50, {});
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(walk_to(*second, 2), (std::vector<std::uint16_t>{kUp, kUp}));
  EXPECT_EQ(guest(guest::kSelection), 1u);
  press(second->confirm_keys);
  EXPECT_EQ(guest(kConfirmed), 2u); // item 1, plus one
  EXPECT_EQ(guest(kConfirms), 1u);
  run_frames(1);
  EXPECT_EQ(pixel(30, 52), kOrange);  // the confirmed item's mark
  EXPECT_EQ(pixel(60, 52), kWhite);   // and its bar: selected
  EXPECT_EQ(pixel(60, 42), kDarkRed); // the first item's bar
  EXPECT_EQ(pixel(60, 49), kGrey);    // the window between the bars

  press(kB);
  EXPECT_EQ(guest(guest::kScene), 1u);
  EXPECT_EQ(guest(kBackOuts), 1u);
  EXPECT_FALSE(battle_menu_list_present(live()));
  run_frames(1);
  EXPECT_NE(pixel(60, 52), kWhite); // the menu is gone
  EXPECT_NE(pixel(60, 49), kGrey);
  press(kA); // the battlefield's A opens the menu again, from the start
  EXPECT_EQ(guest(guest::kScene), 2u);
  EXPECT_LE(guest(guest::kSubstate), 1u);
}

TEST_F(MenusFixture, TheTwoButtonConfirmationTakesEitherButton) {
  open_battle_menu();
  const std::uint32_t list = battle_menu_identity(live());
  const std::optional<MenuHit> wait = menu_hit_test(live(), 50, 62, {}); // the third item: "Wait"
  ASSERT_TRUE(wait.has_value());
  walk_to(*wait, 2);
  press(wait->confirm_keys);
  ASSERT_TRUE(two_button_confirmation(live()));
  EXPECT_FALSE(battle_menu_list_present(live()));
  EXPECT_TRUE(scene_has_hit_test(live()));
  EXPECT_NE(battle_menu_identity(live()), list);

  const std::optional<MenuHit> left = menu_hit_test(live(), 85, 100, {});
  ASSERT_TRUE(left.has_value());
  EXPECT_TRUE(left->two_button);
  EXPECT_EQ(left->kind, 3);
  EXPECT_EQ(left->index, 2);
  EXPECT_EQ(walk_to(*left, 2), (std::vector<std::uint16_t>{kLeft}));
  EXPECT_EQ(guest(guest::kSelection), 2u);
  run_frames(1);
  EXPECT_EQ(pixel(90, 100), kWhite);
  EXPECT_EQ(pixel(150, 100), kDarkRed);

  const std::optional<MenuHit> right = menu_hit_test(live(), 150, 100, {});
  ASSERT_TRUE(right.has_value());
  EXPECT_EQ(right->index, 1);
  EXPECT_EQ(walk_to(*right, 2), (std::vector<std::uint16_t>{kRight}));
  press(right->confirm_keys);
  EXPECT_EQ(guest(kAnswer), 1u);
  EXPECT_TRUE(battle_menu_list_ready(live())); // back on the list
  EXPECT_EQ(battle_menu_identity(live()), list);
  EXPECT_EQ(guest(guest::kSelection), 2u);
}

TEST_F(MenusFixture, TheRingGoesTheShorterWayRound) {
  to_situation(17);
  ASSERT_EQ(guest(guest::kScene), 5u);
  ASSERT_TRUE(scene_has_hit_test(live()));
  const std::optional<MenuHit> last = menu_hit_test(live(), 100, 120, {});
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->index, 3);
  EXPECT_EQ(walk_to(*last, 5), (std::vector<std::uint16_t>{kUp})); // over the top
  EXPECT_EQ(guest(guest::kSelection), 3u);

  const std::optional<MenuHit> second = menu_hit_test(live(), 100, 90, {});
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->index, 1);
  EXPECT_EQ(walk_to(*second, 5), (std::vector<std::uint16_t>{kDown, kDown}));
  EXPECT_EQ(guest(guest::kSelection), 1u);
  press(kA);
  EXPECT_EQ(guest(kConfirmed), 2u);
  run_frames(1);
  EXPECT_EQ(pixel(100, 90), kWhite);
  EXPECT_EQ(pixel(66, 90), kOrange);
  EXPECT_EQ(pixel(100, 122), kDarkRed);

  press(kB);
  EXPECT_EQ(guest(guest::kScene), 1u);
  EXPECT_FALSE(scene_has_hit_test(live()));
}

} // namespace
} // namespace velmora
