/*
 * Turns a save type's short name into its enum value, and an enum value into text for messages.
 * The two sets of names differ, so a display name such as "Flash 128KB (1 Mbit)" does not parse
 * back.
 */
#include "gba/save_type.hpp"

#include "support/text.hpp"
#include <array>

namespace gba {

namespace {

struct NamedType {
  std::string_view name;
  SaveType type;
};

constexpr std::array<NamedType, 4> kNames = {{
    {"sram", SaveType::Sram},
    {"eeprom", SaveType::Eeprom},
    {"flash512", SaveType::Flash64K},
    {"flash1m", SaveType::Flash128K},
}};

} // namespace

std::optional<SaveType> parse_save_type(std::string_view name) {
  for (const NamedType& entry : kNames) {
    if (velmora::equals_ignoring_case(name, entry.name)) {
      return entry.type;
    }
  }
  // SaveType::None has no entry in the table, so "unknown" ends up here too.
  return std::nullopt;
}

const char* save_type_display_name(SaveType type) {
  switch (type) {
  case SaveType::None:
    return "unknown";
  case SaveType::Sram:
    return "SRAM";
  case SaveType::Flash64K:
    return "Flash 64KB (512 Kbit)";
  case SaveType::Flash128K:
    return "Flash 128KB (1 Mbit)";
  case SaveType::Eeprom:
    return "EEPROM";
  }
  return "?";
}

} // namespace gba
