// Battery save files as a player may bring them: the first byte picks the
// medium (SRAM, either flash, either EEPROM), the rest is the file. A file
// that fits loads as itself (the rest of the medium erased), one that does
// not is refused, and after the game changes a byte the flushed file reads
// back as exactly the medium, with no temporary left beside it.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gba/gba_backup.hpp"
#include "persist/battery_save.hpp"

namespace {

namespace fs = std::filesystem;

struct Medium {
  gba::SaveType type;
  std::uint64_t size;
};
constexpr Medium kMedia[] = {{gba::SaveType::Sram, 32768},
                             {gba::SaveType::Flash64K, 65536},
                             {gba::SaveType::Flash128K, 131072},
                             {gba::SaveType::Eeprom, 512},
                             {gba::SaveType::Eeprom, 8192}};

const fs::path& scratch() {
  static const fs::path dir = [] {
    const fs::path d = "/tmp/tessaly-battery-save-fuzz-" + std::to_string(::getpid());
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::vector<std::uint8_t> image(const gba::GbaBackup& backup) {
  std::vector<std::uint8_t> bytes = backup.export_sram();
  if (bytes.empty()) {
    bytes = backup.export_flash();
  }
  if (bytes.empty()) {
    bytes = backup.export_eeprom();
  }
  return bytes;
}

// Byte 0 of the medium becomes `value`, written the way the game writes it.
void write_first_byte(gba::GbaBackup& backup, gba::SaveType type, std::vector<std::uint8_t> first8,
                      std::uint8_t value) {
  switch (type) {
  case gba::SaveType::Sram:
    backup.sram_write(0, value);
    break;
  case gba::SaveType::Eeprom: {
    // Write request, address 0, 64 data bits, end bit.
    first8[0] = value;
    backup.eeprom_write_bit(1);
    backup.eeprom_write_bit(0);
    for (std::uint32_t i = 0; i < backup.eeprom_address_bits(); ++i) {
      backup.eeprom_write_bit(0);
    }
    for (const std::uint8_t byte : first8) {
      for (int bit = 7; bit >= 0; --bit) {
        backup.eeprom_write_bit((byte >> bit) & 1u);
      }
    }
    backup.eeprom_write_bit(0);
    break;
  }
  default:
    backup.flash_write(0x5555, 0xAA);
    backup.flash_write(0x2AAA, 0x55);
    backup.flash_write(0x5555, 0xA0);
    backup.flash_write(0, value);
    break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const Medium medium = kMedia[data[0] % std::size(kMedia)];
  const std::vector<std::uint8_t> file(data + 1, data + size);
  const fs::path path = scratch() / "game.sav";
  fs::remove_all(scratch());
  fs::create_directories(scratch());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  velmora::SaveConfig config;
  std::string error;
  if (!velmora::select_save_config(medium.type, gba::SaveType::None, false, medium.size, std::nullopt, config,
                                   error)) {
    std::abort();
  }
  gba::GbaBackup backup;
  velmora::BatterySave save;
  const bool opened = save.open(backup, config, path.string(), true);
  if (opened != (file.size() <= medium.size)) {
    std::abort();
  }
  if (!opened) {
    return 0;
  }
  std::vector<std::uint8_t> expected = file;
  expected.resize(static_cast<std::size_t>(medium.size), 0xFF);
  if (image(backup) != expected || backup.dirty()) {
    std::abort();
  }

  const std::uint8_t changed = static_cast<std::uint8_t>(~expected[0]);
  write_first_byte(backup, medium.type, {expected.begin(), expected.begin() + 8}, changed);
  expected[0] = changed;
  if (!backup.dirty() || image(backup) != expected) {
    std::abort();
  }
  if (!save.flush() || backup.dirty()) {
    std::abort();
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch())) {
    if (entry.path() != path) {
      std::abort(); // a temporary file was left behind
    }
  }
  gba::GbaBackup reloaded;
  velmora::BatterySave again;
  if (!again.open(reloaded, config, path.string(), true) || image(reloaded) != expected) {
    std::abort();
  }
  return 0;
}
