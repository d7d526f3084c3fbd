#include "armv4t/interp_state.hpp"

#include <cstring>

namespace armv4t {

std::uint32_t interp_cpsr(const InterpState& s) {
  const std::uint32_t f = s.flags;
  return ((f & kFlagN) ? CPSR_N_BIT : 0) | ((f & kFlagZ) ? CPSR_Z_BIT : 0) | ((f & kFlagC) ? CPSR_C_BIT : 0) |
         ((f & kFlagV) ? CPSR_V_BIT : 0) | ((f & kFlagI) ? CPSR_I_BIT : 0) | ((f & kFlagF) ? CPSR_F_BIT : 0) |
         ((f & kFlagT) ? CPSR_T_BIT : 0) | s.mode;
}

void interp_set_cpsr_bits(InterpState& s, std::uint32_t cpsr) {
  std::uint8_t f = 0;
  f |= (cpsr & CPSR_N_BIT) ? kFlagN : 0;
  f |= (cpsr & CPSR_Z_BIT) ? kFlagZ : 0;
  f |= (cpsr & CPSR_C_BIT) ? kFlagC : 0;
  f |= (cpsr & CPSR_V_BIT) ? kFlagV : 0;
  f |= (cpsr & CPSR_I_BIT) ? kFlagI : 0;
  f |= (cpsr & CPSR_F_BIT) ? kFlagF : 0;
  f |= (cpsr & CPSR_T_BIT) ? kFlagT : 0;
  s.flags = f;
  s.mode = static_cast<std::uint8_t>(cpsr & CPSR_MODE_MASK);
  s.thumb = (cpsr & CPSR_T_BIT) != 0;
}

InterpState interp_state_from(const CpuState& cpu) {
  InterpState s;
  std::memcpy(s.R, cpu.R, sizeof s.R);
  interp_set_cpsr_bits(s, cpu.cpsr);
  std::memcpy(s.r13_bank, cpu.r13_bank, sizeof s.r13_bank);
  std::memcpy(s.r14_bank, cpu.r14_bank, sizeof s.r14_bank);
  std::memcpy(s.spsr, cpu.spsr, sizeof s.spsr);
  std::memcpy(s.r8_12_usr, cpu.r8_12_usr, sizeof s.r8_12_usr);
  std::memcpy(s.r8_12_fiq, cpu.r8_12_fiq, sizeof s.r8_12_fiq);
  return s;
}

void store_interp_state(const InterpState& s, CpuState& cpu) {
  std::memcpy(cpu.R, s.R, sizeof s.R);
  cpu.cpsr = interp_cpsr(s);
  std::memcpy(cpu.r13_bank, s.r13_bank, sizeof s.r13_bank);
  std::memcpy(cpu.r14_bank, s.r14_bank, sizeof s.r14_bank);
  std::memcpy(cpu.spsr, s.spsr, sizeof s.spsr);
  std::memcpy(cpu.r8_12_usr, s.r8_12_usr, sizeof s.r8_12_usr);
  std::memcpy(cpu.r8_12_fiq, s.r8_12_fiq, sizeof s.r8_12_fiq);
}

} // namespace armv4t
