/*
 * Fills the wait tables that data accesses, opcode fetches and the prefetch model index by address
 * bits 24-27. A reset clears the whole table before it derives the cartridge rows, so it has to
 * come before any register value that should last.
 */
#include "gba/runtime_waits.hpp"

namespace gba {

RuntimeWaits g_runtime_waits{};

namespace {

void set_region(RuntimeWaits& w, int region, std::uint8_t n16, std::uint8_t s16, std::uint8_t n32,
                std::uint8_t s32) {
  w.n16[region] = n16;
  w.s16[region] = s16;
  w.n32[region] = n32;
  w.s32[region] = s32;
}

} // namespace

void reset_runtime_waits(RuntimeWaits& w) {
  w = RuntimeWaits{};
  set_region(w, 0x2, 2, 2, 5, 5);
  set_region(w, 0x5, 0, 0, 1, 1);
  set_region(w, 0x6, 0, 0, 1, 1);
  apply_waitcnt(w, 0);
}

void apply_waitcnt(RuntimeWaits& w, std::uint16_t waitcnt) {
  static constexpr std::uint8_t kFirst[4] = {4, 3, 2, 8};
  struct RomWaitState {
    int region;
    int first_shift;
    int second_bit;
    std::uint8_t second_slow;
  };
  static constexpr RomWaitState kStates[3] = {{0x8, 2, 4, 2}, {0xA, 5, 7, 4}, {0xC, 8, 10, 8}};
  for (const RomWaitState& ws : kStates) {
    const std::uint8_t first = kFirst[(waitcnt >> ws.first_shift) & 3];
    const std::uint8_t second = ((waitcnt >> ws.second_bit) & 1) ? 1 : ws.second_slow;
    // A 32-bit access is two 16-bit ones, and the second's base cycle counts as a wait: WAITCNT 0
    // gives region 8 waits of 4 and 2, so n32 is 4 + 2 + 1 = 7 and s32 is 5.
    const auto n32 = static_cast<std::uint8_t>(first + second + 1);
    const auto s32 = static_cast<std::uint8_t>(2 * second + 1);
    set_region(w, ws.region, first, second, n32, s32);
    set_region(w, ws.region + 1, first, second, n32, s32);
  }
  const std::uint8_t sram = kFirst[waitcnt & 3];
  const auto sram32 = static_cast<std::uint8_t>(2 * sram + 1);
  set_region(w, 0xE, sram, sram, sram32, sram32);
  set_region(w, 0xF, sram, sram, sram32, sram32);
  w.prefetch_enabled = (waitcnt >> 14) & 1;
}

void apply_memcnt(RuntimeWaits& w, std::uint32_t memcnt) {
  const std::uint32_t field = (memcnt >> 24) & 0xF;
  if (field == 15) {
    return;
  }
  // The reset value's field of 13 gives waits of 2 and 5, the same as reset_runtime_waits sets.
  const auto wait = static_cast<std::uint8_t>(15 - field);
  const auto wait32 = static_cast<std::uint8_t>(2 * wait + 1);
  set_region(w, 0x2, wait, wait, wait32, wait32);
}

} // namespace gba
