#pragma once
// The data-processing rules: what each operation computes, its carry and
// overflow, and how the flags take the result. The reference interpreter
// calls them with the kind it decoded; the machine's handlers with their
// kind as a constant, so each handler keeps only its own case.

#include <cstdint>

#include "armv4t/cpu_state.hpp"
#include "armv4t/insn.hpp"

namespace armv4t {

struct AluResult {
  std::uint32_t value;
  bool carry;
  bool overflow;
};

constexpr bool is_compare(InsnKind k) { return k >= InsnKind::Tst && k <= InsnKind::Cmn; }

constexpr bool is_logical(InsnKind k) {
  return k == InsnKind::And || k == InsnKind::Eor || k == InsnKind::Tst || k == InsnKind::Teq ||
         k == InsnKind::Orr || k == InsnKind::Mov || k == InsnKind::Bic || k == InsnKind::Mvn;
}

// `a` is the first operand, `b` the shifter's result with its carry.
[[gnu::always_inline]] inline AluResult alu(InsnKind k, std::uint32_t a, std::uint32_t b, bool shifter_carry,
                                            bool carry_in) {
  using u64 = std::uint64_t;
  const std::uint32_t c = carry_in ? 1u : 0u;
  switch (k) {
  case InsnKind::And:
  case InsnKind::Tst:
    return {a & b, shifter_carry, false};
  case InsnKind::Eor:
  case InsnKind::Teq:
    return {a ^ b, shifter_carry, false};
  case InsnKind::Orr:
    return {a | b, shifter_carry, false};
  case InsnKind::Mov:
    return {b, shifter_carry, false};
  case InsnKind::Bic:
    return {a & ~b, shifter_carry, false};
  case InsnKind::Mvn:
    return {~b, shifter_carry, false};
  case InsnKind::Sub:
  case InsnKind::Cmp: {
    const std::uint32_t r = a - b;
    return {r, a >= b, (((a ^ b) & (a ^ r)) >> 31) != 0};
  }
  case InsnKind::Rsb: {
    const std::uint32_t r = b - a;
    return {r, b >= a, (((b ^ a) & (b ^ r)) >> 31) != 0};
  }
  case InsnKind::Add:
  case InsnKind::Cmn: {
    const std::uint32_t r = a + b;
    return {r, r < a, ((~(a ^ b) & (a ^ r)) >> 31) != 0};
  }
  case InsnKind::Adc: {
    const std::uint32_t r = a + b + c;
    return {r, (u64{a} + b + c) > 0xFFFFFFFFull, ((~(a ^ b) & (a ^ r)) >> 31) != 0};
  }
  case InsnKind::Sbc: {
    const std::uint32_t r = a - b - (1 - c);
    return {r, (u64{a} + std::uint32_t{~b} + c) > 0xFFFFFFFFull, (((a ^ b) & (a ^ r)) >> 31) != 0};
  }
  case InsnKind::Rsc: {
    const std::uint32_t r = b - a - (1 - c);
    return {r, (u64{b} + std::uint32_t{~a} + c) > 0xFFFFFFFFull, (((b ^ a) & (b ^ r)) >> 31) != 0};
  }
  default:
    return {0, shifter_carry, false};
  }
}

// N and Z from a result.
constexpr std::uint32_t nz_flags(std::uint32_t value) {
  return (value & CPSR_N_BIT) | (value == 0 ? CPSR_Z_BIT : 0u);
}

// The CPSR after a flag-setting MUL or MLA, and after a long multiply:
// N and Z from the result, C and V kept.
constexpr std::uint32_t cpsr_with_multiply_flags(std::uint32_t cpsr, std::uint32_t result) {
  return (cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT)) | nz_flags(result);
}
constexpr std::uint32_t cpsr_with_long_multiply_flags(std::uint32_t cpsr, std::uint64_t result) {
  return (cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT)) | (static_cast<std::uint32_t>(result >> 32) & CPSR_N_BIT) |
         (result == 0 ? CPSR_Z_BIT : 0u);
}

// The CPSR after a flag-setting operation of kind `k`: logical operations
// set N, Z and C (the shifter's carry) and keep V; arithmetic sets all four.
[[gnu::always_inline]] inline std::uint32_t cpsr_with_alu_flags(std::uint32_t cpsr, InsnKind k,
                                                                const AluResult& r) {
  const std::uint32_t nzc = nz_flags(r.value) | (r.carry ? CPSR_C_BIT : 0u);
  if (is_logical(k)) {
    return (cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT)) | nzc;
  }
  return (cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT | CPSR_V_BIT)) | nzc | (r.overflow ? CPSR_V_BIT : 0u);
}

} // namespace armv4t
