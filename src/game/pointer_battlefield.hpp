#pragma once
// What the pointer control knows of the battlefield: the game's variables
// it reads besides the shared ones, the 32-pixel cells the cursor steps
// between, which actors count as units and where their boxes lie, and the
// reachability grid the game keeps around a selected unit. Live memory
// only, range-checked.

#include <cstdint>
#include <optional>

#include "game/guest_memory.hpp"

namespace velmora::pointer {

inline constexpr std::uint32_t kMenuIndex = 0x0300484C;     // u32, the second selection word
inline constexpr std::uint32_t kMapWidthTiles = 0x0300700C; // u16, 8-pixel tiles
inline constexpr std::uint32_t kMapHeightTiles = 0x03007004;
inline constexpr std::uint32_t kInputBusy = 0x03004230; // u8 + 2 * player: bit 0 while no input is taken
inline constexpr std::uint32_t kScene26Flag = 0x03001BEA;
inline constexpr std::uint32_t kCursorMoving = 140; // u8 on the cursor actor: non-zero while it travels

// The reachability grid (see reachable_cell) and its window around the
// selected unit.
inline constexpr std::uint32_t kReachGrid = 0x03004818;
inline constexpr std::uint32_t kReachRange = 0x03004920;   // u8
inline constexpr std::uint32_t kReachCentreX = 0x03004910; // u8
inline constexpr std::uint32_t kReachCentreY = 0x03004911; // u8

// The guest loads of the cursor's position the read hook answers.
inline constexpr std::uint32_t kLoadCursorX = 0x08011DDA; // ldrh of the cursor's +26
inline constexpr std::uint32_t kLoadCursorY = 0x08011DE0; // ldrh of the cursor's +30

inline constexpr int kCellPixels = 32;

struct Cell {
  int x = 0, y = 0;
  bool operator==(const Cell&) const = default;
};

// The cell a 16.16 world position lies in.
Cell cell_at(std::int32_t x_fp, std::int32_t y_fp);
// Whether a 16.16 coordinate stands on cell column `cx` (row `cy`): within
// one pixel of the spot the cursor settles on.
bool on_cell_x(std::int32_t x_fp, int cx);
bool on_cell_y(std::int32_t y_fp, int cy);

std::uint32_t current_player(const GuestMemory& m);
// The cursor actor when it passes the cursor's kind check, else 0.
std::uint32_t accepted_cursor(const GuestMemory& m);
int cursor_action(const GuestMemory& m, std::uint32_t cursor);
bool input_busy(const GuestMemory& m);

// A unit: an actor of kind 5 or 6 with bit 0x10 of its word +12 set.
bool is_unit(const GuestMemory& m, std::uint32_t actor);
// Its cell and whether the world point (wx, wy) lies in its box.
Cell actor_cell(const GuestMemory& m, std::uint32_t actor);
bool in_unit_box(const GuestMemory& m, std::uint32_t unit, int wx, int wy);
// Among the units whose boxes hold (wx, wy), the one nearest the point 12
// pixels above it (the first of equals); none without one.
std::optional<std::uint32_t> unit_under(const GuestMemory& m, int wx, int wy);

// Whether the grid marks cell (cx, cy) reachable. The grid is the game's
// map record at the word at kReachGrid: its +0 is the address of a table
// of one word per cell column (the column's record), +24 (u16) the number
// of columns, 1..256. A column's record holds 22 bytes per cell row; bit 0
// of byte +21 of row cy's entry marks the cell reachable by the selected
// unit. The cell must also lie within the range byte of the centre cell
// (x against cx, y against cy - 1).
bool reachable_cell(const GuestMemory& m, int cx, int cy);

} // namespace velmora::pointer
