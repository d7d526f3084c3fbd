#pragma once
// The game's menus as the pointer sees them: which item lies under a
// point of the guest picture in each menu scene, the states of the
// battle menu, and which key moves a menu's selection one step towards
// a target. Key sets are KEYINPUT bits, active high (A = 1, B = 2,
// Select = 4, Start = 8, Right = 16, Left = 32, Up = 64, Down = 128,
// R = 256, L = 512). Reads live guest memory only, range-checked.

#include <cstdint>
#include <optional>

#include "game/guest_memory.hpp"

namespace velmora {

// Guest locations only the menus read (besides those of guest_addresses.hpp).
namespace guest_menus {
inline constexpr std::uint32_t kMenuIndex = 0x0300484C;   // u32: the second selection word
inline constexpr std::uint32_t kScene26Flag = 0x03001BEA; // u8
// Scene-data offsets of the menu scenes.
inline constexpr std::uint32_t kBattleWidth = 720;              // u8, cells
inline constexpr std::uint32_t kButtonOffsets = 728;            // s32 x, y per item (8 bytes)
inline constexpr std::uint32_t kBattleCount = 822;              // u8
inline constexpr std::uint32_t kBattleColumn = 823;             // u8, cells
inline constexpr std::uint32_t kBattleRow = 824;                // u8, cells
inline constexpr std::uint32_t kBattleCode = 826;               // u8
inline constexpr std::uint32_t kBattleKind = 827;               // u8
inline constexpr std::uint32_t kBattleTexts = 840;              // u16 per item
inline constexpr std::uint32_t kGridCount = 66;                 // u8, scene 17
inline constexpr std::uint32_t kCarouselCount = 980;            // u8, scene 22
inline constexpr std::uint32_t kRosterEntries = 600;            // u32 actor per entry, scene 23
inline constexpr std::uint32_t kRosterReady = 668;              // u8, scene 23: 1 when shown
inline constexpr std::uint32_t kRosterTab = 670;                // u8, scene 23: the current tab
inline constexpr std::uint32_t kRosterSelection = 671;          // u8, scene 23: the list's selection
inline constexpr std::uint32_t kRosterCount = 672;              // u8, scene 23
inline constexpr std::uint32_t kRosterTabEnabled = 673;         // u8 per tab (3), non-zero = enabled
inline constexpr std::uint32_t kPageCount = 1;                  // u8, scene 28
inline constexpr std::uint16_t kTwoButtonTexts[2] = {219, 218}; // text slots 1 and 2
} // namespace guest_menus

// What a menu hit test found.
struct MenuHit {
  int kind = 3;                   // 3 a selection, 4 the scene-13 grid, 5 scene-23 tabs,
                                  // 6 a corner button, 8 a battle-menu item, 9 scene-19 tabs
  int index = 0;                  // the target item
  int second = 0;                 // the second coordinate (kind 4)
  std::uint32_t address = 0;      // the selection it steers (the `selection` word unless said otherwise)
  std::uint16_t confirm_keys = 1; // pressed to confirm; 0 = none
  bool two_button = false;        // a button of the two-button confirmation
  int column = -1;                // scene 22: the carousel column under the point (0..2)
};

// What scene 22's carousel remembers between hovers.
struct CarouselMemory {
  bool set = false;
  std::uint32_t scene_data = 0;
  int column = 0;
  std::uint32_t selection = 0;
};

// Whether the current scene has a hit test (otherwise a left click
// just presses A).
bool scene_has_hit_test(const GuestMemory& live);

// The hit test of the current scene at guest-picture pixel (x, y). Points
// outside the 240 x 160 picture (negative ones too) never hit.
std::optional<MenuHit> menu_hit_test(const GuestMemory& live, int x, int y, const CarouselMemory& carousel);

// The battle menu's states in scene 2.
bool battle_menu_list_present(const GuestMemory& live);
bool battle_menu_list_ready(const GuestMemory& live);
bool two_button_confirmation(const GuestMemory& live);
// A value that changes when a different battle menu opens: a hash of the
// scene-data address, the menu's cell position, size, item count, code,
// kind and item texts, and the actor the cursor has selected; 0 outside
// scene 2 or without accepted scene data. The menu's substate and
// selection are left out, so it holds while one menu opens and is used.
std::uint32_t battle_menu_identity(const GuestMemory& live);

// One step of a command that moves a menu's selection (kinds 3, 4, 5, 8
// and 9): the keys to press next, or arrived, or the command ends.
struct SelectionStep {
  std::uint16_t keys = 0;
  bool arrived = false;
  bool ends = false;   // kinds 5 and 9: nothing left to press
  bool cancel = false; // the guest state does not allow the command
};
SelectionStep selection_step(const GuestMemory& live, int kind, int scene, std::uint32_t address, int target,
                             int second, std::uint16_t confirm_keys);

} // namespace velmora
