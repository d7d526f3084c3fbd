#pragma once
// The cartridge header and the save-library signature scan.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gba/save_type.hpp"

namespace velmora {

inline constexpr std::size_t kRomHeaderSize = 0xC0;
inline constexpr std::size_t kMaxRomSize = 64ull * 1024 * 1024;

struct RomHeaderInfo {
  std::uint32_t entry_word = 0;
  std::uint32_t entry_target = 0;
  bool entry_is_branch = false;
  std::string title;      // bytes 160..171 without trailing NUL or space
  std::string game_code;  // bytes 172..175
  std::string maker_code; // bytes 176..177
  std::uint8_t fixed_value = 0;
  std::uint8_t main_unit_code = 0;
  std::uint8_t software_version = 0;
  std::uint8_t complement_check = 0;
  gba::SaveType save_type = gba::SaveType::None;
  std::uint32_t signature_offset = 0;
  std::string signature;
  bool valid = false;
  std::string error;
};

RomHeaderInfo validate_rom_header(const std::uint8_t* rom, std::size_t size);

// Reads the ROM file at `path`, whose size is checked before reading: at
// least the header, at most kMaxRomSize. False with the error text ("invalid
// ROM size: N bytes", or why the file could not be read).
bool read_rom_file(const std::string& path, std::vector<std::uint8_t>& rom, std::string& error);

} // namespace velmora
