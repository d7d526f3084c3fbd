#pragma once
// The commander panel's model: the player's commander (or side emblem),
// spirit and turn points and the turn mode, read from the snapshot.

#include "game/fallback_portraits.hpp"
#include "game/guest_memory.hpp"
#include "game/panel_models.hpp"

namespace velmora {

// Invalid outside the battlefield scenes or when any value or pointer is
// out of range; nothing is thrown.
CommanderModel build_commander_model(const GuestSnapshot& guest, FallbackPortraits& portraits);

} // namespace velmora
