#pragma once
// The game's background tile formats, decoded to one colour index per
// pixel (8 x 8, rows first; 0 is transparent).

#include <array>
#include <cstdint>

#include "game/guest_memory.hpp"

namespace velmora {

using TilePixels = std::array<std::uint8_t, 64>;

// An 8-bit tile: 64 bytes at the tileset's pixel pointer + 4 + tile * 64.
TilePixels decode_tile8(const GuestSnapshot& guest, std::uint32_t tileset, std::uint32_t tile);

// A 4-bit tile (indices 0..15) from its canonical Huffman code: 32 bytes,
// each one code read from the tileset's bit stream. ViewUnsupported for a
// code longer than 18 bits or a symbol outside the table.
TilePixels decode_tile4(const GuestSnapshot& guest, std::uint32_t tileset, std::uint32_t tile);

} // namespace velmora
