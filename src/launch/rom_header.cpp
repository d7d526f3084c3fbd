/*
 * Decodes the 192-byte cartridge header into a RomHeaderInfo, searches the image for a
 * save-library mark, and loads ROM files of acceptable size. Loading checks the size alone, while
 * validation works on bytes already in memory. Validation fills in the fields first and judges
 * them last, so a rejected header still carries its title, codes and save type. An image shorter
 * than the header is the exception and gets just the error text.
 */
#include "launch/rom_header.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "support/file_bytes.hpp"

namespace velmora {

namespace {

struct SaveSignature {
  std::string_view text;
  gba::SaveType type;
};

// Tried in this order at every word-aligned offset.
constexpr std::array<SaveSignature, 5> kSaveSignatures = {{
    {"EEPROM_V", gba::SaveType::Eeprom},
    {"SRAM_V", gba::SaveType::Sram},
    {"FLASH1M_V", gba::SaveType::Flash128K},
    {"FLASH512_V", gba::SaveType::Flash64K},
    {"FLASH_V", gba::SaveType::Flash64K},
}};

// The lowest matching offset wins, and the table order decides nothing beyond the order of
// comparison, since no signature is a prefix of another. Without a match, info keeps
// SaveType::None and an empty signature.
void scan_save_signature(const std::uint8_t* rom, std::size_t size, RomHeaderInfo& info) {
  for (std::size_t offset = 0; offset + 16 < size; offset += 4) {
    const std::uint8_t first = rom[offset];
    if (first != 'E' && first != 'S' && first != 'F') {
      continue; // no signature starts here
    }
    for (const SaveSignature& sig : kSaveSignatures) {
      if (offset + sig.text.size() <= size &&
          std::memcmp(rom + offset, sig.text.data(), sig.text.size()) == 0) {
        info.save_type = sig.type;
        info.signature_offset = static_cast<std::uint32_t>(offset);
        info.signature = sig.text;
        return;
      }
    }
  }
}

std::string header_text(const std::uint8_t* rom, std::size_t offset, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(rom + offset), length);
}

} // namespace

RomHeaderInfo validate_rom_header(const std::uint8_t* rom, std::size_t size) {
  RomHeaderInfo info;
  if (size < kRomHeaderSize) {
    info.error = "rom smaller than header (need at least 0xC0 bytes)";
    return info;
  }
  info.entry_word = std::uint32_t{rom[0]} | (std::uint32_t{rom[1]} << 8) | (std::uint32_t{rom[2]} << 16) |
                    (std::uint32_t{rom[3]} << 24);
  // B or BL with the "always" condition.
  info.entry_is_branch = (info.entry_word >> 28) == 0xE && ((info.entry_word >> 25) & 7u) == 5u;
  // The low 24 bits are a signed word count relative to the ARM program counter, which reads 8
  // bytes ahead. For 0xEA00002E the count is 0x2E, so the target is 0x08000008 + 0xB8 =
  // 0x080000C0. A count of 0xFFFFFE extends to -2 and wraps to 0x08000000.
  const std::uint32_t offset24 = info.entry_word & 0x00FFFFFFu;
  const std::uint32_t signed_offset = (offset24 & 0x00800000u) ? (offset24 | 0xFF000000u) : offset24;
  info.entry_target = 0x08000008u + 4u * signed_offset;

  info.title = header_text(rom, 160, 12);
  while (!info.title.empty() && (info.title.back() == '\0' || info.title.back() == ' ')) {
    info.title.pop_back();
  }
  info.game_code = header_text(rom, 172, 4);
  info.maker_code = header_text(rom, 176, 2);
  info.fixed_value = rom[178];
  info.main_unit_code = rom[179];
  info.software_version = rom[188];
  info.complement_check = rom[189];

  scan_save_signature(rom, size, info);

  // One error is reported, by priority: the entry word, then the fixed byte, with the unit code
  // judged when the fixed byte is right.
  if (!info.entry_is_branch) {
    info.error = "entry word is not an ARM B/BL";
  } else if (info.fixed_value == 0x96 && info.main_unit_code != 0) {
    info.error = "main unit code != 0";
  } else if (info.fixed_value != 0x96) {
    info.error = "fixed byte 0xB2 != 0x96";
  } else {
    info.valid = true;
  }
  return info;
}

bool read_rom_file(const std::string& path, std::vector<std::uint8_t>& rom, std::string& error) {
  std::uint64_t size = 0;
  if (const ReadFailure failure = regular_file_size(path, size); failure != ReadFailure::None) {
    error = read_failure_text(failure, path);
    return false;
  }
  if (size < kRomHeaderSize || size > kMaxRomSize) {
    error = "invalid ROM size: " + std::to_string(size) + " bytes";
    return false;
  }
  if (const ReadFailure failure = read_file_bytes(path, rom, kMaxRomSize); failure != ReadFailure::None) {
    error = read_failure_text(failure, path, kMaxRomSize);
    return false;
  }
  return true;
}

} // namespace velmora
