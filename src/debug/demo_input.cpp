/*
 * Makes a repeatable key state from nothing but the mode, the strategy and the frame number: no
 * state is kept between calls, so frames may be asked for in any order. Pattern functions return
 * pressed keys as set bits, and state() inverts the result once at the end. The campaign modes
 * play the menu pattern for 9000 frames, then start their own pattern with its count at 0.
 */
#include "debug/demo_input.hpp"

#include "debug/input_trace.hpp"

namespace velmora {

namespace {

using u64 = std::uint64_t;

enum Key : std::uint16_t {
  A = 1 << 0,
  B = 1 << 1,
  Select = 1 << 2,
  Start = 1 << 3,
  Right = 1 << 4,
  Left = 1 << 5,
  Up = 1 << 6,
  Down = 1 << 7,
  R = 1 << 8,
  L = 1 << 9,
};

// Pressed keys to the active-low state.
std::uint16_t state(std::uint16_t pressed) { return static_cast<std::uint16_t>(kNoKeys & ~pressed); }

std::uint16_t when(bool condition, Key key) { return condition ? key : 0; }

std::uint16_t menu(u64 a) {
  static constexpr Key kKeys[] = {Start, A, A, Down, A, Right, B, A, Left, A, Up, B};
  // Each key is held 6 frames and released 6: at a = 24, 24 / 6 = 4 is even and 24 / 12 = 2 picks
  // the third key; at a = 18 the quotient 3 is odd, so nothing is pressed.
  return (a / 6) % 2 == 1 ? 0 : kKeys[(a / 12) % 12];
}

std::uint16_t walk(u64 a) {
  static constexpr Key kDirections[] = {Right, Down, Left, Up};
  return kDirections[(a / 180) % 4] | when(a % 60 < 2, A);
}

std::uint16_t combat(u64 a) {
  return Right | when(a % 12 < 3, B) | when(a % 180 < 50, L) | when(a % 180 >= 30 && a % 180 < 40, A);
}

std::uint16_t traverse(u64 a) {
  const u64 b = a % 120;
  return Right | when(a % 10 < 3, B) | when(b < 75, L) | when(b >= 18 && b < 50, A);
}

std::uint16_t safe(u64 a) {
  const u64 b = a % 120;
  return Right | when(a % 10 < 3, B) | when(b >= 18 && b < 50, A);
}

std::uint16_t jump_and_saber(u64 c) { return when(c >= 18 && c < 50, A) | when(c >= 30 && c <= 37, R); }

std::uint16_t golem_attempt(u64 a) {
  if (a < 5500) {
    return jump_and_saber(a % 120);
  }
  // Counts from the end of the first phase, and the bounds below are relative to it and must stay
  // ascending. a = 5566 gives f = 66, and (66 - 54) % 12 = 0 presses A.
  const u64 f = a - 5500;
  if (f < 54) {
    return Right;
  }
  if (f < 700) {
    return when((f - 54) % 12 < 4, A);
  }
  if (f < 4200) {
    return jump_and_saber((f - 700) % 120);
  }
  if (f < 4320) {
    return when((f - 4200) % 12 < 4, A);
  }
  const u64 g = f - 4320;
  return when(g < 70, Right) | when(g >= 50 && g % 12 < 4, B) | when(g % 120 >= 18 && g % 120 < 50, A);
}

std::uint16_t boss(const std::string& strategy, u64 a) {
  const u64 b = a % 120;
  if (strategy == "golem_attempt") {
    return golem_attempt(a);
  }
  if (strategy == "stand_fire") {
    return when(a % 10 < 3, B);
  }
  if (strategy == "jump_fire") {
    return when(a % 10 < 3, B) | when(b >= 18 && b < 50, A);
  }
  if (strategy == "retreat_jump_fire") {
    return when(a < 180, Left) | when(a % 10 < 3, B) | when(b >= 18 && b < 50, A);
  }
  if (strategy == "jump_slash") {
    return when(b >= 18 && b < 50, A) | when(b >= 30 && b <= 35, B);
  }
  if (strategy == "charge_jump") {
    return when(b < 72, B) | when(b >= 30 && b < 66, A);
  }
  if (strategy == "saber_jump") {
    return jump_and_saber(b);
  }
  if (strategy == "saber_charge_jump") {
    return when(b < 72, R) | when(b >= 30 && b < 66, A);
  }
  // An unknown strategy name falls back to the safe pattern.
  return safe(a);
}

} // namespace

std::uint16_t demo_keys(const std::string& mode, const std::string& boss_strategy, std::uint64_t frame) {
  const u64 f = frame;
  if (mode == "walk") {
    return state(walk(f));
  }
  if (f < 9000) {
    return state(menu(f));
  }
  const u64 g = f - 9000;
  if (mode == "campaign") {
    return state(walk(g));
  }
  if (mode == "campaign-combat") {
    return state(combat(g));
  }
  if (mode == "campaign-traverse") {
    return state(traverse(g));
  }
  if (mode == "campaign-safe") {
    return state(safe(g));
  }
  if (mode == "campaign-clear") {
    // The boss pattern starts at a = 0 on frame 14500, after 5500 frames of safe().
    return state(f < 14500 ? safe(g) : boss(boss_strategy, f - 14500));
  }
  // An unknown mode stays on the menu pattern, counted from f so that it runs on without a jump at
  // frame 9000.
  return state(menu(f));
}

} // namespace velmora
