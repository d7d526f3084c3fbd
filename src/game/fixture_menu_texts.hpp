#pragma once
// The menu texts of our fixture game (tests/roms/fixture_game.s): the
// identifiers its battle menus carry, with their lines, descriptions and
// costs.

#include <cstdint>

#include "game/panel_models.hpp"

namespace velmora {

class FixtureMenuTexts final : public MenuTexts {
public:
  bool lookup(std::uint16_t text_id, MenuText& out) const override;
};

} // namespace velmora
