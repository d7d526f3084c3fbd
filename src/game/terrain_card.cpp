/*
 * Turns the cursor's world position into a map tile, and that tile's terrain into a card. The
 * lookup checks the map record, the position, the column table and the column record before it
 * hands out a tile; the card builder then reads the terrain id from the column record and the cost
 * from the ROM table. The card is marked valid only after these values have passed their checks.
 */
#include "game/terrain_card.hpp"

#include <array>

#include "game/guest_addresses.hpp"

namespace velmora {

namespace {

constexpr std::uint32_t kMapRecordHighest = 0x0203FFE4;
constexpr std::uint32_t kColumnRecordStride = 22;
constexpr std::uint32_t kTerrainIdOffset = 20;
constexpr std::uint32_t kTerrainKinds = 10;
constexpr std::array<const char*, kTerrainKinds> kTerrainNames = {
    "Clear", "Rough", "Woods", "Mud", "Water", "Grass", "Fort", "Ruins", "Blocked", "Ladder"};
// The world's first 32 pixel rows are above the map.
constexpr std::int32_t kMapTop = 32;

// Whether [start, start + size) lies in EWRAM.
bool ewram_span(std::uint64_t start, std::uint64_t size) {
  // The sum is 64-bit, so a start near the top of the 32-bit range cannot wrap.
  return start >= kGuestEwramBase && start + size <= kGuestEwramEnd;
}

} // namespace

bool map_tile_at(const GuestReader& read, std::int32_t x_fp, std::int32_t y_fp, MapTile& out) {
  const std::uint32_t record = read.u32(kMapRecord);
  if (!within(record, kGuestEwramBase, kMapRecordHighest)) {
    return false;
  }
  const std::uint64_t d = record;
  const std::int32_t x = x_fp / 65536, y = y_fp / 65536;
  const std::uint32_t side = read.u8(d + 26), bound = read.u16(d + 24);
  // A zero side must be refused here because the divisions below use it.
  if (side == 0 || side > 256 || bound == 0 || bound > 256 || (x & 0x8000) != 0 || y < kMapTop || x < 0) {
    return false;
  }
  const auto column = static_cast<std::uint32_t>(x) / side;
  // With side 16, world pixel (100, 100) is column 6 and row (100 - 32) / 16 = 4.
  const auto row = static_cast<std::uint32_t>(y - kMapTop) / side;
  if (column >= bound || row >= bound || column >= read.u32(d + 12) || row >= read.u32(d + 16)) {
    return false;
  }
  const std::uint64_t columns = read.u32(d);
  // The table is checked for all bound columns, not just the one wanted.
  if (!ewram_span(columns, 4 * std::uint64_t{bound})) {
    return false;
  }
  const std::uint64_t record_of_column = read.u32(columns + 4 * column);
  if (!ewram_span(record_of_column, kColumnRecordStride * std::uint64_t{bound})) {
    return false;
  }
  out = MapTile{column, row, record_of_column};
  return true;
}

UnitCardModel build_terrain_card(const GuestSnapshot& guest, std::uint32_t cursor) {
  UnitCardModel card;
  try {
    const GuestReader read(guest);
    MapTile tile;
    if (!map_tile_at(read, read.s32(std::uint64_t{cursor} + guest::kActorX),
                     read.s32(std::uint64_t{cursor} + guest::kActorY), tile)) {
      return card;
    }
    const std::uint32_t id = read.u8(tile.column_record + kColumnRecordStride * tile.row + kTerrainIdOffset);
    if (id >= kTerrainKinds) {
      return card;
    }
    const std::uint32_t cost = read.u8(std::uint64_t{kTerrainTable} + 8 * id);
    const int modifier = read.s16(std::uint64_t{kTerrainTable} + 8 * id + 4);
    if ((cost != 2 && cost != 3 && cost != 200) || modifier < -3 || modifier > 1) {
      return card;
    }
    card.valid = true;
    card.terrain = true;
    card.actor = cursor;
    card.movement_cost = static_cast<int>(cost);
    card.ranged_defence = -modifier;
    card.name = kTerrainNames[id];
  } catch (const ViewUnsupported&) {
    // A failed read returns a fresh card, so nothing filled in so far gets out.
    return UnitCardModel{};
  }
  return card;
}

} // namespace velmora
