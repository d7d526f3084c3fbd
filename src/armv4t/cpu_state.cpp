#include "armv4t/cpu_state.hpp"

namespace armv4t {

CpuState g_cpu{};
IrqCounters g_irq_counters{};

bool condition_passes(std::uint32_t cond, std::uint32_t cpsr) {
  const bool n = (cpsr & CPSR_N_BIT) != 0;
  const bool z = (cpsr & CPSR_Z_BIT) != 0;
  const bool c = (cpsr & CPSR_C_BIT) != 0;
  const bool v = (cpsr & CPSR_V_BIT) != 0;
  switch (cond & 0xF) {
  case 0x0:
    return z;
  case 0x1:
    return !z;
  case 0x2:
    return c;
  case 0x3:
    return !c;
  case 0x4:
    return n;
  case 0x5:
    return !n;
  case 0x6:
    return v;
  case 0x7:
    return !v;
  case 0x8:
    return c && !z;
  case 0x9:
    return !c || z;
  case 0xA:
    return n == v;
  case 0xB:
    return n != v;
  case 0xC:
    return !z && n == v;
  case 0xD:
    return z || n != v;
  case 0xE:
    return true;
  default:
    return false;
  }
}

bool arm_cond_passes(std::uint32_t cond) { return condition_passes(cond, g_cpu.cpsr); }

namespace {

void set_flag(std::uint32_t bit, bool on) { g_cpu.cpsr = on ? (g_cpu.cpsr | bit) : (g_cpu.cpsr & ~bit); }

bool add_overflows(std::uint32_t a, std::uint32_t b, std::uint32_t result) {
  return ((~(a ^ b) & (a ^ result)) >> 31) != 0;
}
bool sub_overflows(std::uint32_t a, std::uint32_t b, std::uint32_t result) {
  return (((a ^ b) & (a ^ result)) >> 31) != 0;
}

} // namespace

void arm_set_nz(std::uint32_t result) {
  set_flag(CPSR_N_BIT, (result >> 31) != 0);
  set_flag(CPSR_Z_BIT, result == 0);
}

void arm_set_nzc_logic(std::uint32_t result, bool carry) {
  arm_set_nz(result);
  set_flag(CPSR_C_BIT, carry);
}

void arm_set_nzcv_add(std::uint32_t a, std::uint32_t b, std::uint32_t result) {
  arm_set_nz(result);
  set_flag(CPSR_C_BIT, result < a);
  set_flag(CPSR_V_BIT, add_overflows(a, b, result));
}

void arm_set_nzcv_adc(std::uint32_t a, std::uint32_t b, std::uint32_t carry, std::uint32_t result) {
  arm_set_nz(result);
  set_flag(CPSR_C_BIT, (std::uint64_t{a} + b + (carry & 1)) > 0xFFFFFFFFull);
  set_flag(CPSR_V_BIT, add_overflows(a, b, result));
}

void arm_set_nzcv_sub(std::uint32_t a, std::uint32_t b, std::uint32_t result) {
  arm_set_nz(result);
  set_flag(CPSR_C_BIT, a >= b);
  set_flag(CPSR_V_BIT, sub_overflows(a, b, result));
}

void arm_set_nzcv_sbc(std::uint32_t a, std::uint32_t b, std::uint32_t carry, std::uint32_t result) {
  arm_set_nz(result);
  set_flag(CPSR_C_BIT, (std::uint64_t{a} + std::uint32_t{~b} + (carry & 1)) > 0xFFFFFFFFull);
  set_flag(CPSR_V_BIT, sub_overflows(a, b, result));
}

std::uint32_t runtime_mrs_cpsr() { return g_cpu.cpsr; }

std::uint32_t runtime_mrs_spsr() { return g_cpu.spsr[bank_index(g_cpu.cpsr)]; }

void set_cpsr_with_banking(std::uint32_t value) {
  const std::uint32_t old_mode = g_cpu.cpsr & CPSR_MODE_MASK;
  g_cpu.cpsr = value;
  switch_register_bank(g_cpu, old_mode, value & CPSR_MODE_MASK);
}

void runtime_msr_cpsr(std::uint32_t value, std::uint32_t field_mask) {
  std::uint32_t mask = psr_field_mask(field_mask);
  if ((g_cpu.cpsr & CPSR_MODE_MASK) == kModeUser) {
    mask &= 0xFF000000u;
  }
  set_cpsr_with_banking((g_cpu.cpsr & ~mask) | (value & mask));
}

void runtime_msr_spsr(std::uint32_t value, std::uint32_t field_mask) {
  if (!mode_has_spsr(g_cpu.cpsr)) {
    return;
  }
  const std::uint32_t mask = psr_field_mask(field_mask);
  std::uint32_t& spsr = g_cpu.spsr[bank_index(g_cpu.cpsr)];
  spsr = (spsr & ~mask) | (value & mask);
}

void runtime_restore_cpsr_from_spsr() {
  if (!mode_has_spsr(g_cpu.cpsr)) {
    return;
  }
  set_cpsr_with_banking(g_cpu.spsr[bank_index(g_cpu.cpsr)]);
}

void runtime_exception_return(std::uint32_t target) {
  const std::uint32_t mode = g_cpu.cpsr & CPSR_MODE_MASK;
  if (mode_has_spsr(mode)) {
    set_cpsr_with_banking(g_cpu.spsr[bank_index(mode)]);
    if (mode == kModeIrq) {
      g_irq_counters.return_marker = g_irq_counters.depth;
    }
  }
  g_cpu.R[15] = target;
}

namespace {

// Where the User-bank copy of register n lives in the current mode.
std::uint32_t& user_reg_slot(int n) {
  const std::uint32_t mode = g_cpu.cpsr & CPSR_MODE_MASK;
  if ((n == 13 || n == 14) && bank_index(mode) != 0) {
    return n == 13 ? g_cpu.r13_bank[0] : g_cpu.r14_bank[0];
  }
  if (n >= 8 && n <= 12 && mode == kModeFiq) {
    return g_cpu.r8_12_usr[n - 8];
  }
  return g_cpu.R[n & 15];
}

} // namespace

std::uint32_t runtime_read_user_reg(int n) { return user_reg_slot(n); }

void runtime_write_user_reg(int n, std::uint32_t value) { user_reg_slot(n) = value; }

} // namespace armv4t
