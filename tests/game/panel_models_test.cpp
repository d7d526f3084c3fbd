// The HD panels' models on guest memory built by hand: a battlefield with
// player 0, its commander and current unit, then one change per case.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/battle_menu_model.hpp"
#include "game/commander_model.hpp"
#include "game/panel_model_builder.hpp"
#include "game/terrain_card.hpp"
#include "game/unit_card_model.hpp"
#include "panel_memory.hpp"

namespace velmora {
namespace {

using Change = std::function<void(test::PanelMemory&)>;

// Builds one complete battlefield in guest memory and checks each panel's model against it. A test
// fills a fresh PanelMemory with battlefield(), adds menu() where a menu is needed, applies the
// change of its case and only then takes the snapshot and runs the builder. The change has to come
// after the set-up because it often replaces values written there. As the baseline gives valid
// models, a refusal can be put down to that one change. Most tests are tables of such changes, and
// the case names become the test names.
constexpr std::uint32_t kScene = 0x03004840, kNextScene = 0x03004880, kUnderlying = 0x03004860;
constexpr std::uint32_t kSubstate = 0x03004850, kSelection = 0x03004848;
constexpr std::uint32_t kSceneData = 0x02010000;
constexpr std::uint32_t kAi = 0x02011000;
// The three actors lie 0x140 apart, the length of one record, so the offsets written below stay
// inside their own actor.
constexpr std::uint32_t kCursor = 0x02000000;
constexpr std::uint32_t kUnit = 0x02000140;      // kind 5, character 2: the current unit
constexpr std::uint32_t kCommander = 0x02000280; // kind 6, character 1
constexpr std::uint32_t kSlots = 0x02018000;
constexpr std::uint32_t kStats5 = 0x08001000, kStats6 = 0x08001100;
// Thirty-two columns of 704 bytes take 0x5800 bytes from kCells and end at 0x02017A00, below the
// equipment slots at kSlots.
constexpr std::uint32_t kMap = 0x02012000, kColumns = 0x02012100, kCells = 0x02012200;

void actor(test::PanelMemory& m, std::uint32_t at, int kind, int character, int health) {
  m.put(at + 8, static_cast<std::uint32_t>(kind), 1);
  m.put(at + 10, static_cast<std::uint32_t>(character), 2);
  // Flag 0x10 makes the actor selectable; without it a unit card is refused. The link at offset 0
  // and the position are left to the caller.
  m.put(at + 12, 0x10);
  m.put(at + 135, static_cast<std::uint32_t>(health), 1);
}

// Writes the used fields of one 16-byte stats record. The arguments follow the order of the bytes,
// bow before sword, while a card lists sword before bow: 2, 5, 4 here is expected as {5, 2, 4}
// there. An item of 255 means none, whereas 32 refuses the card.
void character(test::PanelMemory& m, std::uint32_t at, int health, int bow, int sword, int foot, int item) {
  m.put(at, static_cast<std::uint32_t>(health), 1);
  m.put(at + 8, static_cast<std::uint32_t>(bow), 1);
  m.put(at + 9, static_cast<std::uint32_t>(sword), 1);
  m.put(at + 10, static_cast<std::uint32_t>(foot), 1);
  m.put(at + 12, static_cast<std::uint32_t>(item), 1);
}

// Player 0 on the battlefield: commander (kind 6, character 1), spirit 5,
// turn points 2; the current unit (kind 5, character 2, 10 of 20 health,
// sword 5, bow 2, foot 4) in roster slot 2; the cursor on (40, 72), tile
// (2, 2) of a 16-pixel map whose tiles are all terrain 0.
void battlefield(test::PanelMemory& m) {
  m.put(kScene, 1);
  m.put(kNextScene, 1);
  // The underlying scene matters once a menu is open: the commander's panel and the menu then ask
  // whether the battlefield lies beneath it.
  m.put(kUnderlying, 1);
  m.put(0x03004898, kSceneData);
  m.put(0x03003536, 0, 1);
  m.put(0x03003522, 5, 2);
  m.put(0x03003526, 2, 2);
  // The player's side. Without a commander it picks the name and emblem, 1 for good and 0 for
  // evil, and it also picks which side's onslaught flag counts.
  m.put(0x03003531, 1, 1);
  // 0xFF matches no commander, so none is acting and neither rally nor disorder can show until
  // acting() writes 0 here.
  m.put(0x03003530, 0xFF, 1);
  m.put(0x03007434, kAi);
  // Phase 5 is the ordinary turn; rally needs it, as the case with phase 4 shows.
  m.put(kSceneData + 375, 5, 1);
  m.put(kSceneData + 160, kCommander);
  m.put(kSceneData + 156, kUnit);
  actor(m, kCommander, 6, 1, 30);
  actor(m, kUnit, 5, 2, 10);
  m.put(0x03003A90, kCursor);
  m.put(kCursor + 12, 0x18, 1);
  // Positions are 16.16 pixels and the map begins 32 pixels down: 40 / 16 gives column 2, and (72
  // - 32) / 16 gives row 2.
  m.put(kCursor + 24, 40 << 16);
  m.put(kCursor + 28, 72 << 16);
  m.put(0x03002E40, kCursor); // actor list: cursor, unit, commander
  m.put(kCursor, kUnit);
  // The commander's own link stays 0 and ends the list.
  m.put(kUnit, kCommander);
  // (200, 200) is tile (12, 10), away from the cursor, so the baseline's second card shows terrain
  // and not this unit.
  m.put(kUnit + 24, 200 << 16);
  m.put(kUnit + 28, 200 << 16);
  m.put(0x08A0C230, kStats5);
  m.put(0x08A0C234, kStats6);
  character(m, kStats5 + 16 * 2, 20, 2, 5, 4, 255);
  character(m, kStats6 + 16 * 1, 40, 0, 6, 1, 255);
  m.put(0x030048F6, 0xFF, 1); // no roster leader
  m.put(0x030048FE, 0xFF, 1);
  // One roster per side, one character number per byte. 0x09090209 is stored as 09 02 09 09, so
  // character 2 is at position 1, which leads to equipment slot 2; slot 0 is the leader's. A
  // character that is not in the bytes has no card.
  m.put(0x08A0A694, 0x08001200);
  m.put(0x08A0A698, 0x08001208);
  m.put(0x08001200, 0x09090209); // side 0: character 2 at position 1
  m.put(0x08001204, 0x09090909);
  m.put(0x08001208, 0x09090901); // side 1: character 1 at position 0
  m.put(0x0800120C, 0x09090909);
  m.put(0x08A0C238, 0x08001300);
  m.put(0x08A0C23C, 0x08001300);
  m.put(0x03007590, kSlots);
  m.put(0x08A0C188, 0x08002000); // portrait records (their resources are 0)
  m.put(0x08A0C18C, 0x08002000);
  // Two bytes per level, starting with level 0. Level 2 therefore reads 50 percent at 0x0805C73E
  // and sword 3 at 0x0805C74A, and level 3 is refused.
  m.put(0x0805C73A, 10, 2); // side bonus by level: health percent ...
  m.put(0x0805C73C, 20, 2);
  m.put(0x0805C73E, 50, 2);
  m.put(0x0805C746, 1, 2); // ... and sword
  m.put(0x0805C748, 2, 2);
  m.put(0x0805C74A, 3, 2);
  m.put(0x03004818, kMap);
  // The map record starts with the address of the column pointers. The width of 32 at offset 12
  // and the bound of 32 at offset 24 both limit the column, and the height of 22 at offset 16
  // limits the row.
  m.put(kMap, kColumns);
  m.put(kMap + 12, 32);
  m.put(kMap + 16, 22);
  m.put(kMap + 24, 32, 2);
  m.put(kMap + 26, 16, 1);
  for (std::uint32_t c = 0; c < 32; ++c) {
    // Each column has its own block of cells. At 22 bytes a cell, 704 bytes hold 32 rows, more
    // than the map's 22.
    m.put(kColumns + 4 * c, kCells + 704 * c);
  }
  m.put(0x080547AC, 2, 1); // terrain 0: cost 2, no modifier
}

// Takes a new snapshot at each call, so it shows changes made to the memory since the last one.
UnitCardModel current_card(test::PanelMemory& m) {
  FallbackPortraits portraits;
  return build_unit_card(m.snapshot(), kUnit, true, portraits);
}

TEST(PanelBattlefield, BaselineModelsAreValid) {
  test::PanelMemory m;
  battlefield(m);
  FallbackPortraits portraits;
  const PanelModels models = build_panel_models(m.snapshot(), PanelSwitches{}, portraits, {});
  EXPECT_TRUE(models.commander.valid);
  EXPECT_EQ(models.commander.actor, kCommander);
  EXPECT_EQ(models.commander.spirit_points, 5);
  EXPECT_EQ(models.commander.turn_points, 2);
  EXPECT_EQ(models.commander.name, "Commander"); // no name text
  ASSERT_TRUE(models.primary.valid);
  EXPECT_EQ(models.primary.actor, kUnit);
  EXPECT_EQ(models.primary.health, 10);
  EXPECT_EQ(models.primary.max_health, 20);
  EXPECT_EQ(models.primary.side, 0);
  EXPECT_EQ(models.primary.stats, (std::array<int, 3>{5, 2, 4}));
  ASSERT_TRUE(models.secondary.valid);
  EXPECT_TRUE(models.secondary.terrain);
  EXPECT_EQ(models.secondary.name, "Clear");
  EXPECT_FALSE(models.menu.visible);
  EXPECT_TRUE(models.damage.empty());

  // The memory is the same as for the first call, so only the switches can make these models
  // invalid.
  const PanelModels off = build_panel_models(m.snapshot(), PanelSwitches{false, false, false}, portraits, {});
  EXPECT_FALSE(off.commander.valid);
  EXPECT_FALSE(off.primary.valid);
  EXPECT_FALSE(off.secondary.valid);
}

// --- Commander ----------------------------------------------------------

struct CommanderCase {
  const char* what;
  Change change;
  bool valid;
  std::string name;
  // 0 where the panel shows the commander's portrait and no emblem.
  std::uint32_t emblem;
};

class CommanderPanel : public ::testing::TestWithParam<CommanderCase> {};

TEST_P(CommanderPanel, FollowsTheRules) {
  test::PanelMemory m;
  battlefield(m);
  GetParam().change(m);
  FallbackPortraits portraits;
  const CommanderModel model = build_commander_model(m.snapshot(), portraits);
  EXPECT_EQ(model.valid, GetParam().valid);
  // For a refused panel only the valid flag is compared; the empty name and 0 in those rows are
  // fillers.
  if (GetParam().valid) {
    EXPECT_EQ(model.name, GetParam().name);
    EXPECT_EQ(model.portrait.emblem, GetParam().emblem);
    EXPECT_EQ(model.spirit_points, 5);
    EXPECT_EQ(model.turn_points, 2);
  }
}

// At 0x0203FB04 the scene data has only 0x4FC bytes left before EWRAM ends, which is too few.
// Spirit and turn points are signed 16-bit values, so 0xFFFF is -1 and 0x8000 is -32768; a
// negative value refuses the whole panel and is not shown as 0. The commander's kind, character
// number and address are checked in the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommanderPanel,
    ::testing::Values(
        CommanderCase{"with_commander", [](auto&) {}, true, "Commander", 0},
        CommanderCase{"good_side", [](auto& m) { m.put(kSceneData + 160, 0); }, true, "Forces of Good",
                      kEmblemGood},
        CommanderCase{"evil_side",
                      [](auto& m) {
                        m.put(kSceneData + 160, 0);
                        m.put(0x03003531, 0, 1);
                      },
                      true, "Forces of Evil", kEmblemEvil},
        CommanderCase{"no_side",
                      [](auto& m) {
                        m.put(kSceneData + 160, 0);
                        // Side 2 is neither good nor evil, so without a commander there is nothing
                        // to show.
                        m.put(0x03003531, 2, 1);
                      },
                      false, "", 0},
        CommanderCase{"menu_over_field", [](auto& m) { m.put(kScene, 2); }, true, "Commander", 0},
        CommanderCase{"menu_over_15",
                      [](auto& m) {
                        // Scene 15 is accepted with 15 beneath it, so the battlefield's scene 1 is
                        // not the only one that carries the panel.
                        m.put(kScene, 15);
                        m.put(kUnderlying, 15);
                      },
                      true, "Commander", 0},
        CommanderCase{"other_scene", [](auto& m) { m.put(kScene, 3); }, false, "", 0},
        CommanderCase{"menu_over_other",
                      [](auto& m) {
                        m.put(kScene, 2);
                        m.put(kUnderlying, 3);
                      },
                      false, "", 0},
        CommanderCase{"player_2", [](auto& m) { m.put(0x03003536, 2, 1); }, false, "", 0},
        CommanderCase{"scene_data_high", [](auto& m) { m.put(0x03004898, 0x0203FB04); }, false, "", 0},
        CommanderCase{"scene_data_odd", [](auto& m) { m.put(0x03004898, 0x02010002); }, false, "", 0},
        CommanderCase{"commander_index_3", [](auto& m) { m.put(0x03003A9C, 3, 1); }, false, "", 0},
        CommanderCase{"negative_spirit", [](auto& m) { m.put(0x03003522, 0xFFFF, 2); }, false, "", 0},
        CommanderCase{"negative_turns", [](auto& m) { m.put(0x03003526, 0x8000, 2); }, false, "", 0},
        CommanderCase{"actor_kind_7", [](auto& m) { m.put(kCommander + 8, 7, 1); }, false, "", 0},
        CommanderCase{"character_32", [](auto& m) { m.put(kCommander + 10, 32, 2); }, false, "", 0},
        CommanderCase{"actor_in_iwram", [](auto& m) { m.put(kSceneData + 160, 0x03000000); }, false, "", 0}),
    [](const ::testing::TestParamInfo<CommanderCase>& p) { return std::string(p.param.what); });

struct TurnCase {
  const char* what;
  Change change;
  TurnMode mode;
};

class CommanderTurnMode : public ::testing::TestWithParam<TurnCase> {};

// The set-up for rally and disorder: the ordinary turn, turn counter 8,
// commander 0 acting.
void acting(test::PanelMemory& m, std::uint32_t status, int value) {
  m.put(0x0300351A, 8, 2);
  m.put(0x03003530, 0, 1);
  // Status 1 stands for rally and 4 for disorder, but the signed value written next decides
  // whether it shows. Rally needs a value above 0. Disorder needs 0 or less, so 0xFFF0, which is
  // -16, still counts and 3 does not.
  m.put(kSceneData + 374, status, 1);
  m.put(0x03003434, static_cast<std::uint32_t>(value), 2);
}

TEST_P(CommanderTurnMode, Outline) {
  test::PanelMemory m;
  battlefield(m);
  GetParam().change(m);
  FallbackPortraits portraits;
  const CommanderModel model = build_commander_model(m.snapshot(), portraits);
  ASSERT_TRUE(model.valid);
  EXPECT_EQ(model.turn_mode, GetParam().mode);
}

// The onslaught flag is bit 1 of a byte kept per side, 12 bytes apart. The player's side is 1, so
// only the byte at 0x03003407 + 12 counts; the same value in the first byte belongs to the other
// side, and a 1 in the right byte sets bit 0, which means nothing here.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommanderTurnMode,
    ::testing::Values(
        TurnCase{"none", [](auto&) {}, TurnMode::None},
        TurnCase{"free_move", [](auto& m) { m.put(0x0300352A, 1, 1); }, TurnMode::FreeMove},
        TurnCase{"onslaught", [](auto& m) { m.put(0x03003407 + 12, 2, 1); }, TurnMode::Onslaught},
        TurnCase{"onslaught_other_side", [](auto& m) { m.put(0x03003407, 2, 1); }, TurnMode::None},
        TurnCase{"onslaught_bit_0", [](auto& m) { m.put(0x03003407 + 12, 1, 1); }, TurnMode::None},
        TurnCase{"rally", [](auto& m) { acting(m, 1, 4); }, TurnMode::Rally},
        TurnCase{"rally_without_value", [](auto& m) { acting(m, 1, 0); }, TurnMode::None},
        TurnCase{"disorder", [](auto& m) { acting(m, 4, 0); }, TurnMode::Disorder},
        TurnCase{"disorder_negative_value", [](auto& m) { acting(m, 4, 0xFFF0); }, TurnMode::Disorder},
        TurnCase{"disorder_with_value", [](auto& m) { acting(m, 4, 3); }, TurnMode::None},
        TurnCase{"counter_7",
                 [](auto& m) {
                   // acting() has to run first because it writes the counter as 8. The next line
                   // lowers it to 7, which is still too early for rally.
                   acting(m, 1, 4);
                   m.put(0x0300351A, 7, 2);
                 },
                 TurnMode::None},
        TurnCase{"battle_mode_2",
                 [](auto& m) {
                   acting(m, 1, 4);
                   // Battle mode 2 alone hides the mode, although everything acting() set up still
                   // holds.
                   m.put(0x03004820, 2);
                 },
                 TurnMode::None},
        TurnCase{"other_commander_acting",
                 [](auto& m) {
                   acting(m, 1, 4);
                   // Commander 1 is acting while the panel shows commander 0, so the rally is not
                   // his. This line too has to follow acting(), which writes 0 here.
                   m.put(0x03003530, 1, 1);
                 },
                 TurnMode::None},
        TurnCase{"set_up_phase",
                 [](auto& m) {
                   acting(m, 1, 4);
                   m.put(kSceneData + 375, 4, 1);
                 },
                 TurnMode::None}),
    [](const ::testing::TestParamInfo<TurnCase>& p) { return std::string(p.param.what); });

// --- Unit cards ---------------------------------------------------------

struct HealthCase {
  const char* what;
  int health_byte; // signed byte at actor + 135
  // The maximum before bonuses. The baseline unit has no item and no side bonus, so this is also
  // the maximum on the card.
  int base_health;
  bool valid;
  int health, max_health;
};

class UnitCardHealth : public ::testing::TestWithParam<HealthCase> {};

TEST_P(UnitCardHealth, IsNeverNegativeAndWithinTheMaximum) {
  test::PanelMemory m;
  battlefield(m);
  // The cast keeps the low byte: -5 is stored as 0xFB, and the builder has to read it as signed.
  m.put(kUnit + 135, static_cast<std::uint32_t>(GetParam().health_byte), 1);
  m.put(kStats5 + 32, static_cast<std::uint32_t>(GetParam().base_health), 1);
  const UnitCardModel card = current_card(m);
  EXPECT_EQ(card.valid, GetParam().valid);
  if (GetParam().valid) {
    EXPECT_EQ(card.health, GetParam().health);
    EXPECT_EQ(card.max_health, GetParam().max_health);
  }
}

// Health below 0 is shown as 0, but health above the maximum is taken for broken data: 21 of 20
// refuses the card and is not cut down to 20. The maximum has to lie between 1 and 127, and the
// rows try both ends and the values just outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitCardHealth,
    ::testing::Values(HealthCase{"some", 10, 20, true, 10, 20},
                      HealthCase{"negative_shows_0", -5, 20, true, 0, 20},
                      HealthCase{"zero", 0, 20, true, 0, 20}, HealthCase{"full", 20, 20, true, 20, 20},
                      HealthCase{"above_maximum", 21, 20, false, 0, 0},
                      HealthCase{"maximum_0", 0, 0, false, 0, 0}, HealthCase{"maximum_1", 0, 1, true, 0, 1},
                      HealthCase{"maximum_127", 0, 127, true, 0, 127},
                      HealthCase{"maximum_128", 0, 128, false, 0, 0}),
    [](const ::testing::TestParamInfo<HealthCase>& p) { return std::string(p.param.what); });

struct CardRuleCase {
  const char* what;
  Change change;
};

class UnitCardRefused : public ::testing::TestWithParam<CardRuleCase> {};

TEST_P(UnitCardRefused, IsInvalid) {
  test::PanelMemory m;
  battlefield(m);
  ASSERT_TRUE(current_card(m).valid);
  GetParam().change(m);
  const UnitCardModel card = current_card(m);
  EXPECT_FALSE(card.valid);
  EXPECT_EQ(card, UnitCardModel{}); // nothing half-filled
}

// Flags 0x12 keep the selectable bit 0x10 and add 0x02, which marks a busy actor. Kind 5 refuses
// character 36, while the commander's kind 6 already refuses 32. The stats pointer 0xFFFFFFF0 plus
// 32 for character 2 wraps round to 0x10, so the range check must hold when the sum overflows.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitCardRefused,
    ::testing::Values(CardRuleCase{"menu_scene", [](auto& m) { m.put(kScene, 2); }},
                      CardRuleCase{"next_scene_pending", [](auto& m) { m.put(kNextScene, 129); }},
                      CardRuleCase{"player_2", [](auto& m) { m.put(0x03003536, 2, 1); }},
                      CardRuleCase{"scene_data_high", [](auto& m) { m.put(0x03004898, 0x0203FB04); }},
                      CardRuleCase{"player_locked", [](auto& m) { m.put(kSceneData + 360, 0x200); }},
                      CardRuleCase{"not_selectable", [](auto& m) { m.put(kUnit + 12, 0x00); }},
                      CardRuleCase{"busy", [](auto& m) { m.put(kUnit + 12, 0x12); }},
                      CardRuleCase{"kind_4", [](auto& m) { m.put(kUnit + 8, 4, 1); }},
                      CardRuleCase{"character_36", [](auto& m) { m.put(kUnit + 10, 36, 2); }},
                      CardRuleCase{"item_32", [](auto& m) { m.put(kStats5 + 32 + 12, 32, 1); }},
                      CardRuleCase{"not_on_roster", [](auto& m) { m.put(0x08001200, 0x09090909); }},
                      CardRuleCase{"ai_record_high", [](auto& m) { m.put(0x03007434, 0x0203FA84); }},
                      CardRuleCase{"bonus_level_3", [](auto& m) { m.put(kSceneData + 1133, 3, 1); }},
                      CardRuleCase{"stats_outside_rom", [](auto& m) { m.put(0x08A0C230, 0xFFFFFFF0u); }}),
    [](const ::testing::TestParamInfo<CardRuleCase>& p) { return std::string(p.param.what); });

struct StatCase {
  const char* what;
  Change change;
  int max_health;
  std::array<int, 3> stats; // sword, bow, foot
};

class UnitCardStats : public ::testing::TestWithParam<StatCase> {};

// Equipment in slot 2: health +5, sword +1, foot +2, weapon +2.
void equip(test::PanelMemory& m) {
  // Gives character 2 item 3. Slots are 40 bytes long, so kSlots + 80 is slot 2. The card then
  // shows maximum 20 + 5 = 25, sword 5 + 1 + 2 = 8 with the weapon counted in, and foot 4 + 2 = 6.
  m.put(kStats5 + 32 + 12, 3, 1);
  m.put(kSlots + 80 + 2, 5, 2);
  m.put(kSlots + 80 + 6, 1, 1);
  m.put(kSlots + 80 + 10, 2, 1);
  m.put(kSlots + 80 + 22, 2, 1);
}

// The AI side bonus for side 0 at `level`.
void side_bonus(test::PanelMemory& m, std::uint32_t level) {
  // The bonus needs the AI switched on and playing the unit's own side. The unit is on side 0, so
  // a 1 at offset 1401 takes the bonus away.
  m.put(kAi + 1398, 1, 1);
  m.put(kAi + 1401, 0, 1);
  m.put(kSceneData + 1133, level, 1);
}

TEST_P(UnitCardStats, AddUpTheGamesBonuses) {
  test::PanelMemory m;
  battlefield(m);
  GetParam().change(m);
  const UnitCardModel card = current_card(m);
  ASSERT_TRUE(card.valid);
  EXPECT_EQ(card.max_health, GetParam().max_health);
  EXPECT_EQ(card.stats, GetParam().stats);
}

// Side bonus level 2 adds 50 percent of 20 health, giving 30, and 3 to the sword, giving 8. A
// modifier byte of 0xF0 is -16, which would take the sword to -11 and the foot to -12; both stop
// at 0. Cursor action 32 raises the foot from 4 to 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitCardStats,
    ::testing::Values(
        StatCase{"plain", [](auto&) {}, 20, {5, 2, 4}}, StatCase{"equipped", equip, 25, {8, 2, 6}},
        StatCase{"equipment_without_slot",
                 [](auto& m) {
                   equip(m);
                   // Item records are 8 bytes long. A 1 in byte 3 of item 3 makes the card ignore
                   // the slot, so all the values written by equip() drop out and the plain stats
                   // return.
                   m.put(0x08001300 + 8 * 3 + 3, 1, 1);
                 },
                 20,
                 {5, 2, 4}},
        StatCase{"weapon_put_away",
                 [](auto& m) {
                   equip(m);
                   // With the weapon put away its 2 is lost, but the slot's own sword point stays:
                   // 5 + 1 = 6. Health and foot keep their bonuses.
                   m.put(kUnit + 122, 1, 1);
                 },
                 25,
                 {6, 2, 6}},
        StatCase{"roster_leader_uses_slot_0",
                 [](auto& m) {
                   equip(m);
                   // Character 2 now leads the roster and uses slot 0, where only health 9 is set.
                   // The maximum becomes 20 + 9 = 29, and nothing from slot 2 counts.
                   m.put(0x030048F6, 2, 1);
                   m.put(kSlots + 2, 9, 2);
                 },
                 29,
                 {5, 2, 4}},
        StatCase{"side_bonus_level_2", [](auto& m) { side_bonus(m, 2); }, 30, {8, 2, 4}},
        StatCase{"side_bonus_in_battle_mode_1",
                 [](auto& m) {
                   side_bonus(m, 1);
                   // Battle mode 1 drops the health percentage but keeps the sword bonus: at level
                   // 1 the maximum stays 20 and the sword is 5 + 2 = 7.
                   m.put(0x03004820, 1);
                 },
                 20,
                 {7, 2, 4}},
        StatCase{"side_bonus_other_side",
                 [](auto& m) {
                   side_bonus(m, 2);
                   m.put(kAi + 1401, 1, 1);
                 },
                 20,
                 {5, 2, 4}},
        StatCase{"group_bits", [](auto& m) { m.put(0x03003407, 2, 1); }, 20, {7, 4, 4}},
        StatCase{"group_1_bits",
                 [](auto& m) {
                   m.put(0x03003407 + 92, 2, 1);
                   // Group records are 92 bytes apart. The unit's 5 matches the 5 written into
                   // record 1 on the next line, so the bit set in that record adds 2 to sword and
                   // bow.
                   m.put(kUnit + 260, 5, 2);
                   m.put(0x03003430 + 92, 5, 1);
                 },
                 20,
                 {7, 4, 4}},
        StatCase{"group_by_position",
                 [](auto& m) {
                   m.put(0x03003407 + 92 * 2, 2, 1);
                   // 0xFFFF names no group, so the unit is matched by place: the 200 written into
                   // record 2 agrees with its position of (200, 200).
                   m.put(kUnit + 260, 0xFFFF, 2);
                   m.put(0x03003424 + 92 * 2, 200, 2);
                 },
                 20,
                 {7, 4, 4}},
        StatCase{"no_group", [](auto& m) { m.put(kUnit + 260, 1, 2); }, 20, {5, 2, 4}},
        StatCase{"terrain",
                 [](auto& m) {
                   m.put(0x030033FC, 0xFD, 1); // bow -3: 2 - 3 counts as 0
                   m.put(0x030033FF, 0xFF, 1); // foot -1
                 },
                 20,
                 {5, 0, 3}},
        StatCase{"bow_limited_to_1",
                 [](auto& m) {
                   // Bit 14 holds the bow at 1, although its base is 2 and byte 130 holds 3.
                   m.put(kUnit + 104, 1u << 14);
                   m.put(kUnit + 130, 3, 1);
                 },
                 20,
                 {5, 1, 4}},
        StatCase{"bow_put_away", [](auto& m) { m.put(kUnit + 124, 1, 1); }, 20, {5, 0, 4}},
        StatCase{"sword_never_negative", [](auto& m) { m.put(kUnit + 139, 0xF0, 1); }, 20, {0, 2, 4}},
        StatCase{"foot_never_negative", [](auto& m) { m.put(kUnit + 131, 0xF0, 1); }, 20, {5, 2, 0}},
        StatCase{"foot_base_1_stays",
                 [](auto& m) {
                   // A base foot of 1 is final: the 5 at offset 131, the byte that lowers the foot
                   // in the case above, does not raise it.
                   m.put(kStats5 + 32 + 10, 1, 1);
                   m.put(kUnit + 131, 5, 1);
                 },
                 20,
                 {5, 2, 1}},
        StatCase{"cursor_action_32", [](auto& m) { m.put(kCursor + 77, 32, 1); }, 20, {5, 2, 7}}),
    [](const ::testing::TestParamInfo<StatCase>& p) { return std::string(p.param.what); });

// --- Which actors the cards show -----------------------------------------

struct SourceCase {
  const char* what;
  Change change;
  std::uint32_t primary, secondary; // actors; 0 for an invalid card
  bool terrain;
};

class UnitCardSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(UnitCardSources, PickTheActors) {
  test::PanelMemory m;
  battlefield(m);
  GetParam().change(m);
  FallbackPortraits portraits;
  // Both start as empty cards with actor 0, which is what a row expects where its actor is 0.
  UnitCardModel primary, secondary;
  build_unit_cards(m.snapshot(), portraits, primary, secondary);
  EXPECT_EQ(primary.actor, GetParam().primary);
  EXPECT_EQ(primary.valid, GetParam().primary != 0);
  EXPECT_EQ(secondary.actor, GetParam().secondary);
  EXPECT_EQ(secondary.valid, GetParam().secondary != 0);
  EXPECT_EQ(secondary.terrain, GetParam().terrain);
}

// The second card takes an engaged unit, the cursor's selected actor or a unit on the cursor's
// tile, and falls back to the terrain when none of them applies. A terrain card carries the cursor
// as its actor. If the flags are not a cursor's, or the cursor is above the map, there is no
// second card at all, while the first card stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitCardSources,
    ::testing::Values(SourceCase{"cursor_on_empty_tile", [](auto&) {}, kUnit, kCursor, true},
                      SourceCase{"cursor_selected", [](auto& m) { m.put(kCursor + 96, kCommander); }, kUnit,
                                 kCommander, false},
                      SourceCase{"selected_without_flag",
                                 [](auto& m) {
                                   m.put(kCursor + 96, kCommander);
                                   // Without flag 0x10 the selected actor is passed over and the
                                   // card falls back to the terrain.
                                   m.put(kCommander + 12, 0);
                                 },
                                 kUnit, kCursor, true},
                      SourceCase{"cursor_on_unit_tile",
                                 [](auto& m) {
                                   m.put(kCursor + 24, 205 << 16); // tile (12, 10), where the unit stands
                                   // (195 - 32) / 16 gives row 10, the same as for the unit's y of
                                   // 200. Tiles are compared, not pixels.
                                   m.put(kCursor + 28, 195 << 16);
                                 },
                                 kUnit, kUnit, false},
                      SourceCase{"engagement",
                                 [](auto& m) {
                                   // In an engagement the first card leaves the current unit and
                                   // shows the actor at offset 28, and the second shows the one at
                                   // offset 24.
                                   m.put(kSceneData + 24, kUnit);
                                   m.put(kSceneData + 28, kCommander);
                                 },
                                 kCommander, kUnit, false},
                      SourceCase{"engagement_needs_both_kinds",
                                 [](auto& m) {
                                   m.put(kSceneData + 24, kUnit);
                                   // Two actors of kind 5 make no engagement, so both cards show
                                   // what they did in the baseline.
                                   m.put(kSceneData + 28, kUnit);
                                 },
                                 kUnit, kCursor, true},
                      SourceCase{"not_a_cursor", [](auto& m) { m.put(kCursor + 12, 0x10, 1); }, kUnit, 0,
                                 false},
                      SourceCase{"map_tile_under_map_top", [](auto& m) { m.put(kCursor + 28, 31 << 16); },
                                 kUnit, 0, false}),
    [](const ::testing::TestParamInfo<SourceCase>& p) { return std::string(p.param.what); });

// --- Terrain card -------------------------------------------------------

struct TerrainCase {
  const char* what;
  int id;
  int cost;
  int modifier; // the ROM's s16, shown negated
  bool valid;
};

class TerrainCard : public ::testing::TestWithParam<TerrainCase> {};

TEST_P(TerrainCard, DescribesOnlyKnownCostsAndModifiers) {
  test::PanelMemory m;
  battlefield(m);
  const auto id = static_cast<std::uint32_t>(GetParam().id);
  // Column 2 starts 2 x 704 bytes into the cells and row 2 another 2 x 22 bytes on; the terrain
  // number is byte 20 of the cell.
  m.put(kCells + 704 * 2 + 22 * 2 + 20, id, 1); // the cursor's tile (2, 2)
  // The known terrains are 0 to 9. Nothing is written for 10, since the number itself has to be
  // refused before its record is used.
  if (id < 10) {
    m.put(0x080547AC + 8 * id, static_cast<std::uint32_t>(GetParam().cost), 1);
    // The modifier is a signed 16-bit value 4 bytes into the 8-byte terrain record; -3 is stored
    // as 0xFFFD.
    m.put(0x080547B0 + 8 * id, static_cast<std::uint32_t>(GetParam().modifier), 2);
  }
  const UnitCardModel card = build_terrain_card(m.snapshot(), kCursor);
  EXPECT_EQ(card.valid, GetParam().valid);
  EXPECT_EQ(card.terrain, GetParam().valid);
  if (GetParam().valid) {
    EXPECT_EQ(card.movement_cost, GetParam().cost);
    // A modifier of -3 is shown as a ranged defence of 3.
    EXPECT_EQ(card.ranged_defence, -GetParam().modifier);
  }
}

// Costs 2, 3 and 200 are accepted, and 1, 4 and 199 are tried as their refused neighbours.
// Modifiers are accepted at -3 and 1, while -4 and 2, one step further out, refuse the card.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerrainCard,
    ::testing::Values(TerrainCase{"clear", 0, 2, 0, true}, TerrainCase{"slowed", 1, 3, -3, true},
                      TerrainCase{"blocked", 8, 200, 1, true}, TerrainCase{"cost_1", 9, 1, 0, false},
                      TerrainCase{"cost_4", 3, 4, 0, false}, TerrainCase{"cost_199", 4, 199, 0, false},
                      TerrainCase{"modifier_2", 2, 2, 2, false},
                      TerrainCase{"modifier_minus_4", 2, 3, -4, false},
                      TerrainCase{"id_10", 10, 0, 0, false}),
    [](const ::testing::TestParamInfo<TerrainCase>& p) { return std::string(p.param.what); });

TEST(TerrainCardName, NamesTheTerrain) {
  test::PanelMemory m;
  battlefield(m);
  const char* names[] = {"Clear", "Rough", "Woods", "Mud",     "Water",
                         "Grass", "Fort",  "Ruins", "Blocked", "Ladder"};
  for (std::uint32_t id = 0; id < 10; ++id) {
    m.put(kCells + 704 * 2 + 22 * 2 + 20, id, 1);
    // A card is only filled for a known cost, so each terrain gets 3 to make its name appear.
    m.put(0x080547AC + 8 * id, 3, 1);
    EXPECT_EQ(build_terrain_card(m.snapshot(), kCursor).name, names[id]);
  }
}

struct MapCase {
  const char* what;
  Change change;
};

class TerrainMapRefused : public ::testing::TestWithParam<MapCase> {};

TEST_P(TerrainMapRefused, LeavesTheCardInvalid) {
  test::PanelMemory m;
  battlefield(m);
  ASSERT_TRUE(build_terrain_card(m.snapshot(), kCursor).valid);
  GetParam().change(m);
  EXPECT_FALSE(build_terrain_card(m.snapshot(), kCursor).valid);
}

// The rows follow the way from the map record to the cell. Columns and rows count from 0, so a
// limit of 2 already shuts out column or row 2. At 0x0203FF90 only 112 bytes are left for 32
// pointers that need 128, and at 0x0203FE00 only 512 for a column of 704. A column at 0xFFFFFF00
// plus 704 wraps round to 0x1C0, which would pass a plain comparison of its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerrainMapRefused,
    ::testing::Values(MapCase{"record_high", [](auto& m) { m.put(0x03004818, 0x0203FFE8); }},
                      MapCase{"tile_size_0", [](auto& m) { m.put(kMap + 26, 0, 1); }},
                      MapCase{"bound_257", [](auto& m) { m.put(kMap + 24, 257, 2); }},
                      MapCase{"x_bit_15", [](auto& m) { m.put(kCursor + 24, 0x8000u << 16); }},
                      MapCase{"y_above_map", [](auto& m) { m.put(kCursor + 28, 31 << 16); }},
                      MapCase{"column_past_bound", [](auto& m) { m.put(kMap + 24, 2, 2); }},
                      MapCase{"column_past_width", [](auto& m) { m.put(kMap + 12, 2); }},
                      MapCase{"row_past_height", [](auto& m) { m.put(kMap + 16, 2); }},
                      MapCase{"columns_outside_ewram", [](auto& m) { m.put(kMap, 0x0203FF90); }},
                      MapCase{"column_record_outside_ewram",
                              [](auto& m) { m.put(kColumns + 8, 0x0203FE00); }},
                      MapCase{"column_record_near_top", [](auto& m) { m.put(kColumns + 8, 0xFFFFFF00u); }}),
    [](const ::testing::TestParamInfo<MapCase>& p) { return std::string(p.param.what); });

// --- Battle menu --------------------------------------------------------

// A menu scene over the battlefield: kind 0, three items, 10 x 5 cells at
// (2, 3), the second item current, selection 1.
void menu(test::PanelMemory& m) {
  m.put(kScene, 2);
  m.put(kNextScene, 2);
  m.put(kSelection, 1);
  m.put(kSceneData + 822, 3, 1);
  m.put(kSceneData + 827, 0, 1);
  m.put(kSceneData + 828, 1, 1);
  m.put(kSceneData + 823, 2, 1);
  m.put(kSceneData + 824, 3, 1);
  // Sizes and positions count cells of 8 pixels: 5 cells are 40 pixels high, enough for three
  // lines of 10.
  m.put(kSceneData + 720, 10, 1);
  m.put(kSceneData + 721, 5, 1);
  // Eleven entries are filled although the menu has three items, because one case raises the count
  // to 11. The text numbers take offsets 840 to 861 and the flags follow directly at 862.
  for (std::uint32_t i = 0; i < 11; ++i) {
    m.put(kSceneData + 840 + 2 * i, 400 + i, 2);
    m.put(kSceneData + 862 + i, i % 2, 1);
  }
}

struct MenuCase {
  const char* what;
  Change change;
  bool visible;
  int selection;
  std::vector<int> offsets; // of the listed items
  std::vector<std::uint16_t> ids;
};

class BattleMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(BattleMenu, ListsItsItems) {
  test::PanelMemory m;
  battlefield(m);
  menu(m);
  GetParam().change(m);
  const BattleMenuModel model = build_battle_menu(m.snapshot());
  ASSERT_EQ(model.visible, GetParam().visible);
  if (!model.visible) {
    // A hidden menu must equal an empty model, so that no field read before the refusal is left in
    // it.
    EXPECT_EQ(model, BattleMenuModel{});
    return;
  }
  EXPECT_EQ(model.selection, GetParam().selection);
  std::vector<int> offsets;
  std::vector<std::uint16_t> ids;
  for (const MenuItemModel& item : model.items) {
    offsets.push_back(item.offset);
    ids.push_back(item.text_id);
  }
  EXPECT_EQ(offsets, GetParam().offsets);
  EXPECT_EQ(ids, GetParam().ids);
}

// The menu has to fit the screen's 30 x 20 cells: x 20 plus width 10 is just 30, while x 21, or y
// 16 with height 5, goes past the edge. Kinds 3 and 4 list only the current item and report
// selection -1. Items that do not fit the height are left out: 3 cells are 24 pixels, so the line
// from 20 to 30 is dropped and offsets 0 and 10 remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, BattleMenu,
    ::testing::Values(
        MenuCase{"list", [](auto&) {}, true, 1, {0, 10, 20}, {400, 401, 402}},
        MenuCase{
            "menu_over_15", [](auto& m) { m.put(kUnderlying, 15); }, true, 1, {0, 10, 20}, {400, 401, 402}},
        MenuCase{"request_pending",
                 [](auto& m) { m.put(kNextScene, 129); },
                 true,
                 1,
                 {0, 10, 20},
                 {400, 401, 402}},
        MenuCase{"eleven_items",
                 [](auto& m) {
                   m.put(kSceneData + 822, 11, 1);
                   m.put(kSceneData + 721, 14, 1); // 112 pixels: 11 lines of 10
                 },
                 true,
                 1,
                 {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
                 {400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410}},
        MenuCase{"twelve_items", [](auto& m) { m.put(kSceneData + 822, 12, 1); }, false, 0, {}, {}},
        MenuCase{"no_items", [](auto& m) { m.put(kSceneData + 822, 0, 1); }, false, 0, {}, {}},
        MenuCase{"kind_1", [](auto& m) { m.put(kSceneData + 827, 1, 1); }, false, 0, {}, {}},
        MenuCase{"kind_5", [](auto& m) { m.put(kSceneData + 827, 5, 1); }, false, 0, {}, {}},
        MenuCase{
            "kind_3_current_only", [](auto& m) { m.put(kSceneData + 827, 3, 1); }, true, -1, {10}, {401}},
        MenuCase{"kind_4_current_only",
                 [](auto& m) {
                   m.put(kSceneData + 827, 4, 1);
                   // Item 2 keeps offset 20, its place in the full list, although it is the only
                   // one listed.
                   m.put(kSceneData + 828, 2, 1);
                 },
                 true,
                 -1,
                 {20},
                 {402}},
        MenuCase{"kind_2_heights",
                 [](auto& m) {
                   m.put(kSceneData + 827, 2, 1);
                   // Kind 2 does not use lines of 10 pixels. With these four words the second item
                   // is at 8 + 4 = 12 and the third 3 + 3 further on, at 18.
                   m.put(kSceneData + 728, 8);
                   m.put(kSceneData + 732, 4);
                   m.put(kSceneData + 736, 3);
                   m.put(kSceneData + 740, 3);
                 },
                 true,
                 1,
                 {0, 12, 18},
                 {400, 401, 402}},
        MenuCase{
            "item_below_menu", [](auto& m) { m.put(kSceneData + 721, 3, 1); }, true, 1, {0, 10}, {400, 401}},
        MenuCase{"too_narrow", [](auto& m) { m.put(kSceneData + 720, 2, 1); }, false, 0, {}, {}},
        MenuCase{"three_cells_wide",
                 [](auto& m) { m.put(kSceneData + 720, 3, 1); },
                 true,
                 1,
                 {0, 10, 20},
                 {400, 401, 402}},
        MenuCase{"too_low", [](auto& m) { m.put(kSceneData + 721, 1, 1); }, false, 0, {}, {}},
        MenuCase{"past_the_right_edge", [](auto& m) { m.put(kSceneData + 823, 21, 1); }, false, 0, {}, {}},
        MenuCase{"at_the_right_edge",
                 [](auto& m) { m.put(kSceneData + 823, 20, 1); },
                 true,
                 1,
                 {0, 10, 20},
                 {400, 401, 402}},
        MenuCase{"past_the_bottom", [](auto& m) { m.put(kSceneData + 824, 16, 1); }, false, 0, {}, {}},
        MenuCase{"substate_6", [](auto& m) { m.put(kSubstate, 6); }, false, 0, {}, {}},
        MenuCase{"on_battlefield", [](auto& m) { m.put(kScene, 1); }, false, 0, {}, {}},
        MenuCase{"over_other_scene", [](auto& m) { m.put(kUnderlying, 3); }, false, 0, {}, {}},
        MenuCase{"scene_data_high", [](auto& m) { m.put(0x03004898, 0x0203FC04); }, false, 0, {}, {}}),
    [](const ::testing::TestParamInfo<MenuCase>& p) { return std::string(p.param.what); });

TEST(BattleMenuItems, CarryTheirFlags) {
  test::PanelMemory m;
  battlefield(m);
  menu(m);
  const BattleMenuModel model = build_battle_menu(m.snapshot());
  // Stops the test if the list is shorter, because items 0 and 1 are read directly below.
  ASSERT_EQ(model.items.size(), 3u);
  EXPECT_EQ(model.items[0].flags, 0);
  EXPECT_EQ(model.items[1].flags, 1);
  EXPECT_EQ(model.kind, 0);
  EXPECT_EQ(model.item_count, 3);
  EXPECT_EQ(model.current_item, 1);
  EXPECT_EQ(model.x_cells, 2);
  EXPECT_EQ(model.y_cells, 3);
  EXPECT_EQ(model.width_cells, 10);
  EXPECT_EQ(model.height_cells, 5);
}

} // namespace
} // namespace velmora
