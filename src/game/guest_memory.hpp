#pragma once
// How the game layer reads the guest: straight out of the emulator's
// IWRAM, EWRAM and ROM, without bus side effects. Live reads never fail;
// reads of the per-frame snapshot refuse any address outside the three
// regions, so a wild pointer abandons an enhancement instead of drawing
// garbage.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace velmora {

inline constexpr std::uint32_t kGuestEwramBase = 0x02000000;
inline constexpr std::uint32_t kGuestEwramEnd = 0x02040000;
inline constexpr std::uint32_t kGuestIwramBase = 0x03000000;
inline constexpr std::uint32_t kGuestIwramEnd = 0x03008000;
inline constexpr std::uint32_t kGuestRomBase = 0x08000000;

// The regions the layer may read; any may be missing (null).
struct GuestMemory {
  const std::uint8_t* iwram = nullptr;
  const std::uint8_t* ewram = nullptr;
  const std::uint8_t* rom = nullptr;
  std::uint32_t rom_size = 0;
};

// What an enhancement throws when the frame holds something it cannot
// reproduce exactly; the frame is then shown as the guest drew it.
struct ViewUnsupported : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// `count` (1 to 4) little-endian bytes from live IWRAM or EWRAM; 0 for any
// other address or a read that straddles a region's end.
std::uint32_t read_guest(const GuestMemory& memory, std::uint32_t address, std::uint32_t count);

// A copy of IWRAM and EWRAM taken at the start of a frame, so that what the
// layer derives for the frame matches the picture being drawn.
class GuestSnapshot {
public:
  GuestSnapshot();
  // Copies the live regions (a missing region reads as zeros).
  void refresh(const GuestMemory& live);
  // From the copy, or from live ROM; ViewUnsupported outside the regions.
  std::uint32_t read(std::uint32_t address, std::uint32_t count) const;
  // The bytes of [address, address + size) of the copy, or ROM; throws
  // like read() when the range leaves its region.
  const std::uint8_t* bytes(std::uint32_t address, std::uint32_t size) const;
  // The live ROM image the snapshot reads through (empty without one).
  std::span<const std::uint8_t> rom() const { return {rom_, rom_size_}; }

private:
  std::vector<std::uint8_t> iwram_, ewram_;
  const std::uint8_t* rom_ = nullptr;
  std::uint32_t rom_size_ = 0;
};

// Whether a pointer found in guest memory may be followed: in EWRAM, a
// multiple of 4, and at most `highest` (so the record it starts fits).
inline bool accept_pointer(std::uint32_t address, std::uint32_t highest) {
  return address >= kGuestEwramBase && address <= highest && (address & 3) == 0;
}

} // namespace velmora
