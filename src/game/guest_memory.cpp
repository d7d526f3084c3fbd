/*
 * Reads little-endian values from guest memory in two ways. read_guest looks at the live regions
 * and answers 0 for what it cannot reach, while GuestSnapshot reads its own copy and throws
 * instead. The copy holds zeros until refresh() is first called.
 */
#include "game/guest_memory.hpp"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

std::uint32_t little_endian(const std::uint8_t* p, std::uint32_t count) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    value |= std::uint32_t{p[i]} << (8 * i);
  }
  return value;
}

// Whether [address, address + count) lies inside [base, end), without
// overflow for addresses near the top of the space.
bool inside(std::uint32_t address, std::uint64_t count, std::uint32_t base, std::uint64_t end) {
  // count is 64-bit, so the sum is too: 0xFFFFFFFE + 4 stays above end instead of wrapping to 2.
  return address >= base && address + count <= end;
}

} // namespace

std::uint32_t read_guest(const GuestMemory& memory, std::uint32_t address, std::uint32_t count) {
  count = std::min<std::uint32_t>(count, 4);
  if (memory.iwram != nullptr && inside(address, count, kGuestIwramBase, kGuestIwramEnd)) {
    return little_endian(memory.iwram + (address - kGuestIwramBase), count);
  }
  if (memory.ewram != nullptr && inside(address, count, kGuestEwramBase, kGuestEwramEnd)) {
    return little_endian(memory.ewram + (address - kGuestEwramBase), count);
  }
  return 0;
}

GuestSnapshot::GuestSnapshot()
    : iwram_(kGuestIwramEnd - kGuestIwramBase), ewram_(kGuestEwramEnd - kGuestEwramBase) {}

void GuestSnapshot::refresh(const GuestMemory& live) {
  if (live.iwram != nullptr) {
    // Copies the full 32 KB, and 256 KB for EWRAM below, so the live buffers must be at least that
    // large.
    std::memcpy(iwram_.data(), live.iwram, iwram_.size());
  } else {
    std::fill(iwram_.begin(), iwram_.end(), 0);
  }
  if (live.ewram != nullptr) {
    std::memcpy(ewram_.data(), live.ewram, ewram_.size());
  } else {
    std::fill(ewram_.begin(), ewram_.end(), 0);
  }
  // ROM is not copied, so the caller's image must stay alive as long as the snapshot reads it.
  rom_ = live.rom;
  rom_size_ = live.rom != nullptr ? live.rom_size : 0;
}

const std::uint8_t* GuestSnapshot::bytes(std::uint32_t address, std::uint32_t size) const {
  // The buffers keep their size, so a returned RAM pointer survives refresh(), but the bytes
  // behind it change.
  if (inside(address, size, kGuestEwramBase, kGuestEwramEnd)) {
    return ewram_.data() + (address - kGuestEwramBase);
  }
  if (inside(address, size, kGuestIwramBase, kGuestIwramEnd)) {
    return iwram_.data() + (address - kGuestIwramBase);
  }
  if (rom_ != nullptr && inside(address, size, kGuestRomBase, std::uint64_t{kGuestRomBase} + rom_size_)) {
    return rom_ + (address - kGuestRomBase);
  }
  throw ViewUnsupported("guest read outside memory");
}

std::uint32_t GuestSnapshot::read(std::uint32_t address, std::uint32_t count) const {
  count = std::min<std::uint32_t>(count, 4);
  return little_endian(bytes(address, count), count);
}

} // namespace velmora
