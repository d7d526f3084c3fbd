#pragma once
// Which scenes show the battlefield panels: the battlefield itself, or a
// menu scene sitting on it.

#include "game/guest_addresses.hpp"
#include "game/guest_reader.hpp"

namespace velmora {

inline bool battlefield_panels_scene(const GuestReader& read) {
  const std::uint32_t scene = read.u32(guest::kScene);
  const std::uint32_t under = read.u32(guest::kUnderlyingScene);
  return scene == 1 || ((scene == 2 || scene == 15) && (under == 1 || under == 15));
}

// A battlefield actor of a portrait-bearing kind with a known character.
inline bool unit_kind_and_character(int kind, int character) {
  return (kind == 5 && character >= 0 && character < 36) || (kind == 6 && character >= 0 && character < 32);
}

} // namespace velmora
