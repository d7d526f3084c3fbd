#pragma once
// Memory wait states: the single source of memory timing.

#include <cstdint>

namespace gba {

struct RuntimeWaits {
  std::uint8_t n16[16]; // non-sequential 16-bit (and 8-bit) waits, by address bits 24-27
  std::uint8_t s16[16];
  std::uint8_t n32[16];
  std::uint8_t s32[16];
  std::uint32_t prefetch_enabled; // WAITCNT bit 14
  std::uint32_t prefetch_head;    // address up to which the game-pak prefetch buffer is filled
};

// The table of the active bus; the interpreter and runtime index it directly.
extern RuntimeWaits g_runtime_waits;

inline constexpr std::uint32_t kMemcntReset = 0x0D000020;

// Contents at WAITCNT = 0 and memcnt = 0x0D000020.
void reset_runtime_waits(RuntimeWaits& waits);

// Recomputes the ROM and SRAM rows and the prefetch switch from WAITCNT.
void apply_waitcnt(RuntimeWaits& waits, std::uint16_t waitcnt);

// Recomputes the EWRAM row from memcnt bits 24-27 (15 leaves it alone).
void apply_memcnt(RuntimeWaits& waits, std::uint32_t memcnt);

} // namespace gba
