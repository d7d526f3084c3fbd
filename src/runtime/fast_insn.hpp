#pragma once
// One decoded instruction as the machine's interpreter keeps it: the
// handler chosen for its form when it was decoded, and the few operands
// that handler reads. Handlers execute directly on g_cpu and the machine's
// memory and return the instruction's cycles, with event bits above them.

#include <cstdint>

#include "armv4t/cpu_state.hpp"
#include "armv4t/insn.hpp"
#include "gba/runtime_waits.hpp"

namespace gba {
class GbaBus;
struct FastPages;
} // namespace gba

namespace velmora {

struct FastInsn;

// Executes the instruction at `pc` (whose condition passed); leaves R15 at
// the next instruction.
using FastHandler = std::uint32_t (*)(const FastInsn& insn, std::uint32_t pc);

inline constexpr std::uint32_t kCyclesMask = 0x00FFFFFFu;
// Something outside the CPU may have changed: the I/O page was touched,
// the CPSR or the interrupt-return marker changed, or the instruction ran
// on the reference path. The clock's tail and the yield rules run next.
inline constexpr std::uint32_t kEventAttention = 1u << 24;
// A software interrupt: nothing was charged; the caller enters it.
inline constexpr std::uint32_t kEventSwi = 1u << 25;
// The instruction may have left the straight line (R15 or the state
// changed otherwise than by one instruction's size). Without it, the next
// instruction is the one that follows.
inline constexpr std::uint32_t kEventJump = 1u << 26;

enum FastInsnFlag : std::uint8_t {
  kInsnKeepsOpcodesAhead = 1 << 0, // a store whose two opcodes ahead are kept (prefetch)
  kInsnStepIn = 1 << 1,            // a step-in site: offered to the hook first
  // A store in the first page of the ROM: its opcodes ahead are kept unless
  // that page is plain ROM at the moment (no remapper, no GPIO reads).
  kInsnKeepsOpcodesAheadOffRom = 1 << 2,
  // A branch to itself: until the next event every pass is the same.
  kInsnSelfBranch = 1 << 3,
  // A branch a short way back: the back-edge of a loop that may only be
  // waiting (idle-loop elision asks at each taken pass until it gives up).
  kInsnLoopBranch = 1 << 4,
};

// How far back a loop's back-edge may reach to be asked about idling.
inline constexpr std::uint32_t kIdleLoopReach = 64;

// Which way a transfer moves its base (FastInsn::mode bits).
enum FastModeBit : std::uint8_t {
  kModeUp = 1 << 0,
  kModePre = 1 << 1,
  kModeWriteback = 1 << 2,
  kModePsrSpsr = 1 << 3, // MSR: the SPSR, not the CPSR
};

struct FastInsn {
  FastHandler run = nullptr;
  std::uint64_t key = 0;  // opcode, state and a valid bit; 0 for an empty slot
  std::uint32_t imm = 0;  // immediate operand, offset, branch target, literal address or SWI comment
  std::uint16_t list = 0; // block-transfer register list
  std::uint8_t cond = 14;
  std::uint8_t flags = 0;
  std::uint8_t rd = 0, rn = 0, rm = 0, rs = 0;
  std::uint8_t shift = 0;      // shift amount
  std::uint8_t shift_type = 0; // armv4t::ShiftType
  std::uint8_t imm_carry = 0;  // 0, 1 or armv4t::kLeaveCarry
  std::uint8_t mode = 0;       // FastModeBit
};

constexpr std::uint64_t fast_insn_key(std::uint32_t opcode, bool thumb) {
  return std::uint64_t{opcode} | (std::uint64_t{thumb} << 32) | (std::uint64_t{1} << 33);
}

// Whether a key belongs to a filled entry for the given state, whatever
// its opcode.
constexpr bool fast_insn_key_in_state(std::uint64_t key, bool thumb) {
  return (key >> 32) == (std::uint64_t{2} | std::uint64_t{thumb});
}

// Chooses the handler for `insn` and fills the operands. `site_flags` are
// the code-site flags of its address.
FastInsn compile_fast_insn(const armv4t::DecodedInsn& insn, std::uint8_t site_flags);

// What the handlers reach besides g_cpu: set before a run.
struct FastContext {
  const gba::FastPages* pages = nullptr;
  gba::GbaBus* bus = nullptr;
  std::uint32_t swi_comment = 0; // the comment of the last kEventSwi
};

extern FastContext g_fast;

// Executes `insn`, the instruction at pc in the given state: its handler
// when the condition passes, otherwise only the sequential fetch. Returns
// the cycles and event bits. The CPSR holds only the kept bits.
[[gnu::always_inline]] inline std::uint32_t run_fast_insn(const FastInsn& insn, std::uint32_t pc,
                                                          bool thumb) {
  armv4t::CpuState& cpu = armv4t::g_cpu;
  if (insn.cond == 14 || armv4t::condition_passes(insn.cond, cpu.cpsr)) {
    return insn.run(insn, pc);
  }
  cpu.R[15] = pc + (thumb ? 2u : 4u);
  return gba::fetch_waits_in(gba::g_runtime_waits, pc, thumb, true) + 1;
}

} // namespace velmora
