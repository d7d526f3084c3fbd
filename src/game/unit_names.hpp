#pragma once
// Unit names: Huffman-coded text in the game's memory, decoded with the
// game's code tree (node 256 is the root; values below 256 are
// characters).

#include <cstdint>
#include <string>

#include "game/guest_memory.hpp"

namespace velmora {

inline constexpr std::size_t kLongestUnitName = 64;

// The text starting at bit address `bit` (byte = bit / 8, least
// significant bit first) with the tree at `tree`. False, with `out`
// cleared, when a code runs past 32 bits, reaches a node above 511, hits a
// character outside the font or a read leaves guest memory.
bool decode_huffman_text(const GuestSnapshot& guest, std::uint64_t bit, std::uint32_t tree, std::string& out);

// The name of character `character` of actor kind `kind`.
bool decode_unit_name(const GuestSnapshot& guest, int kind, int character, std::string& out);

} // namespace velmora
