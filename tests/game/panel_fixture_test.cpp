// The panel models built by the game layer while the fixture game runs:
// the view builds them at each frame's first line and shows them with the
// finished frame; R steps through the fixture's panel situations.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixture_game.hpp"
#include "game/fixture_menu_texts.hpp"
#include "game/game_layer.hpp"
#include "game/unit_card_model.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

// Runs the fixture game on a test machine with the game layer attached and reads the panel models
// the layer's view has built. run_frames() sets the keys and advances the machine, press() turns
// that into key presses that step through the situations, and models() returns the current result.
// Situations follow one another, so a test depends on the number of presses made so far. Most
// tests first run 20 frames to let the game set up its memory.
constexpr std::uint16_t kR = 0x100, kB = 0x002;
// Actor records are 0x140 bytes apart, and the models name an actor by its record's address.
constexpr std::uint32_t kUnit1 = 0x02000140, kUnit2 = 0x02000280, kUnit3 = 0x020003C0;

// Joins four bytes, lowest first. The last one is cast before the shift so that a byte of 0x80 or
// more does not shift into an int's sign bit; at() throws for an address outside the ROM.
std::uint32_t rom_word(std::uint32_t address) {
  const std::size_t at = address - 0x08000000u;
  return fixture_game.at(at) | (fixture_game.at(at + 1) << 8) | (fixture_game.at(at + 2) << 16) |
         (static_cast<std::uint32_t>(fixture_game.at(at + 3)) << 24);
}

class PanelFixture : public ::testing::Test {
protected:
  PanelFixture() { layer_.set_expanded_view(true); }

  void run_frames(int frames, std::uint16_t keys = 0) {
    // The key lines are active low over ten bits: no keys gives 0x3FF, and R held gives 0x2FF.
    m_.bus->io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
    const std::uint64_t target = g_runtime_clock.vblank_starts + static_cast<std::uint64_t>(frames);
    // The frame count is only looked at between slices, so the machine may stop some way into the
    // next frame.
    while (g_runtime_clock.vblank_starts < target) {
      machine_run(100000);
    }
  }
  // Presses and releases `key`, then lets the models catch up.
  void press(std::uint16_t key, int times = 1) {
    for (int i = 0; i < times; ++i) {
      // One frame held and one released keep repeated presses apart. The two frames after the loop
      // are needed because models are built at a frame's first line and miss what the game changes
      // later in that frame.
      run_frames(1, key);
      run_frames(1);
    }
    run_frames(2);
  }
  const PanelModels& models() { return layer_.view().panel_models(); }

  // Must stay declared before layer_, which takes pointers to this machine's RAM and its ppu and
  // so has to be built after it and destroyed before it.
  test::TestMachine m_{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                       minimal_bios_image()};
  GameLayer layer_{GuestMemory{m_.bus->iwram(), m_.bus->ewram(), fixture_game.data(),
                               static_cast<std::uint32_t>(fixture_game.size())},
                   m_.ppu};
};

TEST_F(PanelFixture, CarriesTheGameTablesAtTheirAddresses) {
  // 0x08A0C230 starts the last 16 bytes of the ROM, so the size check and the two words together
  // fix where the tables lie.
  ASSERT_EQ(fixture_game.size(), 0x00A0C240u); // the last table ends the ROM
  EXPECT_NE(rom_word(0x08A0C230), 0u);
  EXPECT_NE(rom_word(0x08A0C18C), 0u);
}

TEST_F(PanelFixture, TheBaseSituationShowsCommanderAndUnits) {
  run_frames(20);
  const PanelModels& p = models();
  ASSERT_TRUE(p.commander.valid);
  EXPECT_EQ(p.commander.actor, kUnit2);
  EXPECT_EQ(p.commander.name, "Corvane");
  EXPECT_EQ(p.commander.spirit_points, 12);
  EXPECT_EQ(p.commander.turn_points, 3);
  EXPECT_EQ(p.commander.commander_value, 6);
  EXPECT_EQ(p.commander.turn_mode, TurnMode::None);
  // Kind 6, character 1: the run-length coded portrait.
  EXPECT_EQ(p.commander.portrait.resource, rom_word(rom_word(0x08A0C18C) + 232 + 228));
  // Pixels are alpha, red, green, blue from the top byte down. Indices 0, 8 and 16 are the first
  // pixels of three neighbouring tiles in the top row.
  EXPECT_EQ(p.commander.fallback[0], 0xFFFF0000u);  // tile 0: colour 1, red
  EXPECT_EQ(p.commander.fallback[8], 0xFF0000FFu);  // tile 1 flipped: colour 3, blue
  EXPECT_EQ(p.commander.fallback[16], 0xFF848484u); // tile 2 flipped vertically: colour 5

  ASSERT_TRUE(p.primary.valid); // the current unit
  EXPECT_EQ(p.primary.actor, kUnit1);
  EXPECT_EQ(p.primary.name, "Teodric");
  EXPECT_EQ(p.primary.health, 25);
  EXPECT_EQ(p.primary.max_health, 35);
  EXPECT_EQ(p.primary.stats, (std::array<int, 3>{9, 2, 5}));
  ASSERT_TRUE(p.secondary.valid); // the cursor's selected unit
  EXPECT_EQ(p.secondary.actor, kUnit1);
  EXPECT_FALSE(p.menu.visible);
}

TEST_F(PanelFixture, SituationsSwitchTheCardsAndPanels) {
  run_frames(20);
  press(kR); // 1: the cursor over unit 2
  ASSERT_TRUE(models().secondary.valid);
  EXPECT_EQ(models().secondary.actor, kUnit2);
  EXPECT_EQ(models().secondary.name, "Corvane");
  EXPECT_EQ(models().secondary.health, 33);
  EXPECT_EQ(models().secondary.max_health, 40);
  EXPECT_EQ(models().secondary.stats, (std::array<int, 3>{6, 5, 2}));
  EXPECT_EQ(models().secondary.side, 1);

  press(kR); // 2: the cursor over an empty tile
  ASSERT_TRUE(models().secondary.valid);
  EXPECT_TRUE(models().secondary.terrain);
  EXPECT_EQ(models().secondary.name, "Mud");
  EXPECT_EQ(models().secondary.movement_cost, 3);
  // The card shows the ROM's modifier with its sign turned, so a modifier of 1 appears as -1.
  EXPECT_EQ(models().secondary.ranged_defence, -1);

  press(kR); // 3: an engagement
  EXPECT_EQ(models().primary.actor, kUnit2);
  EXPECT_EQ(models().secondary.actor, kUnit1);

  press(kR); // 4: no commander
  ASSERT_TRUE(models().commander.valid);
  // Without a commander the actor is 0, but the side's name, emblem and points are still shown.
  EXPECT_EQ(models().commander.actor, 0u);
  EXPECT_EQ(models().commander.name, "Forces of Good");
  EXPECT_EQ(models().commander.portrait.emblem, kEmblemGood);
  EXPECT_EQ(models().commander.spirit_points, 12);
  press(kR); // 5
  EXPECT_EQ(models().commander.name, "Forces of Evil");
  EXPECT_EQ(models().commander.portrait.emblem, kEmblemEvil);

  const TurnMode modes[] = {TurnMode::FreeMove, TurnMode::Rally, TurnMode::Disorder, TurnMode::Onslaught};
  for (const TurnMode mode : modes) {
    press(kR); // 6..9
    EXPECT_EQ(models().commander.turn_mode, mode);
  }
  press(kR); // 10: the command menu
  ASSERT_TRUE(models().menu.visible);
  EXPECT_EQ(models().menu.kind, 0);
  EXPECT_EQ(models().menu.selection, 1);
  ASSERT_EQ(models().menu.items.size(), 3u);
  EXPECT_FALSE(models().primary.valid); // the cards wait for the battlefield
  press(kR, 2);                         // 12: the prompt lists its current item only
  ASSERT_TRUE(models().menu.visible);
  EXPECT_EQ(models().menu.kind, 3);
  EXPECT_EQ(models().menu.selection, -1);
  ASSERT_EQ(models().menu.items.size(), 1u);
  EXPECT_EQ(models().menu.items[0].text_id, 867);
  // B steps backwards, so twelve presses undo the twelve steps made with R.
  press(kB, 12); // back to 0
  EXPECT_FALSE(models().menu.visible);
  EXPECT_EQ(models().commander.name, "Corvane");
  EXPECT_EQ(models().secondary.actor, kUnit1);
}

TEST_F(PanelFixture, EveryMenuTextOfTheFixtureIsKnown) {
  run_frames(20);
  const FixtureMenuTexts texts;
  press(kR, 10);
  for (int situation = 10; situation < 14; ++situation) {
    ASSERT_TRUE(models().menu.visible) << situation;
    for (const MenuItemModel& item : models().menu.items) {
      // Declared anew for each item, so a failed lookup cannot pass on the text of the item
      // before.
      MenuText text;
      EXPECT_TRUE(texts.lookup(item.text_id, text)) << item.text_id;
      EXPECT_FALSE(text.text.empty());
    }
    press(kR);
  }
  MenuText text;
  ASSERT_TRUE(texts.lookup(403, text));
  EXPECT_EQ(text.cost, 3);
  EXPECT_FALSE(text.description.empty());
  EXPECT_FALSE(texts.lookup(999, text));
}

TEST_F(PanelFixture, SwitchesTurnPanelsOff) {
  run_frames(20);
  // With only the middle switch on, the commander stays and both unit cards go.
  layer_.set_panel_switches(PanelSwitches{false, true, false});
  run_frames(2);
  EXPECT_TRUE(models().commander.valid);
  EXPECT_FALSE(models().primary.valid);
  EXPECT_FALSE(models().secondary.valid);
  // No frame runs after this call, so the models have to be cleared by the call itself.
  layer_.set_expanded_view(false);
  EXPECT_FALSE(models().commander.valid);
}

TEST_F(PanelFixture, UnitOutOfHealthShowsZero) {
  run_frames(20);
  // Unit 3 (health byte -4) is on no situation's card: build it directly.
  FallbackPortraits portraits;
  // The builder reads from a snapshot, so one is taken by hand from the same memory the layer
  // uses.
  GuestSnapshot snapshot;
  snapshot.refresh(GuestMemory{m_.bus->iwram(), m_.bus->ewram(), fixture_game.data(),
                               static_cast<std::uint32_t>(fixture_game.size())});
  const UnitCardModel card = build_unit_card(snapshot, kUnit3, false, portraits);
  ASSERT_TRUE(card.valid);
  EXPECT_EQ(card.health, 0);
  EXPECT_EQ(card.max_health, 20);
  EXPECT_EQ(card.name, "Brakka");
}

} // namespace
} // namespace velmora
