#pragma once
// What the HD panels show, read from the game's memory once a frame: the
// commander panel, the two unit cards, the battlefield menu and the damage
// numbers. The painters only read these records; a model flagged invalid
// (or a menu not visible) draws nothing.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

inline constexpr int kPortraitSide = 40;         // commander portraits and cover patches
inline constexpr int kUnitSpriteSide = 32;       // unit card fallback sprites
inline constexpr std::uint32_t kEmblemGood = 68; // side emblems in place of a commander's portrait
inline constexpr std::uint32_t kEmblemEvil = 69;

// Where a panel's portrait comes from: a portrait resource in ROM, or a
// side emblem's key when the player has no commander.
struct PortraitRef {
  std::uint32_t resource = 0; // ROM address of the portrait resource; 0 for none
  std::uint32_t emblem = 0;   // kEmblemGood or kEmblemEvil; 0 for none
  int key = -1;               // the portrait key of the HD artwork; -1 for none
  bool operator==(const PortraitRef&) const = default;
};

// Turn modes of the commander panel (the outline of the turn points).
enum class TurnMode : std::uint8_t { None = 0, FreeMove = 1, Rally = 2, Disorder = 3, Onslaught = 4 };

struct CommanderModel {
  bool valid = false;
  std::uint32_t actor = 0; // 0 when the player has no commander
  PortraitRef portrait;
  int player = 0;
  int commander_index = 0;
  int spirit_points = 0;
  int turn_points = 0;
  int commander_value = 0;
  TurnMode turn_mode = TurnMode::None;
  std::string name;
  std::array<std::uint32_t, kPortraitSide * kPortraitSide> fallback{}; // ARGB
  bool operator==(const CommanderModel&) const = default;
};

struct UnitCardModel {
  bool valid = false;
  bool terrain = false; // describes the tile under the cursor instead of a unit
  std::uint32_t actor = 0;
  int kind = 0;      // 5 or 6
  int character = 0; // index into the kind's character records
  int health = 0;
  int max_health = 0;
  int side = 0;               // kind - 5; 1 draws the health bar in the player's colour
  std::array<int, 3> stats{}; // sword, bow, foot
  int movement_cost = 0;      // terrain cards
  int ranged_defence = 0;     // terrain cards: the modifier as shown (+1, 0, -3...)
  std::string name;           // unit or terrain name, at most 64 characters
  PortraitRef portrait;
  bool cover = false; // the patch goes over the game's own unit box first
  std::array<std::uint8_t, kPortraitSide * kPortraitSide * 3> cover_patch{}; // RGB24
  std::array<std::uint32_t, kUnitSpriteSide * kUnitSpriteSide> fallback{};   // ARGB
  bool operator==(const UnitCardModel&) const = default;
};

struct MenuItemModel {
  std::uint16_t text_id = 0;
  std::uint8_t flags = 0;
  int offset = 0; // guest pixels below the menu's first item line
  bool operator==(const MenuItemModel&) const = default;
};

struct BattleMenuModel {
  bool visible = false;
  int opacity = 255; // 0..255
  int kind = 0;
  int x_cells = 0, y_cells = 0, width_cells = 0, height_cells = 0; // 8-pixel cells
  int item_count = 0;
  int current_item = 0;
  int selection = -1; // -1 when only the current item is listed
  std::vector<MenuItemModel> items;
  bool operator==(const BattleMenuModel&) const = default;
};

// One floating number after a skipped fight.
struct DamageNumber {
  int guest_x = 0, guest_y = 0; // the unit's position in guest pixels
  int value = 0;                // HP lost
  int age_frames = 0;
  bool miss = false;
  bool operator==(const DamageNumber&) const = default;
};

// Every panel's model for one frame.
struct PanelModels {
  CommanderModel commander;
  UnitCardModel primary;   // the selected unit (top-left card)
  UnitCardModel secondary; // the unit or tile under the cursor, or the target (top-right card)
  BattleMenuModel menu;
  std::vector<DamageNumber> damage;
  bool edge_panning = false; // hides the secondary card while the pointer pans the camera
};

// A battle menu line's texts, which live in the game's text tables.
struct MenuText {
  std::string text;
  std::string description; // for ability entries; empty for none
  int cost = -1;           // -1 for none
};

class MenuTexts {
public:
  virtual ~MenuTexts() = default;
  // False when the identifier is unknown.
  virtual bool lookup(std::uint16_t text_id, MenuText& out) const = 0;
};

} // namespace velmora
