#pragma once
// What the native versions of guest routines take and give: the memories
// they start from, the registers they leave, and the stores they made, in
// program order, for the caller to commit through the real bus.

#include <cstdint>
#include <vector>

#include "game/guest_memory.hpp"

namespace velmora {

inline constexpr std::uint32_t kNativeEwramSize = kGuestEwramEnd - kGuestEwramBase;
inline constexpr std::uint32_t kNativeIwramSize = kGuestIwramEnd - kGuestIwramBase;
inline constexpr std::uint32_t kNativeVramSize = 0x18000;

// One store: its guest address, value and size in bytes (1, 2 or 4).
struct WriteRecord {
  std::uint32_t address = 0;
  std::uint32_t value = 0;
  std::uint8_t size = 0;
};

// The live memories a native run copies from (any may be missing: a run
// that needs one then falls back).
struct NativeMemory {
  const std::uint8_t* ewram = nullptr;
  const std::uint8_t* iwram = nullptr;
  const std::uint8_t* vram = nullptr;
  const std::uint8_t* rom = nullptr;
  std::uint32_t rom_size = 0;
};

// A completed native run: the registers and CPSR the guest routine would
// have left, its stores (none for the AI lookup), and what it counts.
struct NativeResult {
  std::uint32_t r[16] = {};
  std::uint32_t cpsr = 0;
  const std::vector<WriteRecord>* writes = nullptr;
  std::uint64_t bytes = 0; // bytes written
  std::uint64_t nodes = 0; // list nodes visited
};

// The `size` (1 to 4) little-endian bytes at `p` of a native run's memories.
inline std::uint32_t native_load(const std::uint8_t* p, std::uint32_t size) {
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; i < size; ++i) {
    v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  }
  return v;
}

inline void native_store(std::uint8_t* p, std::uint32_t value, std::uint32_t size) {
  for (std::uint32_t i = 0; i < size; ++i) {
    p[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

} // namespace velmora
