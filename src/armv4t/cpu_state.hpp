#pragma once
// The guest CPU's architectural state and the runtime functions that read
// and change it (flags, PSR transfers, mode switches with banking).

#include <cstdint>

namespace armv4t {

inline constexpr std::uint32_t CPSR_N_BIT = 0x80000000u;
inline constexpr std::uint32_t CPSR_Z_BIT = 0x40000000u;
inline constexpr std::uint32_t CPSR_C_BIT = 0x20000000u;
inline constexpr std::uint32_t CPSR_V_BIT = 0x10000000u;
inline constexpr std::uint32_t CPSR_I_BIT = 0x80u;
inline constexpr std::uint32_t CPSR_F_BIT = 0x40u;
inline constexpr std::uint32_t CPSR_T_BIT = 0x20u;
inline constexpr std::uint32_t CPSR_MODE_MASK = 0x1Fu;

inline constexpr std::uint32_t kModeUser = 0x10;
inline constexpr std::uint32_t kModeFiq = 0x11;
inline constexpr std::uint32_t kModeIrq = 0x12;
inline constexpr std::uint32_t kModeSupervisor = 0x13;
inline constexpr std::uint32_t kModeAbort = 0x17;
inline constexpr std::uint32_t kModeUndefined = 0x1B;
inline constexpr std::uint32_t kModeSystem = 0x1F;

// Bank index of a mode: FIQ 1, IRQ 2, Supervisor 3, Abort 4, Undefined 5,
// everything else (User, System, invalid values) 0.
constexpr int bank_index(std::uint32_t mode) {
  switch (mode & CPSR_MODE_MASK) {
  case kModeFiq:
    return 1;
  case kModeIrq:
    return 2;
  case kModeSupervisor:
    return 3;
  case kModeAbort:
    return 4;
  case kModeUndefined:
    return 5;
  default:
    return 0;
  }
}

// User and System have no SPSR.
constexpr bool mode_has_spsr(std::uint32_t mode) {
  const std::uint32_t m = mode & CPSR_MODE_MASK;
  return m != kModeUser && m != kModeSystem;
}

// Field mask of an MSR (bit 0 c, 1 x, 2 s, 3 f) as a byte mask.
constexpr std::uint32_t psr_field_mask(std::uint32_t fields) {
  return ((fields & 1) ? 0x000000FFu : 0) | ((fields & 2) ? 0x0000FF00u : 0) |
         ((fields & 4) ? 0x00FF0000u : 0) | ((fields & 8) ? 0xFF000000u : 0);
}

struct CpuState {
  std::uint32_t R[16];
  std::uint32_t cpsr;
  std::uint32_t r13_bank[6];
  std::uint32_t r14_bank[6];
  std::uint32_t spsr[6];
  std::uint32_t r8_12_usr[5];
  std::uint32_t r8_12_fiq[5];
};

extern CpuState g_cpu;

// Saves the banked registers of `old_mode` and loads those of `new_mode`
// (nothing when both share a bank). Works on any record with the banked
// register fields.
template <typename State>
void switch_register_bank(State& s, std::uint32_t old_mode, std::uint32_t new_mode) {
  const int from = bank_index(old_mode);
  const int to = bank_index(new_mode);
  if (from == to) {
    return;
  }
  s.r13_bank[from] = s.R[13];
  s.r14_bank[from] = s.R[14];
  std::uint32_t* saved = from == 1 ? s.r8_12_fiq : s.r8_12_usr;
  for (int i = 0; i < 5; ++i) {
    saved[i] = s.R[8 + i];
  }
  s.R[13] = s.r13_bank[to];
  s.R[14] = s.r14_bank[to];
  const std::uint32_t* loaded = to == 1 ? s.r8_12_fiq : s.r8_12_usr;
  for (int i = 0; i < 5; ++i) {
    s.R[8 + i] = loaded[i];
  }
}

// Counters of interrupt entry kept with the CPU.
struct IrqCounters {
  std::uint64_t entries = 0;
  std::uint64_t max_depth = 0;
  std::uint32_t depth = 0;
  std::uint32_t return_marker = 0; // set to the depth by an exception return from IRQ mode
};

extern IrqCounters g_irq_counters;

// The CPSR bits the CPU keeps: flags, I, F, T and the mode.
inline constexpr std::uint32_t kCpsrKept = 0xF00000FFu;

// Whether each condition passes, for each value of the CPSR's NZCV bits.
struct ConditionTable {
  bool passes[16][16];
  constexpr ConditionTable() : passes{} {
    for (int cond = 0; cond < 16; ++cond) {
      for (int nzcv = 0; nzcv < 16; ++nzcv) {
        const bool n = nzcv & 8, z = nzcv & 4, c = nzcv & 2, v = nzcv & 1;
        const bool results[16] = {z,       !z,     c,      !c,           n,           !n,   v,    !v, c && !z,
                                  !c || z, n == v, n != v, !z && n == v, z || n != v, true, false};
        passes[cond][nzcv] = results[cond];
      }
    }
  }
};

inline constexpr ConditionTable kConditions;

constexpr bool condition_passes(std::uint32_t cond, std::uint32_t cpsr) {
  return kConditions.passes[cond & 0xF][cpsr >> 28];
}

// Sets the CPSR's kept bits to `value`, switching banks when the bank changes.
void set_cpsr(CpuState& s, std::uint32_t value);

// MRS: the CPSR, or the current mode's SPSR (User and System read the
// CPSR's bank 0 slot, which holds no meaning there).
std::uint32_t read_psr(const CpuState& s, bool spsr);

// MSR with the instruction's field bits (0 c, 1 x, 2 s, 3 f): User mode
// writes only the flags of the CPSR; an SPSR write without an SPSR does
// nothing.
void write_psr(CpuState& s, bool spsr, std::uint32_t value, std::uint32_t fields);

// An exception return's CPSR: the current mode's SPSR, when it has one.
// True when the mode had one.
bool restore_cpsr_from_spsr(CpuState& s);

// Where the User bank's register n lives in the current mode (the S forms
// of LDM and STM transfer those).
std::uint32_t& user_register(CpuState& s, unsigned n);

} // namespace armv4t
