#pragma once
// The GBA keys held on the keyboard, as the active-low KEYINPUT value.

#include <cstdint>

#include "host/input_config.hpp"

namespace velmora {

// `state` is indexed by scancode (SDL_GetKeyboardState's array of
// `count` entries); a pressed key clears its bit.
std::uint16_t keyinput_from_keyboard(const Uint8* state, int count, const InputConfig& config);

} // namespace velmora
