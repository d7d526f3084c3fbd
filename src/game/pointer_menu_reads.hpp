#pragma once
// Live guest reads shared by the menu hit tests and the selection steps.
// Addresses are 64-bit so that a record address plus an offset cannot
// wrap around into a valid region; anything outside live IWRAM and EWRAM
// reads as 0, and `readable` says whether a range lies inside.

#include <cstdint>

#include "game/guest_addresses.hpp"
#include "game/guest_memory.hpp"
#include "game/pointer_menus.hpp"

namespace velmora::menu_reads {

inline bool readable(const GuestMemory& live, std::uint64_t address, std::uint32_t count) {
  const std::uint64_t end = address + count;
  if (live.iwram != nullptr && address >= kGuestIwramBase && end <= kGuestIwramEnd) {
    return true;
  }
  return live.ewram != nullptr && address >= kGuestEwramBase && end <= kGuestEwramEnd;
}

// read_guest refuses what lies outside the live regions; only a sum past
// the 32-bit space is left to refuse here.
inline std::uint32_t read(const GuestMemory& live, std::uint64_t address, std::uint32_t count) {
  return address <= 0xFFFFFFFFu ? read_guest(live, static_cast<std::uint32_t>(address), count) : 0;
}
inline std::uint32_t u8(const GuestMemory& live, std::uint64_t address) { return read(live, address, 1); }
inline std::uint32_t u16(const GuestMemory& live, std::uint64_t address) { return read(live, address, 2); }
inline std::uint32_t u32(const GuestMemory& live, std::uint64_t address) { return read(live, address, 4); }
inline std::int32_t s32(const GuestMemory& live, std::uint64_t address) {
  return static_cast<std::int32_t>(read(live, address, 4));
}

// The scene-data record when its pointer is accepted for the menus, else 0.
inline std::uint32_t scene_data(const GuestMemory& live) {
  const std::uint32_t address = u32(live, guest::kSceneDataAddress);
  return accept_pointer(address, guest::kMenuSceneDataHighest) ? address : 0;
}

// Whether tab `tab` (0..2) of scene 23 is enabled in the game's table.
inline bool roster_tab_enabled(const GuestMemory& live, std::uint32_t data, int tab) {
  return tab >= 0 && tab <= 2 && u8(live, std::uint64_t{data} + guest_menus::kRosterTabEnabled + tab) != 0;
}

} // namespace velmora::menu_reads
