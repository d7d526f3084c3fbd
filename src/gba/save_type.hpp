#pragma once
// The cartridge save media a game can carry.

#include <cstdint>
#include <optional>
#include <string_view>

namespace gba {

enum class SaveType : std::uint8_t {
  None = 0,
  Sram = 1,
  Flash64K = 2,
  Flash128K = 3,
  Eeprom = 4,
};

// Reads "sram", "eeprom", "flash512" or "flash1m", ignoring letter case.
std::optional<SaveType> parse_save_type(std::string_view name);

// The name used in messages: "unknown", "SRAM", "Flash 64KB (512 Kbit)",
// "Flash 128KB (1 Mbit)", "EEPROM"; "?" for anything else.
const char* save_type_display_name(SaveType type);

} // namespace gba
