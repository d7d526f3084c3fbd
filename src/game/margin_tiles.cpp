/*
 * Rebuilds the background tiles under the canvas from the game's map data. Each build walks three
 * layers, resolves each cell on the map to a metatile and a slot within it, and points the cell at
 * decoded pixels held by the tile cache. The result owns no pixels: its pointers last only until
 * the cache is next emptied.
 */
#include "game/margin_tiles.hpp"

namespace velmora {

namespace {

constexpr std::uint32_t kMapWidth = 0x03006D50;
constexpr std::uint32_t kMapHeight = 0x0300701C;
constexpr std::uint32_t kTilesWide = 0x0300700C;
constexpr std::uint32_t kTilesHigh = 0x03007004;
constexpr std::uint32_t kLayerTileset = 0x03007010; // + 2 * layer
constexpr std::uint32_t kLayerMap = 0x03007060;     // + 4 * layer
constexpr std::uint32_t kLayerDefinitions = 0x03007070;
constexpr std::uint32_t kLayerEnabled = 0x03007080; // + layer
constexpr std::uint32_t kLayerAttributes = 0x03007090;

// Rounds towards minus infinity, where plain division would put -1 in tile 0: -1 and -8 give -1,
// and -9 gives -2.
int floor_div8(int v) { return v >= 0 ? v / 8 : -((7 - v) / 8); }

} // namespace

const TilePixels& TileCache::get(const GuestSnapshot& guest, std::uint32_t tileset, std::uint32_t tile,
                                 bool colour256) {
  const std::uint32_t key = (tileset & 0xFFFF) << 16 | (tile & 0x7FFF) << 1 | (colour256 ? 1u : 0u);
  if (const auto it = tiles_.find(key); it != tiles_.end()) {
    return it->second;
  }
  // The right side runs before the map entry is made, so a decode that throws leaves no blank tile
  // behind.
  return tiles_[key] = colour256 ? decode_tile8(guest, tileset, tile) : decode_tile4(guest, tileset, tile);
}

WorldGeometry read_world_geometry(const GuestSnapshot& guest) {
  return {static_cast<int>(guest.read(kMapWidth, 2)), static_cast<int>(guest.read(kMapHeight, 2)),
          static_cast<int>(guest.read(kTilesWide, 2)), static_cast<int>(guest.read(kTilesHigh, 2))};
}

void build_margin_tile_map(const GuestSnapshot& guest, const WorldGeometry& world, int origin_x, int origin_y,
                           const std::uint16_t bgcnt[4], TileCache& cache, MarginTileMap& out) {
  // Room for every cell is made first, 3 * 26 * 44 = 3,432 tiles; emptying the cache halfway would
  // leave earlier cells with dangling pointers.
  cache.make_room(3 * kMarginRows * kMarginColumns);
  out.first_tile_x = floor_div8(origin_x) - 1;
  out.first_tile_y = floor_div8(origin_y) - 1;
  for (std::uint32_t n = 1; n <= 3; ++n) {
    auto& cells = out.layers[n];
    for (auto& row : cells) {
      // Layers that are switched off are reset too, which drops their pointers from the last
      // build.
      row.fill(MarginCell{});
    }
    out.present[n] = guest.read(kLayerEnabled + n, 1) != 0;
    if (!out.present[n]) {
      continue;
    }
    const std::uint32_t map = guest.read(kLayerMap + 4 * n, 4);
    const std::uint32_t definitions = guest.read(kLayerDefinitions + 4 * n, 4);
    const std::uint32_t attributes = definitions + guest.read(kLayerAttributes + 4 * n, 4);
    const std::uint32_t tileset = guest.read(kLayerTileset + 2 * n, 2);
    const bool colour256 = (bgcnt[n] & 0x80) != 0;
    for (int r = 0; r < kMarginRows; ++r) {
      const int v = out.first_tile_y + r;
      if (v < 0 || v >= world.map_height * 4) {
        continue;
      }
      for (int c = 0; c < kMarginColumns; ++c) {
        const int u = out.first_tile_x + c;
        if (u < 0 || u >= world.map_width * 4) {
          continue;
        }
        const auto uu = static_cast<std::uint32_t>(u), vv = static_cast<std::uint32_t>(v);
        // A metatile is 4 x 4 tiles. Tile (6, 9) on a map 20 metatiles wide reads map entry 20 * 2
        // + 1 = 41, then slot 1 * 4 + 2 = 6 of that metatile.
        const std::uint32_t metatile =
            guest.read(map + 2 * (static_cast<std::uint32_t>(world.map_width) * (vv / 4) + uu / 4), 2);
        const std::uint32_t slot = metatile * 16 + (vv % 4) * 4 + uu % 4;
        MarginCell& cell = cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        cell.entry = static_cast<std::uint16_t>(guest.read(definitions + 2 * slot, 2));
        cell.attribute = static_cast<std::uint8_t>(guest.read(attributes + slot, 1));
        cell.colour256 = colour256;
        cell.pixels = &cache.get(guest, tileset, cell.entry & 0x3FFu, colour256);
      }
    }
  }
}

} // namespace velmora
