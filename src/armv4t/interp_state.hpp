#pragma once
// The interpreter's private copy of the CPU state.

#include <cstdint>

#include "armv4t/cpu_state.hpp"

namespace armv4t {

// Bits of InterpState::flags.
enum InterpFlag : std::uint8_t {
  kFlagN = 1 << 0,
  kFlagZ = 1 << 1,
  kFlagC = 1 << 2,
  kFlagV = 1 << 3,
  kFlagI = 1 << 4,
  kFlagF = 1 << 5,
  kFlagT = 1 << 6,
};

struct InterpState {
  std::uint32_t R[16]; // R15 is the address of the instruction being executed
  std::uint8_t flags;
  std::uint8_t mode;
  std::uint32_t r13_bank[6];
  std::uint32_t r14_bank[6];
  std::uint32_t spsr[6];
  std::uint32_t r8_12_usr[5];
  std::uint32_t r8_12_fiq[5];
  bool thumb;
};

std::uint32_t interp_cpsr(const InterpState& s);
void interp_set_cpsr_bits(InterpState& s, std::uint32_t cpsr); // flags, mode and T, without banking

InterpState interp_state_from(const CpuState& cpu);
void store_interp_state(const InterpState& s, CpuState& cpu);

// The per-instruction form: registers and CPSR only. The banked registers
// and SPSRs are copied only for instructions that can use them.
void load_core_state(InterpState& s, const CpuState& cpu);
void store_core_state(const InterpState& s, CpuState& cpu);
void load_banked_state(InterpState& s, const CpuState& cpu);
void store_banked_state(const InterpState& s, CpuState& cpu);

} // namespace armv4t
