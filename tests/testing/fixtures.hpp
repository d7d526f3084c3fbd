#pragma once
// Small BIOS and ROM images for start-up tests.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test {

// A 16 KiB BIOS that boots the cartridge (our minimal BIOS).
std::vector<std::uint8_t> fixture_bios();

// A ROM of `size` bytes (at least 192) with a valid header: entry branch to
// 0x080000C0 (where a loop spins when the ROM is large enough), title, game
// code "TSTE", maker "01", fixed byte 0x96.
std::vector<std::uint8_t> fixture_rom(std::size_t size, std::uint8_t seed = 1);

} // namespace velmora::test
