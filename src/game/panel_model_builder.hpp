#pragma once
// Every HD panel's model for one frame, built from the frame's snapshot.
// A panel whose setting is off, or whose data is out of range, gets an
// invalid (or hidden) model.

#include <vector>

#include "game/fallback_portraits.hpp"
#include "game/guest_memory.hpp"
#include "game/panel_models.hpp"

namespace velmora {

// The settings hd_unit_panel, hd_command_panel and hd_battle_menus.
struct PanelSwitches {
  bool unit_panel = true;
  bool command_panel = true;
  bool battle_menus = true;
  bool operator==(const PanelSwitches&) const = default;
};

// `damage` is copied into the models as it is.
PanelModels build_panel_models(const GuestSnapshot& guest, const PanelSwitches& switches,
                               FallbackPortraits& portraits, const std::vector<DamageNumber>& damage);

} // namespace velmora
