/*
 * The global CPU record and the PSR transfers on it: CPSR writes by MSR and exception returns both
 * end in set_cpsr, so a mode change also swaps the banked registers.
 */
#include "armv4t/cpu_state.hpp"

namespace armv4t {

CpuState g_cpu{};
IrqCounters g_irq_counters{};

void set_cpsr(CpuState& s, std::uint32_t value) {
  const std::uint32_t old_mode = s.cpsr & CPSR_MODE_MASK;
  s.cpsr = value & kCpsrKept;
  switch_register_bank(s, old_mode, s.cpsr & CPSR_MODE_MASK);
}

std::uint32_t read_psr(const CpuState& s, bool spsr) { return spsr ? s.spsr[bank_index(s.cpsr)] : s.cpsr; }

void write_psr(CpuState& s, bool spsr, std::uint32_t value, std::uint32_t fields) {
  std::uint32_t mask = psr_field_mask(fields);
  if (spsr) {
    if (mode_has_spsr(s.cpsr)) {
      std::uint32_t& saved = s.spsr[bank_index(s.cpsr)];
      saved = (saved & ~mask) | (value & mask);
    }
    return;
  }
  if ((s.cpsr & CPSR_MODE_MASK) == kModeUser) {
    mask &= 0xFF000000u;
  }
  set_cpsr(s, (s.cpsr & ~mask) | (value & mask));
}

bool restore_cpsr_from_spsr(CpuState& s) {
  if (!mode_has_spsr(s.cpsr)) {
    return false;
  }
  // The mode being left picks the SPSR, so it is read before set_cpsr replaces that mode.
  set_cpsr(s, s.spsr[bank_index(s.cpsr)]);
  return true;
}

std::uint32_t& user_register(CpuState& s, unsigned n) {
  const std::uint32_t mode = s.cpsr & CPSR_MODE_MASK;
  if ((n == 13 || n == 14) && bank_index(mode) != 0) {
    return n == 13 ? s.r13_bank[0] : s.r14_bank[0];
  }
  // Only FIQ banks r8 to r12: there n = 8 is r8_12_usr[0], while in IRQ mode it is still R[8].
  if (n >= 8 && n <= 12 && mode == kModeFiq) {
    return s.r8_12_usr[n - 8];
  }
  return s.R[n & 15];
}

} // namespace armv4t
