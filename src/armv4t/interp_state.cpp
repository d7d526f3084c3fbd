/*
 * Moves CPU state between the shared CpuState and the interpreter's InterpState, splitting the
 * CPSR into a flags byte, a mode and a thumb bool on loading and joining it again on storing. The
 * core half (R0-R15 and CPSR) and the banked half copy separately, and a full copy runs both
 * halves.
 */
#include "armv4t/interp_state.hpp"

#include <cstring>

namespace armv4t {

namespace {

// Flags bits 0-3 hold N, Z, C, V; the CPSR holds them as bits 31-28.
constexpr std::uint8_t reverse4(std::uint32_t v) {
  // Reversing four bits twice gives them back, so one table serves both directions: 0b0001 (N)
  // becomes 0b1000, and 0b1000 becomes 0b0001.
  return static_cast<std::uint8_t>(((v & 1) << 3) | ((v & 2) << 1) | ((v & 4) >> 1) | ((v & 8) >> 3));
}

struct FlagTables {
  std::uint8_t to_flags[16];
  constexpr FlagTables() : to_flags{} {
    for (std::uint32_t i = 0; i < 16; ++i) {
      to_flags[i] = reverse4(i);
    }
  }
};

constexpr FlagTables kFlagTables;

} // namespace

std::uint32_t interp_cpsr(const InterpState& s) {
  const std::uint32_t f = s.flags;
  // Bits 4-6 (I, F, T) land on CPSR bits 7, 6 and 5.
  const std::uint32_t ift = ((f & kFlagI) << 3) | ((f & kFlagF) << 1) | ((f & kFlagT) >> 1);
  // Flags 0x42 (Z and T) give 0x40000020 plus the mode. CPSR bits 8-27 come out as 0, since
  // InterpState keeps nothing for them.
  return (std::uint32_t{kFlagTables.to_flags[f & 0xF]} << 28) | ift | s.mode;
}

void interp_set_cpsr_bits(InterpState& s, std::uint32_t cpsr) {
  const std::uint32_t ift =
      ((cpsr & CPSR_I_BIT) >> 3) | ((cpsr & CPSR_F_BIT) >> 1) | ((cpsr & CPSR_T_BIT) << 1);
  s.flags = static_cast<std::uint8_t>(kFlagTables.to_flags[cpsr >> 28] | ift);
  s.mode = static_cast<std::uint8_t>(cpsr & CPSR_MODE_MASK);
  // T is held twice. interp_cpsr reads the copy in `flags`, so code that switches state must
  // change both together.
  s.thumb = (cpsr & CPSR_T_BIT) != 0;
}

void load_core_state(InterpState& s, const CpuState& cpu) {
  std::memcpy(s.R, cpu.R, sizeof s.R);
  interp_set_cpsr_bits(s, cpu.cpsr);
}

void store_core_state(const InterpState& s, CpuState& cpu) {
  std::memcpy(cpu.R, s.R, sizeof s.R);
  cpu.cpsr = interp_cpsr(s);
}

void load_banked_state(InterpState& s, const CpuState& cpu) {
  std::memcpy(s.r13_bank, cpu.r13_bank, sizeof s.r13_bank);
  std::memcpy(s.r14_bank, cpu.r14_bank, sizeof s.r14_bank);
  std::memcpy(s.spsr, cpu.spsr, sizeof s.spsr);
  std::memcpy(s.r8_12_usr, cpu.r8_12_usr, sizeof s.r8_12_usr);
  std::memcpy(s.r8_12_fiq, cpu.r8_12_fiq, sizeof s.r8_12_fiq);
}

void store_banked_state(const InterpState& s, CpuState& cpu) {
  std::memcpy(cpu.r13_bank, s.r13_bank, sizeof s.r13_bank);
  std::memcpy(cpu.r14_bank, s.r14_bank, sizeof s.r14_bank);
  std::memcpy(cpu.spsr, s.spsr, sizeof s.spsr);
  std::memcpy(cpu.r8_12_usr, s.r8_12_usr, sizeof s.r8_12_usr);
  std::memcpy(cpu.r8_12_fiq, s.r8_12_fiq, sizeof s.r8_12_fiq);
}

InterpState interp_state_from(const CpuState& cpu) {
  // Starts uninitialised: the two loads between them fill every field, so a field added to
  // InterpState needs a copy in one of them.
  InterpState s;
  load_core_state(s, cpu);
  load_banked_state(s, cpu);
  return s;
}

void store_interp_state(const InterpState& s, CpuState& cpu) {
  store_core_state(s, cpu);
  store_banked_state(s, cpu);
}

} // namespace armv4t
