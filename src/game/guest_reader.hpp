#pragma once
// Snapshot reads for the panel builders. Addresses are 64-bit so that a
// guest pointer near 0xFFFFFFFF plus an offset cannot wrap around to a
// valid region: a sum past the 32-bit space is refused like any other
// address outside guest memory.

#include <cstdint>

#include "game/guest_memory.hpp"

namespace velmora {

class GuestReader {
public:
  explicit GuestReader(const GuestSnapshot& snapshot) : snapshot_(snapshot) {}

  std::uint32_t u8(std::uint64_t address) const { return read(address, 1); }
  std::uint32_t u16(std::uint64_t address) const { return read(address, 2); }
  std::uint32_t u32(std::uint64_t address) const { return read(address, 4); }
  int s8(std::uint64_t address) const { return static_cast<std::int8_t>(read(address, 1)); }
  int s16(std::uint64_t address) const { return static_cast<std::int16_t>(read(address, 2)); }
  std::int32_t s32(std::uint64_t address) const { return static_cast<std::int32_t>(read(address, 4)); }
  const GuestSnapshot& snapshot() const { return snapshot_; }

private:
  std::uint32_t read(std::uint64_t address, std::uint32_t count) const {
    if (address > 0xFFFFFFFFu) {
      throw ViewUnsupported("guest address past the 32-bit space");
    }
    return snapshot_.read(static_cast<std::uint32_t>(address), count);
  }

  const GuestSnapshot& snapshot_;
};

// Whether `address` lies in [low, high] (inclusive), e.g. a record pointer
// that must leave room for the record below the end of EWRAM.
inline bool within(std::uint64_t address, std::uint64_t low, std::uint64_t high) {
  return address >= low && address <= high;
}

} // namespace velmora
