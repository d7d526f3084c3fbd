// The cartridge header of any file the player picks as the ROM: any bytes,
// any length. Reading it stays inside the image, a header only passes when
// it is all there, and the fields it reports are those of the image.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "launch/rom_header.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const velmora::RomHeaderInfo info = velmora::validate_rom_header(data, size);
  if (info.valid != info.error.empty()) {
    std::abort();
  }
  if (size < velmora::kRomHeaderSize) {
    if (info.valid || info.save_type != gba::SaveType::None || !info.title.empty()) {
      std::abort();
    }
    return 0;
  }
  // A header passes only with an always-taken ARM branch as the entry, the
  // fixed byte and main unit 0.
  if (info.valid &&
      (!info.entry_is_branch || data[0xB2] != 0x96 || data[0xB3] != 0 || (data[3] & 0xFE) != 0xEA)) {
    std::abort();
  }
  // The title is the first twelve bytes of its field, without what pads it.
  if (info.title.size() > 12 || std::memcmp(info.title.data(), data + 0xA0, info.title.size()) != 0 ||
      (!info.title.empty() && (info.title.back() == '\0' || info.title.back() == ' '))) {
    std::abort();
  }
  for (std::size_t i = info.title.size(); i < 12; ++i) {
    if (data[0xA0 + i] != '\0' && data[0xA0 + i] != ' ') {
      std::abort();
    }
  }
  if (info.game_code.size() != 4 || info.maker_code.size() != 2 ||
      std::memcmp(info.game_code.data(), data + 0xAC, 4) != 0 ||
      std::memcmp(info.maker_code.data(), data + 0xB0, 2) != 0) {
    std::abort();
  }
  // A save signature found is in the image, word-aligned, at that offset.
  if (info.save_type != gba::SaveType::None) {
    const std::size_t at = info.signature_offset;
    if (info.signature.empty() || at % 4 != 0 || at + info.signature.size() > size ||
        std::memcmp(data + at, info.signature.data(), info.signature.size()) != 0) {
      std::abort();
    }
  } else if (!info.signature.empty()) {
    std::abort();
  }
  return 0;
}
