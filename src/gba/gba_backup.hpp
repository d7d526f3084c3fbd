#pragma once
// Cartridge save media: battery-backed SRAM, serial EEPROM or Flash. At most
// one kind is enabled, chosen by the save configuration.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "support/byte_stream.hpp"

namespace gba {

inline constexpr std::uint32_t kSramSize = 0x8000;
inline constexpr std::uint32_t kEepromMaxSize = 8192;

class GbaBackup {
public:
  void reset() { *this = GbaBackup{}; }

  // Configuration (start-up). Sizes outside the allowed ones fall back to
  // the usual part: SRAM 32 KiB, EEPROM 8 KiB, Flash 128 KiB.
  void configure_sram(std::uint64_t size);
  void configure_eeprom(std::uint64_t size);
  void configure_flash(std::uint64_t size);

  bool sram_enabled() const { return sram_.enabled; }
  bool flash_enabled() const { return flash_.enabled; }
  bool eeprom_enabled() const { return eeprom_.enabled; }

  // Save files: false when the type is not enabled or the data is larger
  // than the medium; the medium is then unchanged.
  bool load_sram(const std::uint8_t* bytes, std::size_t length);
  bool load_eeprom(const std::uint8_t* bytes, std::size_t length);
  bool load_flash(const std::uint8_t* bytes, std::size_t length);
  std::vector<std::uint8_t> export_sram() const;
  std::vector<std::uint8_t> export_eeprom() const;
  std::vector<std::uint8_t> export_flash() const;

  bool dirty() const { return dirty_; }
  void clear_dirty() { dirty_ = false; }

  // Bus side.
  std::uint8_t sram_read(std::uint32_t offset) const { return sram_.data[offset % sram_.data.size()]; }
  void sram_write(std::uint32_t offset, std::uint8_t value);
  std::uint8_t flash_read(std::uint32_t offset) const;
  void flash_write(std::uint32_t offset, std::uint8_t value);
  std::uint32_t eeprom_read_bit();
  void eeprom_write_bit(std::uint32_t bit);

  // A DMA of 16-bit units to the EEPROM window tells its size: 9 or 73
  // units address a 512-byte part (6 bits), 17 or 81 an 8 KiB part (14).
  void eeprom_dma_hint(std::uint32_t count);
  std::uint32_t eeprom_address_bits() const { return eeprom_.address_bits; }

  // Snapshot section. Its length follows from the byte counts it holds:
  // nothing when one is out of range.
  static std::optional<std::size_t> snapshot_size(std::span<const std::uint8_t> section);
  void serialize(velmora::ByteWriter& out) const;
  void deserialize(velmora::ByteReader& in);

private:
  // The most a snapshot may hold of each.
  static constexpr std::size_t kMaxEepromBits = 1024;
  static constexpr std::size_t kMaxFlashBytes = 0x20000;
  static constexpr std::size_t kMaxSramBytes = 0x10000;

  void set_byte(std::vector<std::uint8_t>& data, std::size_t index, std::uint8_t value);

  struct Sram {
    bool enabled = false;
    std::vector<std::uint8_t> data;
  } sram_;
  struct Eeprom {
    bool enabled = false;
    std::uint64_t size = 0;
    std::uint32_t address_bits = 0;
    std::uint32_t mask = 0;
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(kEepromMaxSize, 0xFF);
    std::vector<std::uint8_t> bits; // received, one bit per entry
    bool reading = false;
    std::uint32_t read_offset = 0;
    std::uint32_t read_counter = 0;
  } eeprom_;
  struct Flash {
    bool enabled = false;
    std::uint32_t bank_count = 0;
    std::uint8_t manufacturer = 0;
    std::uint8_t device = 0;
    std::uint8_t state = 0;
    bool id_mode = false;
    std::uint8_t bank = 0;
    std::vector<std::uint8_t> data;
  } flash_;
  bool dirty_ = false;
};

} // namespace gba
