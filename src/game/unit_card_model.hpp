#pragma once
// The unit cards' models: a unit's health, maximum health and stats as the
// game works them out (character record, equipment slot, side bonus, army
// group), and which actors the two cards show.

#include <cstdint>

#include "game/fallback_portraits.hpp"
#include "game/guest_memory.hpp"
#include "game/panel_models.hpp"

namespace velmora {

// The card of the unit `actor`. `current_unit`: the player's current unit,
// which must also be selectable now. Invalid when any value or pointer is
// out of range; nothing is thrown.
UnitCardModel build_unit_card(const GuestSnapshot& guest, std::uint32_t actor, bool current_unit,
                              FallbackPortraits& portraits);

// The primary card (the player's current unit, or in an engagement the
// unit of kind 6) and the secondary card (the other engaged unit, the
// cursor's selected unit, the unit on the cursor's tile, or that tile).
void build_unit_cards(const GuestSnapshot& guest, FallbackPortraits& portraits, UnitCardModel& primary,
                      UnitCardModel& secondary);

} // namespace velmora
