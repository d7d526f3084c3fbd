#pragma once
// Guest memory built by hand for the panel model tests: IWRAM, EWRAM and a
// ROM large enough for the game's tables (they sit just above 10 MB).

#include <cstdint>
#include <vector>

#include "game/guest_memory.hpp"

namespace velmora::test {

class PanelMemory {
public:
  explicit PanelMemory(std::uint32_t rom_size = 0x00A0D000)
      : iwram_(kGuestIwramEnd - kGuestIwramBase), ewram_(kGuestEwramEnd - kGuestEwramBase), rom_(rom_size) {}

  // Little-endian `width` bytes at a guest address in one of the regions.
  void put(std::uint32_t address, std::uint32_t value, int width = 4) {
    for (int i = 0; i < width; ++i) {
      byte(address + static_cast<std::uint32_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }
  std::uint8_t& byte(std::uint32_t address) {
    if (address >= kGuestRomBase) {
      return rom_.at(address - kGuestRomBase);
    }
    if (address >= kGuestIwramBase) {
      return iwram_.at(address - kGuestIwramBase);
    }
    return ewram_.at(address - kGuestEwramBase);
  }
  GuestMemory live() {
    return GuestMemory{iwram_.data(), ewram_.data(), rom_.data(), static_cast<std::uint32_t>(rom_.size())};
  }
  const GuestSnapshot& snapshot() {
    snapshot_.refresh(
        GuestMemory{iwram_.data(), ewram_.data(), rom_.data(), static_cast<std::uint32_t>(rom_.size())});
    return snapshot_;
  }

private:
  std::vector<std::uint8_t> iwram_, ewram_, rom_;
  GuestSnapshot snapshot_;
};

} // namespace velmora::test
