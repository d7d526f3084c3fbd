#pragma once
// The background around the guest picture, rebuilt each frame from the
// game's own map data: which tile of BG1..BG3 lies under every 8-pixel
// cell of the canvas (plus a border of one cell), and the decoded tiles,
// cached across frames.

#include <array>
#include <cstdint>
#include <unordered_map>

#include "game/guest_memory.hpp"
#include "game/tile_decoding.hpp"

namespace velmora {

inline constexpr int kMarginRows = 26;
inline constexpr int kMarginColumns = 44;

struct MarginCell {
  const TilePixels* pixels = nullptr; // null: nothing there
  std::uint16_t entry = 0;            // the map entry: tile, flips (bits 10, 11), palette bank (12-15)
  std::uint8_t attribute = 0;
  bool colour256 = false;
};

// Decoded tiles by (tileset, tile, 8-bit); at most 16,384, emptied when
// full and whenever the map changes.
class TileCache {
public:
  static constexpr std::size_t kCapacity = 16384;
  // The tile, decoded on first use. References stay valid until the next
  // make_room() or clear().
  const TilePixels& get(const GuestSnapshot& guest, std::uint32_t tileset, std::uint32_t tile,
                        bool colour256);
  // Empties the cache when `tiles` more would not fit.
  void make_room(std::size_t tiles) {
    if (tiles_.size() + tiles > kCapacity) {
      tiles_.clear();
    }
  }
  void clear() { tiles_.clear(); }
  std::size_t size() const { return tiles_.size(); }

private:
  std::unordered_map<std::uint32_t, TilePixels> tiles_;
};

struct WorldGeometry {
  int map_width = 0, map_height = 0;  // metatiles of 32 pixels
  int tiles_wide = 0, tiles_high = 0; // 8-pixel tiles
};
WorldGeometry read_world_geometry(const GuestSnapshot& guest);

struct MarginTileMap {
  // The world tile of cell (0, 0).
  int first_tile_x = 0, first_tile_y = 0;
  // Layers 1..3 (index 0 unused); a layer the game has switched off is empty.
  std::array<std::array<std::array<MarginCell, kMarginColumns>, kMarginRows>, 4> layers{};
  std::array<bool, 4> present{};
};

// Fills `out` for a canvas whose top-left corner is world pixel (origin_x,
// origin_y). `bgcnt` gives each layer's 8-bit flag (bit 7).
void build_margin_tile_map(const GuestSnapshot& guest, const WorldGeometry& world, int origin_x, int origin_y,
                           const std::uint16_t bgcnt[4], TileCache& cache, MarginTileMap& out);

} // namespace velmora
