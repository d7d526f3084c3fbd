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

// Total cycles of one data access: 1 + wait states. The save chip sits on
// an 8-bit bus and always pays its first-access waits.
inline std::uint32_t access_cycles_in(const RuntimeWaits& w, std::uint32_t addr, std::uint32_t size,
                                      bool sequential) {
  const std::uint32_t r = addr >> 24;
  if (r > 15) {
    return 1;
  }
  if (r >= 14) {
    return w.n16[r] + 1u;
  }
  if (size == 4) {
    return (sequential ? w.s32[r] : w.n32[r]) + 1u;
  }
  return (sequential ? w.s16[r] : w.n16[r]) + 1u;
}

// Wait states (without the base cycle) of one opcode fetch.
inline std::uint32_t fetch_waits_in(const RuntimeWaits& w, std::uint32_t addr, bool thumb, bool sequential) {
  const std::uint32_t r = addr >> 24;
  if (r > 15) {
    return 0;
  }
  if (thumb) {
    return sequential ? w.s16[r] : w.n16[r];
  }
  return sequential ? w.s32[r] : w.n32[r];
}

// The game-pak prefetch buffer (eight halfwords): the cost of `cycles` of
// data access made by the instruction at `pc` while the buffer keeps
// fetching, and the buffer's new fill point.
[[gnu::always_inline]] inline std::uint32_t prefetch_adjust_in(RuntimeWaits& w, std::uint32_t cycles,
                                                               std::uint32_t pc, bool thumb) {
  const std::uint32_t r = pc >> 24;
  if (r < 0x8 || r > 0xD || w.prefetch_enabled == 0) {
    return cycles;
  }
  const std::uint32_t s = w.s16[r];
  const std::uint32_t n = w.n16[r];
  const std::uint32_t next = pc + (thumb ? 4 : 8);
  const std::uint32_t d = w.prefetch_head - next;
  const std::uint32_t buffered = d > 15 ? 0 : d / 2;
  const std::uint32_t capacity = 8 - buffered;
  std::uint32_t i = 1;
  std::uint32_t f = s + 1;
  while (f < cycles && i < capacity) {
    f += s;
    ++i;
  }
  w.prefetch_head = (i + buffered) * 2 + next - 2;
  return s + (cycles > f ? cycles : f) - f - n;
}

} // namespace gba
