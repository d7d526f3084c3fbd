/*
 * Answers the pointer control's questions about the battlefield by reading guest memory, without
 * writing to it. Positions are 16.16 fixed point: a right shift by 16 gives pixels for the unit
 * boxes, and dividing by 32 pixels gives cells. accepted_cursor, is_unit and unit_under check an
 * actor's address before reading its fields, while actor_cell and in_unit_box rely on the caller
 * having done so.
 */
#include "game/pointer_battlefield.hpp"

#include <cstdlib>

#include "game/guest_addresses.hpp"

namespace velmora::pointer {

namespace {

constexpr std::int32_t kOnePixel = 65536;
constexpr int kMaxActorLinks = 512;
constexpr std::uint32_t kGridColumnsOffset = 24;
constexpr std::uint32_t kGridRowStride = 22;
constexpr std::uint32_t kGridFlagsOffset = 21;

std::int32_t s32(const GuestMemory& m, std::uint32_t address) {
  return static_cast<std::int32_t>(read_guest(m, address, 4));
}

} // namespace

// A cell is 32 << 16 = 2097152 units wide, so x = 80 pixels (5242880) gives column 2. The division
// truncates towards zero.
Cell cell_at(std::int32_t x_fp, std::int32_t y_fp) {
  return {x_fp / (kCellPixels << 16), y_fp / (kCellPixels << 16)};
}

// Column 3 settles at 3 * 32 + 16 = 112 pixels, so 111 to 113 match, ends included. The 64-bit
// arithmetic keeps the product and the difference from overflowing.
bool on_cell_x(std::int32_t x_fp, int cx) {
  const std::int64_t spot = (std::int64_t{cx} * kCellPixels + 16) * kOnePixel;
  return std::llabs(std::int64_t{x_fp} - spot) <= kOnePixel;
}

// Rows settle 23 pixels down instead of 16: row 2 at 2 * 32 + 23 = 87.
bool on_cell_y(std::int32_t y_fp, int cy) {
  const std::int64_t spot = (std::int64_t{cy} * kCellPixels + 23) * kOnePixel;
  return std::llabs(std::int64_t{y_fp} - spot) <= kOnePixel;
}

std::uint32_t current_player(const GuestMemory& m) { return read_guest(m, guest::kPlayer, 1); }

std::uint32_t accepted_cursor(const GuestMemory& m) {
  const std::uint32_t player = current_player(m);
  if (player > 1) {
    return 0;
  }
  const std::uint32_t cursor = read_guest(m, guest::kCursorAddress + 16 * player, 4);
  // The mask ignores bits 0 and 7, so the flag bytes 0x18, 0x19, 0x98 and 0x99 pass.
  if (!accept_pointer(cursor, guest::kActorHighest) ||
      (read_guest(m, cursor + guest::kActorFlags, 1) & 0x7E) != 0x18) {
    return 0;
  }
  return cursor;
}

int cursor_action(const GuestMemory& m, std::uint32_t cursor) {
  return cursor == 0 ? -1 : static_cast<int>(read_guest(m, cursor + guest::kActorAction, 1));
}

bool input_busy(const GuestMemory& m) {
  const std::uint32_t player = current_player(m);
  return player <= 1 && (read_guest(m, kInputBusy + 2 * player, 1) & 1) != 0;
}

bool is_unit(const GuestMemory& m, std::uint32_t actor) {
  if (!accept_pointer(actor, guest::kActorHighest)) {
    return false;
  }
  const std::uint32_t kind = read_guest(m, actor + guest::kActorKind, 1);
  return (kind == 5 || kind == 6) && (read_guest(m, actor + guest::kActorFlags, 4) & 0x10) != 0;
}

Cell actor_cell(const GuestMemory& m, std::uint32_t actor) {
  return cell_at(s32(m, actor + guest::kActorX), s32(m, actor + guest::kActorY));
}

bool in_unit_box(const GuestMemory& m, std::uint32_t unit, int wx, int wy) {
  const int dx = wx - (s32(m, unit + guest::kActorX) >> 16);
  const int dy = wy - (s32(m, unit + guest::kActorY) >> 16);
  return dx >= -11 && dx <= 11 && dy >= -30 && dy <= 3;
}

std::optional<std::uint32_t> unit_under(const GuestMemory& m, int wx, int wy) {
  std::optional<std::uint32_t> best;
  // Above any distance possible inside a box, at most 11 * 11 + 18 * 18 = 445, so the first match
  // is always taken.
  std::int64_t best_distance = 100000;
  std::uint32_t actor = read_guest(m, guest::kActorListHead, 4);
  // The link limit ends the walk when the list loops through several actors; an actor linked to
  // itself is caught below.
  for (int links = 0; links < kMaxActorLinks && accept_pointer(actor, guest::kActorHighest); ++links) {
    if (is_unit(m, actor) && in_unit_box(m, actor, wx, wy)) {
      const std::int64_t dx = wx - (s32(m, actor + guest::kActorX) >> 16);
      const std::int64_t dy = wy - (s32(m, actor + guest::kActorY) >> 16) + 12;
      if (dx * dx + dy * dy < best_distance) {
        best_distance = dx * dx + dy * dy;
        best = actor;
      }
    }
    const std::uint32_t next = read_guest(m, actor + guest::kActorNext, 4);
    if (next == actor) {
      break;
    }
    actor = next;
  }
  return best;
}

bool reachable_cell(const GuestMemory& m, int cx, int cy) {
  const std::uint32_t grid = read_guest(m, kReachGrid, 4);
  const auto range = static_cast<int>(read_guest(m, kReachRange, 1));
  const auto centre_x = static_cast<int>(read_guest(m, kReachCentreX, 1));
  const auto centre_y = static_cast<int>(read_guest(m, kReachCentreY, 1));
  // The window is a square set one row down: with centre row 5 and range 3, rows 3 to 9 pass. The
  // limit on grid leaves room to read the column count at +24.
  if (!accept_pointer(grid, kGuestEwramEnd - 28) || cx < 0 || cy < 0 || std::abs(centre_x - cx) > range ||
      std::abs(centre_y - (cy - 1)) > range) {
    return false;
  }
  const std::uint32_t columns = read_guest(m, grid + kGridColumnsOffset, 2);
  // The count must be bounded before it sets the table's limit below, which keeps all its column
  // words inside EWRAM.
  if (columns < 1 || columns > 256 || static_cast<std::uint32_t>(cx) >= columns) {
    return false;
  }
  const std::uint32_t table = read_guest(m, grid, 4);
  if (!accept_pointer(table, kGuestEwramEnd - 4 * columns)) {
    return false;
  }
  const std::uint32_t column = read_guest(m, table + 4 * static_cast<std::uint32_t>(cx), 4);
  // Row 2's flags lie 22 * 2 + 21 = 65 bytes into the column's record. The window has already held
  // cy to at most 255 + 255 + 1 = 511, so for a column inside EWRAM this sum cannot wrap round the
  // check that follows.
  const std::uint32_t entry = column + kGridRowStride * static_cast<std::uint32_t>(cy) + kGridFlagsOffset;
  if (column < kGuestEwramBase || column >= kGuestEwramEnd || entry >= kGuestEwramEnd) {
    return false;
  }
  return (read_guest(m, entry, 1) & 1) != 0;
}

} // namespace velmora::pointer
