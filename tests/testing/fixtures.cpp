/*
 * Builds the BIOS and ROM bytes in memory, the BIOS as a copy of the minimal image and the ROM
 * from a filled body and a hand-written header.
 */
#include "fixtures.hpp"

#include <cstring>

#include "runtime/minimal_bios.hpp"

namespace velmora::test {

std::vector<std::uint8_t> fixture_bios() {
  const gba::BiosImage& image = velmora::minimal_bios_image();
  return {image.data, image.data + gba::kBiosBytes};
}

std::vector<std::uint8_t> fixture_rom(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> rom(size, 0);
  for (std::size_t i = 192; i < size; ++i) {
    rom[i] = static_cast<std::uint8_t>((i * 13 + seed) & 0x3F); // stays clear of signature letters
  }
  // The branch counts words from the instruction's address plus 8: 8 + 0x2E * 4 = 0xC0.
  const std::uint8_t entry[4] = {0x2E, 0x00, 0x00, 0xEA}; // b 0x080000C0
  std::memcpy(rom.data(), entry, 4);
  std::memcpy(rom.data() + 160, "FIXTURE ROM ", 12);
  std::memcpy(rom.data() + 172, "TSTE", 4);
  std::memcpy(rom.data() + 176, "01", 2);
  rom[178] = 0x96;
  if (size >= 0xC4) {
    // An offset of -2 words cancels the 8 bytes, so the branch lands on itself.
    const std::uint8_t spin[4] = {0xFE, 0xFF, 0xFF, 0xEA}; // b . at the entry target
    std::memcpy(rom.data() + 0xC0, spin, 4);
  }
  return rom;
}

} // namespace velmora::test
