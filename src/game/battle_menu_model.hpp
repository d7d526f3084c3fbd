#pragma once
// The battlefield menu's model: where the game's menu window is, its kind
// and the items it lists, from the menu fields of the scene-data record.

#include "game/guest_memory.hpp"
#include "game/panel_models.hpp"

namespace velmora {

inline constexpr int kMostMenuItems = 11;
inline constexpr std::uint16_t kSpecialMenuEntry = 867; // in a kind 3 or 4 menu

// Not visible outside a menu scene over the battlefield or when any field
// is out of range; nothing is thrown.
BattleMenuModel build_battle_menu(const GuestSnapshot& guest);

} // namespace velmora
