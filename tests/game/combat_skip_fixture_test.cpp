// Fights of the fixture game (START from the battlefield) with the game
// layer asked at every frame as the host loop asks it: which frames a
// skipped fight hides, what fast combat shortens, and the damage numbers
// the battlefield then shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture_game.hpp"
#include "game/game_layer.hpp"
#include "game/guest_addresses.hpp"
#include "runtime/code_sites.hpp"
#include "runtime/emulation_epoch.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

constexpr std::uint16_t kSelect = 0x004, kStart = 0x008;
constexpr std::uint32_t kUnit1 = 0x02000140, kUnit2 = 0x02000280;
constexpr std::uint32_t kCombatData = 0x02028000;

class CombatFixture : public ::testing::Test {
protected:
  CombatFixture() {
    layer_.set_expanded_view(true);
    run_frames(20); // start-up: the fixture draws its screens
  }

  CombatSwitches switches(bool skip, bool fast = true, bool numbers = true) {
    return CombatSwitches{skip, true, fast, numbers};
  }

  // One guest frame, then the layer's question as the host loop asks it
  // (when the frame number turns over).
  CombatFrame frame(std::uint16_t keys = 0) {
    m_.bus->io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
    const std::uint64_t f = m_.ppu.frame_counter();
    while (m_.ppu.frame_counter() == f) {
      machine_run(2000);
    }
    last_ = layer_.combat_frame({m_.ppu.frame_counter(), g_emulation_epoch, m_.ppu.line(),
                                 g_runtime_clock.vblank_starts, screen_visible(m_.bus->io.page())});
    return last_;
  }
  void run_frames(int n, std::uint16_t keys = 0) {
    for (int i = 0; i < n; ++i) {
      frame(keys);
    }
  }
  void press(std::uint16_t key) {
    frame(key);
    frame();
  }
  std::uint32_t scene() { return m_.bus->read32(guest::kScene); }

  // Starts a fight and runs it to its end; the number of frames it took
  // and how many of them were hidden.
  struct Fight {
    int frames = 0, hidden = 0;
  };
  Fight fight(bool space_after_10 = false) {
    Fight f;
    frame(kStart);
    for (; scene() == guest::kSceneCombat && f.frames < 600; ++f.frames) {
      if (space_after_10 && f.frames == 10) {
        layer_.combat().request_skip();
      }
      f.hidden += frame().skipped ? 1 : 0;
    }
    return f;
  }
  const std::vector<DamageNumber>& numbers() { return layer_.view().damage_numbers(); }

  test::TestMachine m_{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                       minimal_bios_image()};
  GameLayer layer_{GuestMemory{m_.bus->iwram(), m_.bus->ewram(), fixture_game.data(),
                               static_cast<std::uint32_t>(fixture_game.size())},
                   m_.ppu};
  CombatFrame last_;
};

// A skipped fight is hidden from its first frame to the first battlefield
// frame drawn after it, runs shorter under fast combat, and the battlefield
// then shows unit 2's 7 HP, a miss over each unit (unit 2's lifted above
// its number), nothing for unit 1's unchanged HP or unit 3's roll.
TEST_F(CombatFixture, ASkippedFightShowsItsNumbersOnTheBattlefield) {
  layer_.set_combat_switches(switches(true));
  const Fight skipped = fight();
  EXPECT_EQ(skipped.hidden, skipped.frames) << "every frame of the fight is hidden";
  EXPECT_EQ(scene(), guest::kSceneBattlefield) << "the fight ended by itself";
  EXPECT_TRUE(last_.skipped) << "the frame that ended the fight is still hidden";
  EXPECT_TRUE(frame().skipped) << "and the one after it";
  EXPECT_FALSE(frame().skipped) << "the first one drawn wholly after";
  EXPECT_EQ(layer_.combat().skipped_scenes(), 1u);
  EXPECT_EQ(layer_.combat().skipped_frames(), static_cast<std::uint64_t>(skipped.frames + 2));
  // Steps 23, 24, 25 of unit 1, 24 of unit 2 and its 25 once its wait of 46
  // has come down to 45.
  EXPECT_EQ(layer_.combat().pauses(), 5u);
  EXPECT_EQ(layer_.combat().cels(), 2u); // unit 1's two cels of 30 (unit 2's cel of 1 is left)
  EXPECT_EQ(m_.bus->read8(kUnit2 + 135), 26u);

  run_frames(3); // the screen has been visible for two frames
  ASSERT_TRUE(layer_.combat().tracker().showing());
  const int camera_x = static_cast<int>(m_.bus->read32(guest::kCameraX));
  const int camera_y = static_cast<int>(m_.bus->read32(guest::kCameraY));
  const std::vector<DamageNumber>& shown = numbers();
  ASSERT_EQ(shown.size(), 3u);
  const auto at = [&](std::uint32_t actor, int lift) {
    const auto x = static_cast<int>(m_.bus->read32(actor + 24) >> 16) - camera_x;
    const auto y = static_cast<int>(m_.bus->read32(actor + 28) >> 16) - camera_y - 32 - lift;
    return std::pair{x, y};
  };
  const auto has = [&](std::pair<int, int> where, int value, bool miss) {
    return std::any_of(shown.begin(), shown.end(), [&](const DamageNumber& d) {
      return d.guest_x == where.first && d.guest_y == where.second && d.value == value && d.miss == miss;
    });
  };
  EXPECT_TRUE(has(at(kUnit2, 0), 7, false));
  EXPECT_TRUE(has(at(kUnit2, 12), 0, true)) << "a miss beside an HP number sits 12 pixels higher";
  EXPECT_TRUE(has(at(kUnit1, 0), 0, true)) << "a miss shows even with the HP unchanged";

  // They age a frame at a time and are gone after 90 frames.
  const int age = shown.front().age_frames;
  run_frames(89 - age);
  EXPECT_FALSE(numbers().empty());
  run_frames(2);
  EXPECT_TRUE(numbers().empty());
  EXPECT_FALSE(layer_.combat().tracker().showing());
}

// Watched in full the fight takes its time, hides nothing, shortens
// nothing and leaves no numbers.
TEST_F(CombatFixture, AWatchedFightShowsEveryFrameAndNoNumbers) {
  layer_.set_combat_switches(switches(false));
  const Fight watched = fight();
  EXPECT_EQ(watched.hidden, 0);
  EXPECT_GT(watched.frames, 150);
  EXPECT_EQ(layer_.combat().pauses() + layer_.combat().cels() + layer_.combat().skipped_scenes(), 0u);
  run_frames(10);
  EXPECT_TRUE(numbers().empty());
  EXPECT_TRUE(layer_.combat().tracker().pending().empty());
}

// Space in the middle of a fight skips the rest of it: the frames before
// were shown, the numbers follow as for a skipped fight.
TEST_F(CombatFixture, SpaceSkipsTheRestOfTheFight) {
  layer_.set_combat_switches(switches(false));
  const Fight f = fight(true);
  EXPECT_EQ(f.hidden, f.frames - 10);
  run_frames(5);
  EXPECT_EQ(numbers().size(), 3u);
}

// The prompt is offered while a fight Space could skip is on, and only
// with the button's setting.
TEST_F(CombatFixture, ThePromptShowsWhileAFightCanBeSkipped) {
  struct Case {
    bool skip, button;
    bool prompt;
  };
  for (const Case c : {Case{false, true, true}, Case{false, false, false}, Case{true, true, false}}) {
    layer_.set_combat_switches({c.skip, c.button, true, true});
    press(kStart);
    EXPECT_TRUE(last_.fight);
    EXPECT_EQ(last_.skippable, c.prompt) << c.skip << c.button;
    press(kStart); // START leaves the fight
    run_frames(3);
    EXPECT_FALSE(last_.skippable);
  }
}

// Fast combat leaves a wait above 45 and a cel of one step alone: unit 2's
// step 25 begins with its cel of 1 held and its wait of 46, which the game
// counts down to 45 before fast combat ends it.
TEST_F(CombatFixture, FastCombatLeavesAWaitOf46AndACelOfOne) {
  layer_.set_combat_switches(switches(true));
  frame(kStart);
  int frames = 0;
  while (!(m_.bus->read8(kUnit2 + 78) == 25 && m_.bus->read32(kUnit2 + 88) == 46) && frames++ < 50) {
    frame();
  }
  ASSERT_LT(frames, 50) << "unit 2 reached its step 25";
  EXPECT_EQ(m_.bus->read32(kUnit2 + 276), 1u) << "a cel of 1 stays 1";
  frame();
  EXPECT_EQ(m_.bus->read32(kUnit2 + 276), 0u) << "held for its one frame";
  frame();
  EXPECT_EQ(m_.bus->read32(kUnit2 + 88), 45u) << "46 is left to the game";
  frame();
  EXPECT_EQ(m_.bus->read32(kUnit2 + 88), 0u) << "45 is ended";
}

// Each shortcut needs all of its conditions: with one broken, the fight
// runs as watched (a skipped fight's waits are then the game's own).
TEST_F(CombatFixture, TheShortcutsNeedEveryCondition) {
  struct Case {
    const char* what;
    std::uint32_t address, value;
  };
  const Case cases[] = {
      {"scene data not aligned", guest::kSceneDataAddress, kCombatData + 2},
      {"scene data past the actor range", guest::kSceneDataAddress, 0x0203FEC4},
      {"unit 1 not a combatant", kCombatData, 0},
      {"another animation routine", kUnit1 + 188, 0x08007997},
  };
  for (const Case& c : cases) {
    layer_.set_combat_switches(switches(true));
    const std::uint64_t pauses = layer_.combat().pauses(), cels = layer_.combat().cels();
    frame(kStart);
    m_.bus->write32(c.address, c.value);
    run_frames(30);
    EXPECT_EQ(m_.bus->read8(kUnit1 + 78), 23u) << c.what << ": unit 1 still waits its step 23";
    EXPECT_EQ(layer_.combat().cels() - cels, 0u) << c.what;
    // Unit 2's two waits are still shortened when only unit 1 is refused.
    const bool unit1_only = c.address != guest::kSceneDataAddress;
    EXPECT_EQ(layer_.combat().pauses() - pauses, unit1_only ? 2u : 0u) << c.what;
    press(kStart); // leave
    run_frames(3);
  }
  // Without fast combat the skip still hides the fight, which takes its time.
  layer_.set_combat_switches(switches(true, false));
  const Fight slow = fight();
  EXPECT_EQ(slow.hidden, slow.frames);
  EXPECT_GT(slow.frames, 150);
}

// The game's code sites cost nothing while unused: the shortcut sites are
// watched only during a skipped fight with fast combat, the sites of the
// results only with damage_numbers on.
TEST_F(CombatFixture, SitesAreWatchedOnlyWhileTheyMayAct) {
  const auto watched = [](std::uint32_t site) { return (runtime_code_site_flags(site) & kSiteStepIn) != 0; };
  layer_.set_combat_switches(switches(true, true, false));
  EXPECT_FALSE(watched(kGuestCombatMiss) || watched(kGuestCombatantEnter) || watched(kGuestCombatantLeave));
  EXPECT_FALSE(watched(kGuestCombatCel));
  frame(kStart);
  EXPECT_TRUE(watched(kGuestCombatCel) && watched(kGuestCombatPause23) && watched(kGuestCombatPause24));
  while (scene() == guest::kSceneCombat) {
    frame();
  }
  frame();
  EXPECT_FALSE(watched(kGuestCombatCel) || watched(kGuestCombatPause23) || watched(kGuestCombatPause24));
  EXPECT_TRUE(layer_.combat().tracker().pending().empty()) << "no numbers without the setting";
  layer_.set_combat_switches(switches(false));
  EXPECT_TRUE(watched(kGuestCombatMiss) && watched(kGuestCombatantEnter) && watched(kGuestCombatantLeave));
}

// Numbers wait through a menu over the battlefield (scene 2) and are
// dropped by any other scene; a new epoch drops everything at once.
TEST_F(CombatFixture, MenusKeepTheNumbersOtherScenesAndNewEpochsDropThem) {
  layer_.set_combat_switches(switches(true));
  fight();
  press(kSelect); // the menu over the battlefield
  ASSERT_EQ(scene(), guest::kSceneMenu);
  run_frames(5);
  EXPECT_EQ(layer_.combat().tracker().pending().size(), 3u);
  EXPECT_TRUE(numbers().empty());
  press(kSelect);
  run_frames(3);
  EXPECT_EQ(numbers().size(), 3u) << "back on the battlefield they show";

  run_frames(90); // gone
  fight();
  ASSERT_EQ(layer_.combat().tracker().pending().size(), 3u);
  press(kSelect | kStart); // the opening's title
  ASSERT_EQ(scene(), 3u);
  EXPECT_TRUE(layer_.combat().tracker().pending().empty());
}

// A new epoch (a state loaded, a rewind) forgets the fight and its
// numbers: those pending go, and a Space request ends with the epoch.
TEST_F(CombatFixture, ANewEpochResetsEverything) {
  layer_.set_combat_switches(switches(true));
  fight();
  ASSERT_EQ(layer_.combat().tracker().pending().size(), 3u);
  ++g_emulation_epoch;
  frame();
  EXPECT_TRUE(layer_.combat().tracker().pending().empty());
  EXPECT_FALSE(last_.skipped) << "the frames held after the fight are shown";
  run_frames(5);
  EXPECT_TRUE(numbers().empty());

  layer_.set_combat_switches(switches(false));
  frame(kStart);
  layer_.combat().request_skip();
  EXPECT_TRUE(frame().skipped);
  run_frames(3);
  ASSERT_TRUE(layer_.combat().tracker().in_combat());
  ++g_emulation_epoch;
  EXPECT_FALSE(frame().skipped) << "the request belonged to the old epoch";
  run_frames(300);
  ASSERT_EQ(scene(), guest::kSceneBattlefield);
  EXPECT_TRUE(layer_.combat().tracker().pending().empty()) << "the fight of the new epoch was watched";
}

} // namespace
} // namespace velmora
