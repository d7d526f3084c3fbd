/*
 * Computes shifted operands together with the carry the shift produces, which is the last bit
 * moved out, or `carry_in` when nothing moves.
 */
#pragma once
// The barrel shifter.

#include <cstdint>

#include "armv4t/insn.hpp"

namespace armv4t {

constexpr std::uint32_t rotate_right(std::uint32_t value, std::uint32_t amount) {
  amount &= 31;
  // Amount 0 returns early because shifting a 32-bit value left by 32 is undefined in C++.
  return amount == 0 ? value : (value >> amount) | (value << (32 - amount));
}

struct ShiftResult {
  std::uint32_t value;
  bool carry;
};

// `immediate_form` is true for amounts encoded in the instruction, where an
// amount of 0 means 32 for LSR and ASR.
inline ShiftResult barrel_shift(std::uint32_t value, ShiftType type, std::uint32_t amount,
                                bool immediate_form, bool carry_in) {
  switch (type) {
  case ShiftType::Lsl:
    if (amount == 0) {
      return {value, carry_in};
    }
    if (amount < 32) {
      // The last bit out is bit 32 - amount: 0x10000001 shifted by 4 gives 0x10 with carry 1, from
      // bit 28.
      return {value << amount, ((value >> (32 - amount)) & 1u) != 0};
    }
    // At exactly 32 the last bit out is bit 0; beyond that only zeros leave, so carry is clear.
    return {0, amount == 32 && (value & 1u) != 0};
  case ShiftType::Lsr:
    if (amount == 0) {
      if (!immediate_form) {
        return {value, carry_in};
      }
      amount = 32;
    }
    if (amount < 32) {
      return {value >> amount, ((value >> (amount - 1)) & 1u) != 0};
    }
    return {0, amount == 32 && (value >> 31) != 0};
  case ShiftType::Asr:
    if (amount == 0 && !immediate_form) {
      return {value, carry_in};
    }
    // From 32 up, the result and the carry are both copies of the sign bit.
    if (amount == 0 || amount >= 32) {
      const bool sign = (value >> 31) != 0;
      return {sign ? 0xFFFFFFFFu : 0u, sign};
    }
    return {static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> amount),
            ((value >> (amount - 1)) & 1u) != 0};
  case ShiftType::Ror: {
    if (amount == 0) {
      return {value, carry_in};
    }
    // A nonzero multiple of 32 leaves the value as it is but still sets carry from bit 31.
    const std::uint32_t result = rotate_right(value, amount);
    return {result, (result >> 31) != 0};
  }
  case ShiftType::Rrx:
    return {(carry_in ? 0x80000000u : 0u) | (value >> 1), (value & 1u) != 0};
  }
  return {value, carry_in};
}

} // namespace armv4t
