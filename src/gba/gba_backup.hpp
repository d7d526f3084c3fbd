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

  bool dirty() const { return dirty_; }
  void clear_dirty() { dirty_ = false; }

private:
  bool sram_enabled_ = false;
  std::vector<std::uint8_t> sram_;
  bool dirty_ = false;
};

} // namespace gba
