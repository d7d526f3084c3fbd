#include "fixtures.hpp"

#include <cstring>

namespace velmora::test {

std::vector<std::uint8_t> fixture_bios() {
  std::vector<std::uint8_t> bios(16384);
  for (std::size_t i = 0; i < bios.size(); ++i) {
    bios[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  return bios;
}

std::vector<std::uint8_t> fixture_rom(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> rom(size, 0);
  for (std::size_t i = 192; i < size; ++i) {
    rom[i] = static_cast<std::uint8_t>((i * 13 + seed) & 0x3F); // stays clear of signature letters
  }
  const std::uint8_t entry[4] = {0x2E, 0x00, 0x00, 0xEA}; // b 0x080000C0
  std::memcpy(rom.data(), entry, 4);
  std::memcpy(rom.data() + 160, "FIXTURE ROM ", 12);
  std::memcpy(rom.data() + 172, "TSTE", 4);
  std::memcpy(rom.data() + 176, "01", 2);
  rom[178] = 0x96;
  return rom;
}

} // namespace velmora::test
