#pragma once
// Guest memory as the machine's interpreter reaches it: a page pointer for
// plain RAM and ROM, the runtime access functions for everything else. Both
// ways give the same values, cycles and side effects.

#include <cstdint>

#include "armv4t/execute.hpp"
#include "armv4t/shifter.hpp"
#include "gba/bus_access.hpp"
#include "gba/fast_pages.hpp"
#include "gba/gba_bus.hpp"
#include "runtime/clock.hpp"
#include "runtime/fast_insn.hpp"
#include "runtime/runtime_bus.hpp"

namespace velmora::fast_access {

using u32 = std::uint32_t;

// An access on the full path may have moved the hardware on (I/O) or
// changed the page layout (cartridge devices); palette, VRAM and OAM
// accesses do neither.
inline u32 slow_access_event(u32 addr) {
  const u32 region = addr >> 24;
  return region >= 5 && region <= 7 ? 0 : kEventAttention;
}

inline const std::uint8_t* read_page(u32 addr) {
  return addr < 0x10000000u ? g_fast.pages->read[addr >> gba::kFastPageShift] : nullptr;
}

inline std::uint8_t* write_page(u32 addr) {
  return addr < 0x10000000u ? g_fast.pages->write[addr >> gba::kFastPageShift] : nullptr;
}

constexpr u32 sign_extend8(u32 v) {
  return static_cast<u32>(static_cast<std::int32_t>(static_cast<std::int8_t>(v)));
}
constexpr u32 sign_extend16(u32 v) {
  return static_cast<u32>(static_cast<std::int32_t>(static_cast<std::int16_t>(v)));
}

// A single-transfer load of kind K from its page (alignment and rotation
// rules included).
template <armv4t::InsnKind K> inline u32 page_load(const std::uint8_t* page, u32 addr) {
  using armv4t::InsnKind;
  const std::uint8_t* p = page + (addr & gba::kFastPageMask);
  if constexpr (K == InsnKind::Ldr) {
    return armv4t::rotate_right(gba::page_load32(page + (addr & gba::kFastPageMask & ~3u)), 8 * (addr & 3u));
  } else if constexpr (K == InsnKind::Ldrb) {
    return gba::page_load8(p);
  } else if constexpr (K == InsnKind::Ldrh) {
    const u32 h = gba::page_load16(page + (addr & gba::kFastPageMask & ~1u));
    return (addr & 1u) ? armv4t::rotate_right(h, 8) : h;
  } else if constexpr (K == InsnKind::Ldrsb) {
    return sign_extend8(gba::page_load8(p));
  } else {
    return (addr & 1u) ? sign_extend8(gba::page_load8(p)) : sign_extend16(gba::page_load16(p));
  }
}

// A single-transfer store of kind K to its page.
template <armv4t::InsnKind K> inline void page_store(std::uint8_t* page, u32 addr, u32 value) {
  using armv4t::InsnKind;
  if constexpr (K == InsnKind::Str) {
    gba::page_store32(page + (addr & gba::kFastPageMask & ~3u), value);
  } else if constexpr (K == InsnKind::Strb) {
    gba::page_store8(page + (addr & gba::kFastPageMask), value);
  } else {
    gba::page_store16(page + (addr & gba::kFastPageMask & ~1u), value);
  }
  ++gba::g_bus_access_counter;
}

// A single-transfer load of kind K, wherever it goes.
template <armv4t::InsnKind K> inline u32 load(u32 addr, u32& events) {
  if (const std::uint8_t* page = read_page(addr)) {
    return page_load<K>(page, addr);
  }
  if ((addr & ~3u) == 0x04000004u) {
    // DISPSTAT or VCOUNT: a read that had no hardware to catch up changed
    // nothing outside the CPU, so a waiting loop polling it runs on.
    const std::uint64_t hardware = g_runtime_clock.hardware_cycles;
    RuntimeBus view(*g_fast.bus);
    const u32 value = armv4t::load_value(view, K, addr);
    if (g_runtime_clock.hardware_cycles != hardware) {
      events |= kEventAttention;
    }
    return value;
  }
  events |= slow_access_event(addr);
  RuntimeBus view(*g_fast.bus);
  return armv4t::load_value(view, K, addr);
}

// A single-transfer store of kind K, wherever it goes.
template <armv4t::InsnKind K> inline void store(u32 addr, u32 value, u32& events) {
  if (std::uint8_t* page = write_page(addr)) {
    page_store<K>(page, addr, value);
    return;
  }
  events |= slow_access_event(addr);
  RuntimeBus view(*g_fast.bus);
  armv4t::store_value(view, K, addr, value);
}

// Block-transfer words: the address is aligned, no rotation.
inline u32 load_word(u32 addr, u32& events) {
  if (const std::uint8_t* page = read_page(addr)) {
    return gba::page_load32(page + (addr & gba::kFastPageMask));
  }
  events |= slow_access_event(addr);
  return gba::bus_read_u32(addr);
}

inline void store_word(u32 addr, u32 value, u32& events) {
  if (std::uint8_t* page = write_page(addr)) {
    gba::page_store32(page + (addr & gba::kFastPageMask), value);
    ++gba::g_bus_access_counter;
    return;
  }
  events |= slow_access_event(addr);
  gba::bus_write_u32(addr, value);
}

} // namespace velmora::fast_access
