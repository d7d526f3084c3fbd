#pragma once
// Colours handed to labels, renderer fills and the overlay are packed with
// red in the low byte: 0xAABBGGRR.

#include <SDL.h>

#include <cstdint>

namespace velmora {

inline SDL_Color unpack_overlay_colour(std::uint32_t abgr) {
  return {static_cast<Uint8>(abgr & 0xFF), static_cast<Uint8>((abgr >> 8) & 0xFF),
          static_cast<Uint8>((abgr >> 16) & 0xFF), static_cast<Uint8>(abgr >> 24)};
}

} // namespace velmora
