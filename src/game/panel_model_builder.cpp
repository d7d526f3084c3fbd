/*
 * Runs the commander, unit card and battle menu builders that are switched on, all on the same
 * snapshot, and adds the damage numbers; a builder that is switched off leaves its model at the
 * default, which draws nothing.
 */
#include "game/panel_model_builder.hpp"

#include "game/battle_menu_model.hpp"
#include "game/commander_model.hpp"
#include "game/unit_card_model.hpp"

namespace velmora {

PanelModels build_panel_models(const GuestSnapshot& guest, const PanelSwitches& switches,
                               FallbackPortraits& portraits, const std::vector<DamageNumber>& damage) {
  PanelModels models;
  if (switches.command_panel) {
    models.commander = build_commander_model(guest, portraits);
  }
  if (switches.unit_panel) {
    build_unit_cards(guest, portraits, models.primary, models.secondary);
  }
  if (switches.battle_menus) {
    models.menu = build_battle_menu(guest);
  }
  models.damage = damage;
  return models;
}

} // namespace velmora
