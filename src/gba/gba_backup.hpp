#pragma once
// Cartridge save media. Battery-backed SRAM is modelled here; Flash and
// EEPROM join it with their command machines.

#include <cstdint>
#include <vector>

namespace gba {

inline constexpr std::uint32_t kSramSize = 32768;

class GbaBackup {
public:
  void reset() { *this = GbaBackup{}; }

  void enable_sram(std::uint32_t size = kSramSize) {
    sram_.assign(size, 0xFF);
    sram_enabled_ = true;
  }
  bool sram_enabled() const { return sram_enabled_; }
  bool flash_enabled() const { return false; }
  bool eeprom_enabled() const { return false; }

  std::uint8_t sram_read(std::uint32_t offset) const { return sram_[offset % sram_.size()]; }
  void sram_write(std::uint32_t offset, std::uint8_t value) {
    std::uint8_t& cell = sram_[offset % sram_.size()];
    if (cell != value) {
      cell = value;
      dirty_ = true;
    }
  }
  const std::vector<std::uint8_t>& sram() const { return sram_; }

  // A DMA of 16-bit units to the EEPROM window tells its size: 9 or 73
  // units address a 512-byte part (6 bits), 17 or 81 an 8 KiB part (14).
  void note_eeprom_dma_count(std::uint32_t count) {
    if (count == 9 || count == 73) {
      eeprom_address_bits_ = 6;
    } else if (count == 17 || count == 81) {
      eeprom_address_bits_ = 14;
    }
  }
  std::uint32_t eeprom_address_bits() const { return eeprom_address_bits_; }

  bool dirty() const { return dirty_; }
  void clear_dirty() { dirty_ = false; }

private:
  bool sram_enabled_ = false;
  std::vector<std::uint8_t> sram_;
  bool dirty_ = false;
  std::uint32_t eeprom_address_bits_ = 0;
};

} // namespace gba
