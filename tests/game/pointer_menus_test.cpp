// The menus as the pointer sees them, over guest memory laid out by hand:
// each scene's hit test at the edges of its areas (both ends inside, one
// pixel beyond outside) and its refusals, the battle menu's states and
// identity, and the key each scene's layout calls for to move a selection
// towards a target.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/guest_addresses.hpp"
#include "game/pointer_menus.hpp"
#include "panel_memory.hpp"

namespace velmora {
namespace {

using namespace guest_menus;

// The scene record most cases use. It is word aligned and far below the end of EWRAM, so a refused
// hit in those cases comes from the scene's own fields and not from the address of the record.
constexpr std::uint32_t kData = 0x02010000;
constexpr std::uint32_t kSel = guest::kSelection;
// Key masks in the bit order of the GBA key register, where R (256) comes before L (512). A set
// bit means pressed here, the opposite of the register itself.
constexpr std::uint16_t kA = 1, kB = 2, kRight = 16, kLeft = 32, kUp = 64, kDown = 128, kR = 256, kL = 512;
// Negative, so it cannot collide with a real item index, which starts at 0.
constexpr int kMiss = -1;

// One write into guest memory. A scene's state is a list of these, written in order, so a later
// poke to the same address replaces an earlier one.
struct Poke {
  std::uint32_t address, value;
  // Bytes written. Neighbouring byte fields, such as the enabled flags of the three tabs, need
  // width 1: a four-byte write to the first would also overwrite the next two.
  int width = 4;
};

// A point and what the hit test must find there (index kMiss: nothing).
struct Probe {
  // Screen pixel, then the expected item. Points just off the screen (x -1 or 240, y 160) are used
  // too and must miss.
  int x, y, index;
  // The defaults from here on describe the commonest hit: kind 3, the selection word, confirmed
  // with A. A probe such as {20, 32, 0, 8} therefore changes only the kind.
  int kind = 3;
  std::uint32_t address = kSel;
  // Keys that confirm the item once it is selected. 0 is expected where a hit carries none, as for
  // the carousel and the tabs and list of scene 23.
  std::uint16_t confirm = kA;
  // The second coordinate of a hit. In scene 13 it is the row, with the index as the column: (48,
  // 82) must give index 0, second 1.
  int second = 0;
};

// One memory state and the points tried against it. Probing writes nothing to the memory, so the
// probes of a case do not depend on their order.
struct SceneCase {
  std::string name;
  std::vector<Poke> pokes;
  std::vector<Probe> probes;
};

// Builds guest memory by hand and queries the menu functions on it. A test calls scene() first,
// which starts from new memory, then layers further pokes with apply(), and then either runs
// check() over a table of points or asks the functions directly through live(). Calling apply()
// before scene() would lose the pokes.
class MenuMemory : public ::testing::Test {
protected:
  // Scene `scene` settled, with the scene data at kData.
  void scene(std::uint32_t code, std::initializer_list<Poke> pokes = {}) {
    // A new memory for each call, so that the tables can loop over many cases without the fields
    // of one case leaking into the next.
    memory_ = test::PanelMemory(0x1000);
    memory_.put(guest::kScene, code);
    // Equal current and next scene is what makes the scene settled. Cases that poke another next
    // scene, such as 129, expect the hit test to refuse although everything else is in place.
    memory_.put(guest::kNextScene, code);
    memory_.put(guest::kSceneDataAddress, kData);
    // Last, so that a case can override the words just written, as the record address cases do
    // with kSceneDataAddress.
    apply(pokes);
  }
  // Order matters: battle_list(2) followed by a poke of 21 to kBattleColumn leaves column 21,
  // because the second write replaces the 2 that the list put there.
  void apply(const std::vector<Poke>& pokes) {
    for (const Poke& p : pokes) {
      memory_.put(p.address, p.value, p.width);
    }
  }
  // Converting to a vector picks the overload above. Passing the initializer list on as it is
  // would make this function call itself without end.
  void apply(std::initializer_list<Poke> pokes) { apply(std::vector<Poke>(pokes)); }
  // Fetched anew for each query in these tests, so no expectation depends on whether a GuestMemory
  // taken earlier still shows later pokes.
  GuestMemory live() { return memory_.live(); }
  // The default CarouselMemory remembers no hover, so a carousel probe gets a fresh step from the
  // current selection.
  void check(const SceneCase& c, const CarouselMemory& carousel = {}) {
    for (const Probe& p : c.probes) {
      const std::optional<MenuHit> hit = menu_hit_test(live(), p.x, p.y, carousel);
      const std::string where = c.name + " at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
      // For a miss the other fields of the probe mean nothing, so only the absence of a hit is
      // checked before going on to the next point.
      if (p.index == kMiss) {
        EXPECT_FALSE(hit.has_value()) << where << " hit index " << (hit ? hit->index : 0);
        continue;
      }
      // Guards the dereferences below. A fatal failure returns from check() only: the remaining
      // probes of this case are skipped, but a caller's loop still goes on with its next case.
      ASSERT_TRUE(hit.has_value()) << where;
      EXPECT_EQ(hit->index, p.index) << where;
      EXPECT_EQ(hit->kind, p.kind) << where;
      // The address is part of the contract with selection_step, which is given it back to read
      // the current selection. A right index with the wrong address would steer the wrong word.
      EXPECT_EQ(hit->address, p.address) << where;
      EXPECT_EQ(hit->confirm_keys, p.confirm) << where;
      EXPECT_EQ(hit->second, p.second) << where;
    }
  }

  test::PanelMemory memory_{0x1000};
};

// A battle-menu list at cell (2, 3), 10 cells wide, n items.
std::vector<Poke> battle_list(int n, int code = 0, int substate = 4) {
  // Cells are 8 pixels and items 10 high. Column 2 puts the window at x 16 and width 10 ends it at
  // 96; the items are hit 4 pixels inside, x 20 to 91. Row 3 is y 24, and the first item starts 8
  // below, at 32, so three items cover 32 to 61. Substate 4 is the ready state; with 2 or 3 the
  // list is present but not ready. Bit 0 of the code makes item 0 a title, which is not hit unless
  // it is the only item.
  return {{guest::kSubstate, static_cast<std::uint32_t>(substate)},
          {kData + kBattleColumn, 2, 1},
          {kData + kBattleRow, 3, 1},
          {kData + kBattleWidth, 10, 1},
          {kData + kBattleCount, static_cast<std::uint32_t>(n), 1},
          {kData + kBattleKind, 0, 1},
          {kData + kBattleCode, static_cast<std::uint32_t>(code), 1}};
}

// The two-button confirmation: item 1 at (140, 100), item 2 at (80, 100).
std::vector<Poke> two_buttons() {
  // Kind, count, code, substate and both text numbers must match together: the state tests change
  // them one at a time, or swap the texts, and expect a refusal. Texts are two bytes per item, and
  // offsets are eight, x then y, so item 1 is at +8 and +12. Item 1 is the right-hand button,
  // which is why moving from 1 to 2 is a press of Left. The two areas meet in the middle, with x
  // 119 belonging to item 2 and x 120 to item 1.
  return {{guest::kSubstate, 4},
          {kData + kBattleKind, 2, 1},
          {kData + kBattleCount, 3, 1},
          {kData + kBattleCode, 3, 1},
          {kData + kBattleTexts + 2, 219, 2},
          {kData + kBattleTexts + 4, 218, 2},
          {kData + kButtonOffsets + 8, 140},
          {kData + kButtonOffsets + 12, 100},
          {kData + kButtonOffsets + 16, 80},
          {kData + kButtonOffsets + 20, 100}};
}

// Actor records that the roster's entries point to, kept well away from the scene record so that
// pokes into one do not disturb the other.
constexpr std::uint32_t kActor0 = 0x02020000, kActor1 = 0x02020140, kActor2 = 0x02020280;

// Scene 23 shown on tab `tab`, tabs enabled as given, three list entries at
// y 40, 60 and 100 (the last one not counted: bit 0 of its flags clear).
std::vector<Poke> roster(int tab, int enabled0, int enabled1, int enabled2) {
  // An actor's y is 16.16 fixed point, hence the shift by 16. An entry is hit from 9 pixels above
  // its y to 24 below, unless the next one begins sooner: the entry at 60 covers 51 to 84, while
  // the one at 40 starts at 31 and is cut at 50 instead of reaching 64. The count stays 3 although
  // the third actor has bit 0 clear, so skipping it must come from the flag and not from the
  // count.
  return {{kData + kRosterReady, 1, 1},
          {kData + kRosterTab, static_cast<std::uint32_t>(tab), 1},
          {kData + kRosterTabEnabled, static_cast<std::uint32_t>(enabled0), 1},
          {kData + kRosterTabEnabled + 1, static_cast<std::uint32_t>(enabled1), 1},
          {kData + kRosterTabEnabled + 2, static_cast<std::uint32_t>(enabled2), 1},
          {kData + kRosterCount, 3, 1},
          {kData + kRosterEntries, kActor0},
          {kData + kRosterEntries + 4, kActor1},
          {kData + kRosterEntries + 8, kActor2},
          {kActor0 + guest::kActorFlags, 1},
          {kActor0 + guest::kActorY, 40u << 16},
          {kActor1 + guest::kActorFlags, 0x11},
          {kActor1 + guest::kActorY, 60u << 16},
          {kActor2 + guest::kActorFlags, 0x10},
          {kActor2 + guest::kActorY, 100u << 16}};
}

// Each area is probed on its border pixels and one pixel outside them, so an area off by a single
// pixel fails. Refusals use a point that would hit if the state were valid; otherwise the miss
// would prove nothing.
TEST_F(MenuMemory, EveryHitTestTakesBothEndsOfItsAreasAndNothingBeyond) {
  // Not every scene keeps its selection in kSelection. Some use kMenuIndex, and scene 23 has one
  // byte for its tab and another for its list inside the scene record.
  const std::uint32_t mi = kMenuIndex, tab = kData + kRosterTab, list = kData + kRosterSelection;
  // Scene codes repeat, with one entry per state of the scene. Two layouts worth tracing: scene 17
  // is a grid of 40-pixel cells, four to a row from (40, 32), so (119, 111) is row 1, column 1,
  // item 5, and (120, 72) would be item 6, which a grid of six does not have. Scene 19 steps from
  // the current tab and wraps among 0 to 5: with 5 selected, the left corner gives 4 and the right
  // corner gives 0.
  const std::vector<std::pair<std::uint32_t, SceneCase>> cases = {
      {2,
       {"battle list",
        battle_list(3),
        {{20, 32, 0, 8}, {19, 32, kMiss}, {20, 31, kMiss}, {50, 41, 0, 8}, {50, 42, 1, 8}, {91, 61, 2, 8},
         {92, 61, kMiss}, {91, 62, kMiss}}}},
      {2, {"battle list with a title", battle_list(3, 1), {{20, 32, kMiss}, {20, 42, 1, 8}}}},
      {2, {"battle list of one with a title", battle_list(1, 1), {{20, 32, 0, 8}}}},
      {2, {"battle list still opening", battle_list(3, 0, 3), {{50, 40, kMiss}}}},
      {2,
       {"battle list too low",
        [] {
          // With row 15 the first item would start at y 128 and the second at 138, so the probe at
          // y 140 would land on the second item. The miss shows that a list running off the screen
          // is refused as a whole, not just cut at the edge.
          auto p = battle_list(4);
          p.push_back({kData + kBattleRow, 15, 1}); // 128 + 8 + 40 > 160
          return p;
        }(),
        {{50, 140, kMiss}}}},
      {2,
       {"battle list at the right edge",
        [] {
          // Column 20 is x 160, and ten cells more end exactly at 240. The last pixel hit is still
          // 4 short of the window's last one: 235.
          auto p = battle_list(2);
          p.push_back({kData + kBattleColumn, 20, 1}); // ends at 240: allowed
          return p;
        }(),
        {{235, 32, 0, 8}, {236, 32, kMiss}}}},
      {2,
       {"battle list past the right edge",
        [] {
          // The probe at x 200 lies inside where the items would be (172 to 243), so it is the
          // overrun of the window that refuses it.
          auto p = battle_list(2);
          p.push_back({kData + kBattleColumn, 21, 1}); // ends at 248
          return p;
        }(),
        {{200, 32, kMiss}}}},
      {2,
       {"battle list one cell wide",
        [] {
          // One cell is 8 pixels, and the 4-pixel margins on both sides use it up: the area would
          // run from x 20 to 19, which is empty.
          auto p = battle_list(2);
          p.push_back({kData + kBattleWidth, 1, 1});
          return p;
        }(),
        {{20, 32, kMiss}}}},
      {2,
       {"two buttons",
        two_buttons(),
        {{76, 98, 2},
         {75, 98, kMiss},
         {76, 97, kMiss},
         {119, 105, 2},
         {120, 105, 1},
         {163, 113, 1},
         {164, 113, kMiss},
         {163, 114, kMiss}}}},
      {5,
       {"ring of four",
        {},
        {{58, 68, 0}, {57, 68, kMiss}, {58, 67, kMiss}, {100, 83, 0}, {100, 84, 1}, {100, 132, 3}, {185, 133, 3},
         {186, 133, kMiss}, {185, 134, kMiss}}}},
      {6,
       {"rows of nine",
        {{kSel, 5}},
        {{35, 2, 0, 3, mi, kRight},
         {34, 2, kMiss},
         {35, 1, kMiss},
         {119, 17, 1, 3, mi, kRight},
         {120, 17, 1, 3, mi, kLeft},
         {151, 17, 1, 3, mi, kLeft},
         {152, 17, 1, 3, mi, kRight},
         {100, 91, 5, 3, mi, kRight},
         {100, 92, 7, 3, mi, kA},
         {204, 136, 9, 3, mi, kA},
         {205, 136, kMiss},
         {204, 137, kMiss}}}},
      {6, {"rows of eight", {{kSel, 15}}, {{35, 2, kMiss}, {35, 17, 1, 3, mi, kRight}}}},
      {6, {"no rows", {{kSel, 4}}, {{100, 50, kMiss}}}},
      {7,
       {"two halves",
        {},
        {{18, 25, 0, 3, mi},
         {17, 25, kMiss},
         {18, 24, kMiss},
         {113, 102, 0, 3, mi},
         {114, 102, kMiss},
         {125, 50, kMiss},
         {126, 25, 1, 3, mi},
         {221, 102, 1, 3, mi},
         {222, 102, kMiss},
         {221, 103, kMiss}}}},
      {13,
       {"two rows",
        {},
        {{12, 26, 0, 4},
         {11, 26, kMiss},
         {12, 25, kMiss},
         {83, 26, 0, 4},
         {84, 26, 1, 4},
         {225, 81, 2, 4},
         {226, 81, kMiss},
         {48, 82, 0, 4, kSel, kA, 1},
         {47, 82, kMiss},
         {119, 134, 0, 4, kSel, kA, 1},
         {120, 134, 1, 4, kSel, kA, 1},
         {193, 134, 1, 4, kSel, kA, 1},
         {194, 134, kMiss},
         {193, 135, kMiss}}}},
      {15,
       {"substate 1",
        {{guest::kSubstate, 1}},
        {{60, 146, 0, 3, mi},
         {59, 146, kMiss},
         {60, 145, kMiss},
         {111, 159, 0, 3, mi},
         {112, 159, 1, 3, mi},
         {161, 146, 1, 3, mi},
         {162, 146, kMiss}}}},
      {15,
       {"substate 0",
        {},
        {{34, 133, 0},
         {33, 133, kMiss},
         {34, 132, kMiss},
         {119, 145, 0},
         {119, 146, 1},
         {120, 133, 2},
         {204, 159, 3},
         {205, 159, kMiss}}}},
      {15, {"substate 2", {{guest::kSubstate, 2}}, {{100, 140, kMiss}}}},
      {16,
       {"substate 11",
        {{guest::kSubstate, 11}},
        {{65, 138, 0, 3, mi},
         {64, 138, kMiss},
         {65, 137, kMiss},
         {119, 150, 0, 3, mi},
         {120, 150, 1, 3, mi},
         {175, 138, 1, 3, mi},
         {176, 138, kMiss},
         {175, 151, kMiss},
         {20, 30, kMiss}}}},
      {16,
       {"list",
        {},
        {{16, 27, 0},
         {15, 27, kMiss},
         {16, 26, kMiss},
         {47, 50, 0},
         {48, 50, 1},
         {111, 112, 2},
         {112, 50, kMiss},
         {127, 50, kMiss},
         {128, 50, 3},
         {223, 112, 5},
         {224, 112, kMiss},
         {223, 113, kMiss}}}},
      {16, {"list away", {{kMenuIndex, 1}}, {{20, 30, kMiss}}}},
      {17,
       {"grid of six",
        {{kData + kGridCount, 6, 1}},
        {{40, 32, 0},
         {39, 32, kMiss},
         {40, 31, kMiss},
         {79, 32, 0},
         {80, 32, 1},
         {199, 71, 3},
         {200, 32, kMiss},
         {40, 72, 4},
         {119, 111, 5},
         {120, 72, kMiss},
         {40, 112, kMiss}}}},
      {17, {"grid in substate 2", {{kData + kGridCount, 6, 1}, {guest::kSubstate, 2}}, {{40, 32, kMiss}}}},
      {17, {"grid leaving", {{kData + kGridCount, 6, 1}, {guest::kNextScene, 129}}, {{40, 32, kMiss}}}},
      {17, {"grid of nine", {{kData + kGridCount, 9, 1}}, {{40, 32, kMiss}}}},
      {17, {"grid of none", {}, {{40, 32, kMiss}}}},
      {18,
       {"bottom row",
        {},
        {{0, 137, 0}, {0, 136, kMiss}, {79, 159, 0}, {80, 159, 1}, {239, 159, 2}, {240, 159, kMiss}, {239, 160, kMiss},
         {-1, 150, kMiss}}}},
      {19,
       {"tabs",
        {{guest::kSceneArg, 1}, {kSel, 2}},
        {{0, 0, 1, 9, kSel, kL},
         {27, 27, 1, 9, kSel, kL},
         {28, 0, kMiss},
         {27, 28, kMiss},
         {211, 0, kMiss},
         {212, 0, 3, 9, kSel, kR},
         {239, 27, 3, 9, kSel, kR},
         {-1, 0, kMiss}}}},
      {19, {"tabs wrap", {{guest::kSceneArg, 1}, {kSel, 5}}, {{0, 0, 4, 9, kSel, kL}, {220, 0, 0, 9, kSel, kR}}}},
      {19, {"tabs past the last", {{guest::kSceneArg, 1}, {kSel, 6}}, {{0, 0, kMiss}}}},
      {19, {"no tabs", {{kSel, 2}}, {{0, 0, kMiss}}}},
      {22,
       {"carousel",
        {{kData + kCarouselCount, 5, 1}},
        {{44, 122, 4, 3, kSel, 0},
         {43, 122, kMiss},
         {44, 121, kMiss},
         {94, 159, 4, 3, kSel, 0},
         {95, 122, 0, 3, kSel, 0},
         {144, 159, 0, 3, kSel, 0},
         {145, 159, 1, 3, kSel, 0},
         {194, 159, 1, 3, kSel, 0},
         {195, 159, kMiss}}}},
      {22, {"carousel past its items", {{kData + kCarouselCount, 5, 1}, {kSel, 5}}, {{100, 130, kMiss}}}},
      {22, {"carousel leaving", {{kData + kCarouselCount, 5, 1}, {guest::kNextScene, 2}}, {{100, 130, kMiss}}}},
      {22, {"carousel of fifteen", {{kData + kCarouselCount, 15, 1}}, {{100, 130, kMiss}}}},
      {23,
       {"tabs and list",
        roster(0, 1, 1, 0),
        {{12, 1, 0, 5, tab, 0},
         {11, 1, kMiss},
         {12, 0, kMiss},
         {28, 17, 0, 5, tab, 0},
         {29, 17, 1, 5, tab, 0},
         {46, 1, 1, 5, tab, 0},
         {47, 1, kMiss}, // tab 2 is not enabled
         {30, 18, kMiss},
         {2, 31, 0, 3, list, 0},
         {1, 31, kMiss},
         {2, 30, kMiss},
         {73, 50, 0, 3, list, 0}, // cut short by the next entry at 51
         {74, 50, kMiss},
         {2, 51, 1, 3, list, 0},
         {73, 84, 1, 3, list, 0},
         {2, 85, kMiss},
         {2, 100, kMiss}}}}, // the third entry is not counted
      {23, {"tabs passed must be enabled", roster(2, 1, 0, 1), {{12, 1, kMiss}, {64, 1, 2, 5, tab, 0}}}},
      {23, {"tabs all enabled", roster(1, 1, 1, 1), {{64, 1, 2, 5, tab, 0}, {65, 1, kMiss}}}},
      {23, {"tab out of range", roster(3, 1, 1, 1), {{12, 1, kMiss}}}},
      {23,
       {"list not shown",
        [] {
          // The tabs are all enabled and the entries are in place, so the ready byte alone, 2
          // instead of 1, has to hide both the tabs and the list.
          auto p = roster(0, 1, 1, 1);
          p.push_back({kData + kRosterReady, 2, 1});
          return p;
        }(),
        {{12, 1, kMiss}, {2, 40, kMiss}}}},
      {25,
       {"three boxes",
        {},
        {{76, 98, 2},
         {163, 151, 2},
         {164, 151, kMiss},
         {163, 152, kMiss},
         {18, 26, 1},
         {17, 26, kMiss},
         {105, 97, 1},
         {120, 60, kMiss},
         {132, 26, 0},
         {219, 97, 0},
         {220, 97, kMiss},
         {219, 25, kMiss}}}},
      {26,
       {"quadrants",
        {{kScene26Flag, 1, 1}},
        {{0, 0, 0, 6, kSel, kL},
         {25, 27, 0, 6, kSel, kL},
         {26, 0, kMiss},
         {213, 0, kMiss},
         {214, 0, 0, 6, kSel, kR},
         {239, 27, 0, 6, kSel, kR},
         {-1, 0, kMiss},
         {34, 31, 0, 3, mi},
         {33, 31, kMiss},
         {34, 30, kMiss},
         {113, 73, 0, 3, mi},
         {114, 73, kMiss},
         {125, 73, kMiss},
         {126, 73, 1, 3, mi},
         {113, 74, kMiss},
         {113, 77, kMiss},
         {113, 78, 2, 3, mi},
         {209, 118, 3, 3, mi},
         {210, 118, kMiss},
         {209, 119, kMiss}}}},
      {26, {"one box", {}, {{34, 31, 0, 3, mi}, {120, 76, 0, 3, mi}, {209, 118, 0, 3, mi}, {210, 118, kMiss}}}},
      {27,
       {"three columns",
        {},
        {{0, 27, 0, 6, kSel, kL},
         {239, 0, 0, 6, kSel, kR},
         {100, 29, kMiss},
         {17, 30, 0, 3, mi},
         {16, 30, kMiss},
         {85, 30, 0, 3, mi},
         {86, 30, 1, 3, mi},
         {155, 122, 2, 3, mi},
         {222, 122, 2, 3, mi},
         {223, 122, kMiss},
         {222, 123, kMiss}}}},
      {30, {"three columns too", {}, {{25, 0, 0, 6, kSel, kL}, {222, 30, 2, 3, mi}}}},
      {28,
       {"pages",
        {{kData + kPageCount, 3, 1}},
        {{32, 30, 0}, {31, 30, kMiss}, {32, 29, kMiss}, {75, 112, 0}, {76, 112, 1}, {163, 50, 2}, {164, 50, kMiss},
         {100, 113, kMiss}}}},
      {28, {"four pages", {{kData + kPageCount, 4, 1}}, {{207, 112, 3}, {208, 112, kMiss}}}},
      {28, {"five pages", {{kData + kPageCount, 5, 1}}, {{32, 30, kMiss}}}},
      {3, {"no hit test", {}, {{100, 80, kMiss}}}},
  };
  for (const auto& [code, c] : cases) {
    scene(code);
    apply(c.pokes);
    // No carousel memory is passed, so the scene 22 cases see the neighbours of the current
    // selection: with item 0 of 5 selected, the left third gives 4, the middle 0 and the right 1.
    check(c);
  }
}

// The record must lie in EWRAM, be word aligned and leave 0x400 bytes before the end: 0x0203FC00 +
// 0x400 is exactly 0x02040000, and four bytes further is too far. An address in IWRAM and a null
// one are refused as well.
TEST_F(MenuMemory, SceneDataMustBeAcceptedForTheMenus) {
  const std::pair<std::uint32_t, bool> cases[] = {
      {0x0203FC00, true}, {0x0203FC04, false}, {0x02010002, false}, {0x03000000, false}, {0, false}};
  for (const auto& [address, accepted] : cases) {
    scene(17, {{guest::kSceneDataAddress, address}});
    // The item count can be written only where it falls inside EWRAM. Writing it for refused
    // addresses too matters: at 0x02010002 the grid has its six items, so the miss is due to the
    // alignment and not to an empty grid.
    if (address >= kGuestEwramBase && address < kGuestEwramEnd - kGridCount) {
      memory_.put(address + kGridCount, 6, 1);
    }
    // (40, 32) is the top left pixel of the grid's first item, a hit whenever the record is
    // accepted.
    EXPECT_EQ(menu_hit_test(live(), 40, 32, {}).has_value(), accepted) << std::hex << address;
  }
}

// A carousel target is relative to the selection, so a pointer resting on the left third would ask
// for another step each time the selection moved. The remembered hover stops this: same record and
// same column give back the remembered target.
TEST_F(MenuMemory, TheCarouselStepsOnceForAHoverThatStays) {
  scene(22, {{kData + kCarouselCount, 5, 1}, {kSel, 3}});
  // Column 0 is the left third, which holds x 60. The checks here are not fatal, because a fatal
  // one cannot be used in a lambda that returns a value; the -1 fallbacks keep a missing hit from
  // being dereferenced and still fail the comparison.
  const auto target = [this](const CarouselMemory& carousel) {
    const std::optional<MenuHit> hit = menu_hit_test(live(), 60, 130, carousel);
    EXPECT_TRUE(hit.has_value());
    EXPECT_EQ(hit ? hit->column : -1, 0);
    return hit ? hit->index : -1;
  };
  EXPECT_EQ(target({}), 2); // the left third: one step left
  // In order: a hover is remembered, its scene record, its column, and the item it aimed at.
  const CarouselMemory after_hover{true, kData, 0, 2};
  EXPECT_EQ(target(after_hover), 2);             // the selection has not moved yet: the same target
  // The selection now equals the remembered target. A fresh step from here would give 1, which is
  // what tells the two behaviours apart in the lines below.
  memory_.put(kSel, 2);                          // it has
  EXPECT_EQ(target(after_hover), 2);             // the remembered hover: no further step
  EXPECT_EQ(target({true, kData, 1, 2}), 1);     // another column was remembered
  EXPECT_EQ(target({true, kData + 4, 0, 2}), 1); // another carousel
  memory_.put(kSel, 0);
  // With nothing remembered, one step left of item 0 in a carousel of five is item 4.
  EXPECT_EQ(target({}), 4); // wraps
}

// This asks about the scene alone, without a point, and is the looser question: scenes 17 and 22
// answer true here with no item count set, while menu_hit_test refuses a grid of none.
TEST_F(MenuMemory, SceneHasHitTestFollowsEachScenesCondition) {
  struct Case {
    std::uint32_t scene;
    std::vector<Poke> pokes;
    bool has;
  };
  // Scenes 2, 6, 16 and 19 depend on more than their code. Scene 6 has rows only for selections 5
  // and 15 of those tried. Scene 16 qualifies by menu index 0 or by substate 11, either one being
  // enough.
  const std::vector<Case> cases = {
      {5, {}, true},
      {7, {}, true},
      {13, {}, true},
      {15, {}, true},
      {17, {}, true},
      {18, {}, true},
      {22, {}, true},
      {23, {}, true},
      {25, {}, true},
      {26, {}, true},
      {27, {}, true},
      {28, {}, true},
      {30, {}, true},
      {1, {}, false},
      {3, {}, false},
      {29, {}, false},
      {6, {{kSel, 5}}, true},
      {6, {{kSel, 15}}, true},
      {6, {{kSel, 4}}, false},
      {16, {{kMenuIndex, 0}, {guest::kSubstate, 3}}, true},
      {16, {{kMenuIndex, 2}, {guest::kSubstate, 11}}, true},
      {16, {{kMenuIndex, 2}, {guest::kSubstate, 3}}, false},
      {19, {{guest::kSceneArg, 1}}, true},
      {19, {{guest::kSceneArg, 0}}, false},
      {2, battle_list(3), true},
      {2, battle_list(3, 0, 3), false},
      {2, two_buttons(), true},
      {2, {}, false},
  };
  for (const Case& c : cases) {
    scene(c.scene);
    apply(c.pokes);
    EXPECT_EQ(scene_has_hit_test(live()), c.has) << "scene " << c.scene;
  }
}

// Three answers about the same memory. Ready is the stricter form of present, so no row has ready
// without present, and the two-button confirmation does not count as a list, so no row has both. A
// list may have 1 to 11 items; 0 and 12 are refused.
TEST_F(MenuMemory, BattleMenuStates) {
  struct Case {
    std::string name;
    std::vector<Poke> pokes;
    // Expected answers of battle_menu_list_present, battle_menu_list_ready and
    // two_button_confirmation, in that order.
    bool present, ready, two_button;
  };
  // Takes the base by value and appends, so the extra pokes are written after the base's and win.
  // Each refusal can thus start from a valid menu and spoil one thing.
  const auto with = [](std::vector<Poke> base, std::initializer_list<Poke> more) {
    base.insert(base.end(), more);
    return base;
  };
  const std::vector<Case> cases = {
      {"list ready", battle_list(3), true, true, false},
      {"list opening", battle_list(3, 0, 2), true, false, false},
      {"eleven items", battle_list(11), true, true, false},
      {"no items", battle_list(0), false, false, false},
      {"twelve items", battle_list(12), false, false, false},
      {"a title is fine", battle_list(3, 1), true, true, false},
      {"menu code bit 1", battle_list(3, 2), false, false, false},
      {"kind 2", with(battle_list(3), {{kData + kBattleKind, 2, 1}}), false, false, false},
      {"next scene pending", with(battle_list(3), {{guest::kNextScene, 129}}), false, false, false},
      {"scene data rejected", with(battle_list(3), {{guest::kSceneDataAddress, 0x0203FC04}}), false, false,
       false},
      {"not scene 2", with(battle_list(3), {{guest::kScene, 1}}), false, false, false},
      {"two buttons", two_buttons(), false, false, true},
      {"two buttons opening", with(two_buttons(), {{guest::kSubstate, 3}}), false, false, false},
      {"four items", with(two_buttons(), {{kData + kBattleCount, 4, 1}}), false, false, false},
      {"code bit 0 only", with(two_buttons(), {{kData + kBattleCode, 1, 1}}), false, false, false},
      {"texts swapped",
       with(two_buttons(), {{kData + kBattleTexts + 2, 218, 2}, {kData + kBattleTexts + 4, 219, 2}}), false,
       false, false},
      {"kind 0", with(two_buttons(), {{kData + kBattleKind, 0, 1}}), false, false, false},
  };
  for (const Case& c : cases) {
    scene(2);
    apply(c.pokes);
    EXPECT_EQ(battle_menu_list_present(live()), c.present) << c.name;
    EXPECT_EQ(battle_menu_list_ready(live()), c.ready) << c.name;
    // All three are checked for every row, so a state that one function accepts must also be
    // turned down by the others where the table says so.
    EXPECT_EQ(two_button_confirmation(live()), c.two_button) << c.name;
  }
}

// The identity lets a caller tell whether a menu is still the one it saw before. It must therefore
// stay the same while the menu opens and the selection moves, and differ once the contents, the
// place or the unit change.
TEST_F(MenuMemory, BattleMenuIdentityChangesWithTheMenuNotWithItsProgress) {
  constexpr std::uint32_t kCursor = 0x02030000;
  // The unit is reached in two steps: the cursor address leads to a record, and that record's
  // selected field holds the address of the unit.
  scene(2, {{guest::kCursorAddress, kCursor}, {kCursor + guest::kActorSelected, 0x02030140}});
  apply(battle_list(3, 0, 0));
  // battle_list() writes no text numbers. Item 0 gets one here so that the first change below, 400
  // to 401, has something to differ from.
  memory_.put(kData + kBattleTexts, 400, 2);
  const std::uint32_t opening = battle_menu_identity(live());
  // 0 is the answer when there is no battle menu, as the last check of this test shows, so a real
  // menu must not produce it.
  EXPECT_NE(opening, 0u);
  apply({{guest::kSubstate, 4}, {kSel, 2}});
  EXPECT_EQ(battle_menu_identity(live()), opening); // the same menu, opened and moved in

  // One change per entry, each starting from the same menu, so a part left out of the identity
  // fails under its own address.
  const std::vector<std::vector<Poke>> changes = {
      {{kData + kBattleTexts, 401, 2}}, // other items
      {{kData + kBattleCount, 4, 1}},   // more of them
      {{kData + kBattleRow, 4, 1}},     // elsewhere
      {{kData + kBattleColumn, 3, 1}},
      {{kData + kBattleWidth, 11, 1}},                 // wider
      {{kData + kBattleCode, 1, 1}},                   // with a title
      {{kData + kBattleKind, 2, 1}},                   // another kind
      {{kCursor + guest::kActorSelected, 0x02030280}}, // for another unit
      {{guest::kSceneDataAddress, kData + 0x400}},     // another record
  };
  for (const auto& change : changes) {
    scene(2, {{guest::kCursorAddress, kCursor}, {kCursor + guest::kActorSelected, 0x02030140}});
    // Substate 4 instead of the 0 used for the first identity, and the two must still be equal.
    apply(battle_list(3, 0, 4));
    memory_.put(kData + kBattleTexts, 400, 2);
    // Fatal on purpose: if the rebuilt menu did not match to begin with, the inequality below
    // would hold without the change having caused it.
    ASSERT_EQ(battle_menu_identity(live()), opening);
    apply(change);
    EXPECT_NE(battle_menu_identity(live()), opening) << std::hex << change.front().address;
  }
  scene(1);
  EXPECT_EQ(battle_menu_identity(live()), 0u);
}

// One call of selection_step: the state and the hit that go in, and the single press or the
// outcome that must come back. In these rows a flag is set only with keys 0, and at most one flag
// at a time.
struct StepCase {
  std::string name;
  // Used for the guest's scene word and for the scene argument alike, so the two agree in every
  // row.
  std::uint32_t scene;
  std::vector<Poke> pokes;
  int kind;
  // Where the current selection is read from. The step must cancel when this lies outside guest
  // memory or, for a tab of scene 23, is not the tab byte of the current record.
  std::uint32_t address;
  // The column and, for kind 4, the row. Rows are settled first: from row 1, column 0 to column 2
  // of row 0, the first press is Up. A target of -1 cancels in scene 7, but in scene 19 with B to
  // confirm it asks to back out.
  int target, second;
  // The confirm keys of the hit. For kind 9 they are also the key that steps: with R given, R is
  // pressed until the tab is reached.
  std::uint16_t confirm;
  std::uint16_t keys; // expected press
  // The order matters to the rows, which end in positional values: "0, true" is arrived, "0,
  // false, true" is ends, and "0, false, false, true" is cancel. Tabs, kinds 5 and 9, finish with
  // ends and not with arrived, also when the wanted tab is reached.
  bool arrived = false, ends = false, cancel = false;
};

// Each call gives only the next key, worked out from the selection as it stands. The ring takes
// the shorter way round its four items: from 0 to 3 is three steps down but one up, so Up; from 0
// to 2 is two either way, and the tie goes down.
TEST_F(MenuMemory, SelectionStepsFollowEachScenesLayout) {
  // The roster's list and tab are single bytes. The rows with 0x0302 put a 3 in the byte after the
  // selection: read as one byte the selection is 2, and a wider read would miss the target.
  const std::uint32_t mi = kMenuIndex, list = kData + kRosterSelection, tab = kData + kRosterTab;
  // Shorthand for a state of a single four-byte word. It suits kSelection and kMenuIndex, not the
  // byte fields of the scene record.
  const auto at = [](std::uint32_t address, std::uint32_t value) {
    return std::vector<Poke>{{address, value}};
  };
  // The rows of scene 6 have no index 6. With nine rows, 5 to 1 is four steps up (4, 3, 2, 1) or
  // five down (7, 8, 9, 0, 1), so Up. With eight rows index 0 is gone as well, both ways take four
  // steps, and the tie goes down. In the grid of six, 3 to 5 cannot start with Down, since item 7
  // does not exist; it goes left first until the column has an item below.
  const std::vector<StepCase> cases = {
      {"battle list down", 2, at(kSel, 1), 8, kSel, 3, 0, kA, kDown},
      {"battle list up", 2, at(kSel, 3), 8, kSel, 1, 0, kA, kUp},
      {"battle list there", 2, at(kSel, 2), 8, kSel, 2, 0, kA, 0, true},
      {"two buttons to 2", 2, at(kSel, 1), 3, kSel, 2, 0, kA, kLeft},
      {"two buttons to 1", 2, at(kSel, 2), 3, kSel, 1, 0, kA, kRight},
      {"ring up", 5, at(kSel, 0), 3, kSel, 3, 0, kA, kUp},
      {"ring down", 5, at(kSel, 0), 3, kSel, 1, 0, kA, kDown},
      {"ring tie goes down", 5, at(kSel, 0), 3, kSel, 2, 0, kA, kDown},
      {"ring wraps down", 5, at(kSel, 3), 3, kSel, 0, 0, kA, kDown},
      {"ring there", 5, at(kSel, 3), 3, kSel, 3, 0, kA, 0, true},
      {"scene 15 column down", 15, at(kSel, 0), 3, kSel, 1, 0, kA, kDown},
      {"scene 15 column up", 15, at(kSel, 1), 3, kSel, 0, 0, kA, kUp},
      {"scene 15 across right", 15, at(kSel, 1), 3, kSel, 2, 0, kA, kRight},
      {"scene 15 across left", 15, at(kSel, 3), 3, kSel, 0, 0, kA, kLeft},
      {"scene 15 second word", 15, at(mi, 1), 3, mi, 0, 0, kA, kLeft},
      {"rows up across the top", 6, {{kSel, 5}, {mi, 0}}, 3, mi, 9, 0, kRight, kUp},
      {"rows down over the gap", 6, {{kSel, 5}, {mi, 5}}, 3, mi, 7, 0, kA, kDown},
      {"rows wrap down", 6, {{kSel, 5}, {mi, 9}}, 3, mi, 1, 0, kRight, kDown},
      {"nine rows: up", 6, {{kSel, 5}, {mi, 5}}, 3, mi, 1, 0, kRight, kUp},
      {"eight rows: a tie goes down", 6, {{kSel, 15}, {mi, 5}}, 3, mi, 1, 0, kRight, kDown},
      {"grid along the row", 17, {{kData + kGridCount, 6, 1}, {kSel, 0}}, 3, kSel, 3, 0, kA, kRight},
      {"grid back along the row", 17, {{kData + kGridCount, 6, 1}, {kSel, 3}}, 3, kSel, 0, 0, kA, kLeft},
      {"grid down a column", 17, {{kData + kGridCount, 6, 1}, {kSel, 0}}, 3, kSel, 4, 0, kA, kDown},
      {"grid up a column", 17, {{kData + kGridCount, 6, 1}, {kSel, 5}}, 3, kSel, 1, 0, kA, kUp},
      {"grid row short of the column", 17, {{kData + kGridCount, 6, 1}, {kSel, 3}}, 3, kSel, 5, 0, kA, kLeft},
      {"grid row short of the column, from column 2",
       17,
       {{kData + kGridCount, 6, 1}, {kSel, 2}},
       3,
       kSel,
       4,
       0,
       kA,
       kLeft},
      {"grid without items", 17, at(kSel, 0), 3, kSel, 3, 0, kA, 0, false, false, true},
      {"carousel left over the wrap",
       22,
       {{kData + kCarouselCount, 5, 1}, {kSel, 0}},
       3,
       kSel,
       4,
       0,
       0,
       kLeft},
      {"carousel right over the wrap",
       22,
       {{kData + kCarouselCount, 5, 1}, {kSel, 4}},
       3,
       kSel,
       0,
       0,
       0,
       kRight},
      {"carousel right", 22, {{kData + kCarouselCount, 5, 1}, {kSel, 1}}, 3, kSel, 2, 0, 0, kRight},
      {"carousel without items", 22, at(kSel, 1), 3, kSel, 2, 0, 0, 0, false, false, true},
      {"scene 25 to 0", 25, at(kSel, 2), 3, kSel, 0, 0, kA, kRight},
      {"scene 25 to 1", 25, at(kSel, 0), 3, kSel, 1, 0, kA, kLeft},
      {"scene 25 to 2", 25, at(kSel, 1), 3, kSel, 2, 0, kA, kDown},
      {"scene 25 to 3", 25, at(kSel, 1), 3, kSel, 3, 0, kA, 0, false, false, true},
      {"quadrants right", 26, at(mi, 0), 3, mi, 1, 0, kA, kRight},
      {"quadrants left", 26, at(mi, 3), 3, mi, 2, 0, kA, kLeft},
      {"quadrants down", 26, at(mi, 1), 3, mi, 2, 0, kA, kDown},
      {"quadrants up", 26, at(mi, 3), 3, mi, 1, 0, kA, kUp},
      {"roster list up", 23, {{list, 0x0302, 2}}, 3, list, 0, 0, 0, kUp},
      {"roster list down", 23, {{list, 0x0302, 2}}, 3, list, 3, 0, 0, kDown},
      {"roster list reads one byte", 23, {{list, 0x0302, 2}}, 3, list, 2, 0, 0, 0, true},
      {"others right", 7, at(mi, 0), 3, mi, 1, 0, kA, kRight},
      {"others left", 27, at(mi, 2), 3, mi, 0, 0, kA, kLeft},
      {"outside guest memory", 7, {}, 3, 0x04000000, 1, 0, kA, 0, false, false, true},
      {"straddling the end of IWRAM", 7, {}, 3, 0x03007FFE, 1, 0, kA, 0, false, false, true},
      {"a byte at the end of EWRAM", 23, {{0x0203FFFF, 4, 1}}, 3, 0x0203FFFF, 4, 0, 0, 0, true},
      {"no target", 7, {}, 3, mi, -1, 0, kA, 0, false, false, true},
      {"grid right", 13, {{mi, 0}, {kSel, 0}}, 4, kSel, 2, 0, kA, kRight},
      {"grid there", 13, {{mi, 0}, {kSel, 2}}, 4, kSel, 2, 0, kA, 0, true},
      {"grid left", 13, {{mi, 0}, {kSel, 3}}, 4, kSel, 2, 0, kA, kLeft},
      {"grid down a row", 13, {{mi, 0}, {kSel, 1}}, 4, kSel, 1, 1, kA, kDown},
      {"grid up a row", 13, {{mi, 1}, {kSel, 0}}, 4, kSel, 2, 0, kA, kUp},
      {"tab right", 23, roster(0, 1, 1, 0), 5, tab, 1, 0, 0, kR},
      {"tab left", 23, roster(1, 1, 1, 0), 5, tab, 0, 0, 0, kL},
      {"tab disabled", 23, roster(0, 1, 1, 0), 5, tab, 2, 0, 0, 0, false, true},
      {"tab on the way disabled", 23, roster(0, 1, 0, 1), 5, tab, 2, 0, 0, 0, false, true},
      {"tab reached", 23, roster(1, 1, 1, 1), 5, tab, 1, 0, 0, 0, false, true},
      {"tab out of range", 23, roster(3, 1, 1, 1), 5, tab, 1, 0, 0, 0, false, false, true},
      {"tab of another record", 23, roster(0, 1, 1, 1), 5, tab + 4, 1, 0, 0, 0, false, false, true},
      {"scene 19 tab", 19, {{guest::kSceneArg, 1}, {kSel, 2}}, 9, kSel, 4, 0, kR, kR},
      {"scene 19 tab reached", 19, {{guest::kSceneArg, 1}, {kSel, 4}}, 9, kSel, 4, 0, kR, 0, false, true},
      {"scene 19 backing out", 19, {{guest::kSceneArg, 1}, {kSel, 4}}, 9, kSel, -1, 0, kB, kB},
      {"scene 19 left", 19, {{kSel, 4}}, 9, kSel, -1, 0, kB, 0, false, true},
      {"scene 19 past the tabs", 19, {{guest::kSceneArg, 1}, {kSel, 6}}, 9, kSel, 1, 0, kL, 0, false, true},
      {"corner button", 26, {}, 6, kSel, 0, 0, kL, 0, true},
  };
  for (const StepCase& c : cases) {
    scene(c.scene);
    apply(c.pokes);
    const SelectionStep step =
        selection_step(live(), c.kind, static_cast<int>(c.scene), c.address, c.target, c.second, c.confirm);
    // All four results are compared in every row, so a row that expects a key also shows that no
    // flag came with it.
    EXPECT_EQ(step.keys, c.keys) << c.name;
    EXPECT_EQ(step.arrived, c.arrived) << c.name;
    EXPECT_EQ(step.ends, c.ends) << c.name;
    EXPECT_EQ(step.cancel, c.cancel) << c.name;
  }
}

// An empty GuestMemory must give the negative answer everywhere. For a step that is cancel, since
// arrived would let a caller go on to confirm and a key would move something unknown. Kinds 3 and
// 4 are both tried because kind 4 depends on two words, the row in kMenuIndex and the column in
// kSelection.
TEST_F(MenuMemory, WithoutGuestMemoryNothingHitsAndStepsCancel) {
  const GuestMemory none{};
  EXPECT_FALSE(scene_has_hit_test(none));
  EXPECT_FALSE(menu_hit_test(none, 100, 100, {}).has_value());
  EXPECT_FALSE(battle_menu_list_present(none));
  EXPECT_EQ(battle_menu_identity(none), 0u);
  EXPECT_TRUE(selection_step(none, 3, 5, kSel, 1, 0, kA).cancel);
  EXPECT_TRUE(selection_step(none, 4, 13, kSel, 1, 0, kA).cancel);
}

} // namespace
} // namespace velmora
