/*
 * Starts with all ten key bits set, meaning released, and clears bit n while the scancode bound to
 * key n is down.
 */
#include "host/keyboard_keys.hpp"

namespace velmora {

std::uint16_t keyinput_from_keyboard(const Uint8* state, int count, const InputConfig& config) {
  std::uint16_t keys = 0x03FF;
  for (int key = 0; key < kGbaKeyCount; ++key) {
    const int code = config.keys[static_cast<std::size_t>(key)];
    // Scancode 0 means unbound; codes at or past `count` lie outside the array.
    if (code > 0 && code < count && state[code] != 0) {
      keys = static_cast<std::uint16_t>(keys & ~(1u << key));
    }
  }
  return keys;
}

} // namespace velmora
