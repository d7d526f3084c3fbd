#pragma once
// What the native versions of guest routines take and give: the memories
// they start from, the registers they leave, and the stores they made, in
// program order, for the caller to commit through the real bus.

#include <cstdint>
#include <vector>

namespace velmora {

inline constexpr std::uint32_t kNativeEwramSize = 0x40000;
inline constexpr std::uint32_t kNativeIwramSize = 0x8000;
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

} // namespace velmora
