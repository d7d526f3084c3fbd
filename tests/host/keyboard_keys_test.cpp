/*
 * Checks the conversion from an SDL keyboard state, one byte per scancode, to the GBA key
 * register, where a set bit means the key is up. With nothing held all ten bits are set, 0x03FF,
 * and each held bound key clears its own bit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/keyboard_keys.hpp"

namespace velmora {
namespace {

TEST(KeyboardKeys, HeldKeysClearTheirKeyinputBits) {
  const InputConfig config = default_input_config(true, 4);
  struct Case {
    std::vector<SDL_Scancode> held;
    std::uint16_t keyinput;
  };
  // Start and Select are bits 3 and 2, so 0x03FF - 0x000C = 0x03F3; Up, Left and L are bits 6, 5
  // and 9, so 0x03FF - 0x0260 = 0x019F.
  const Case cases[] = {
      {{}, 0x03FF},
      {{SDL_SCANCODE_X}, 0x03FE},                                     // A
      {{SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT}, 0x03F3},           // Start + Select
      {{SDL_SCANCODE_UP, SDL_SCANCODE_LEFT, SDL_SCANCODE_C}, 0x019F}, // Up, Left, L
      {{SDL_SCANCODE_V, SDL_SCANCODE_DOWN, SDL_SCANCODE_Q}, 0x027F},  // R, Down; Q is unbound
  };
  for (const Case& c : cases) {
    std::vector<Uint8> state(SDL_NUM_SCANCODES, 0);
    for (const SDL_Scancode code : c.held) {
      state[code] = 1;
    }
    EXPECT_EQ(keyinput_from_keyboard(state.data(), SDL_NUM_SCANCODES, config), c.keyinput)
        << "first held " << (c.held.empty() ? 0 : c.held[0]);
  }
}

TEST(KeyboardKeys, CodesOutsideTheStateAreIgnored) {
  InputConfig config = default_input_config(true, 4);
  config.keys[kKeyA] = SDL_SCANCODE_X;
  // All four bytes say "held", yet X is scancode 27, so the length passed in must stop the lookup
  // before it reads past the array.
  const std::vector<Uint8> short_state(4, 1); // shorter than the X scancode
  EXPECT_EQ(keyinput_from_keyboard(short_state.data(), 4, config), 0x03FF);
}

} // namespace
} // namespace velmora
