#pragma once
// The terrain card: what the tile under the cursor costs to cross and how
// it changes ranged defence, from the map record and the ROM's terrain
// table. Also the tile lookup the cursor's unit search uses.

#include <cstdint>

#include "game/guest_memory.hpp"
#include "game/guest_reader.hpp"
#include "game/panel_models.hpp"

namespace velmora {

inline constexpr std::uint32_t kMapRecord = 0x03004818;
inline constexpr std::uint32_t kTerrainTable = 0x080547AC; // 8 bytes per terrain id

struct MapTile {
  std::uint32_t column = 0, row = 0;
  std::uint64_t column_record = 0; // 22 bytes per row
};

// The map tile at world position (x_fp, y_fp) (16.16); false when the map
// record or the position is out of range. Throws ViewUnsupported only for
// reads outside guest memory.
bool map_tile_at(const GuestReader& read, std::int32_t x_fp, std::int32_t y_fp, MapTile& out);

// The card for the tile under the cursor actor at `cursor`; invalid unless
// the terrain is one the card can describe. Nothing is thrown.
UnitCardModel build_terrain_card(const GuestSnapshot& guest, std::uint32_t cursor);

} // namespace velmora
