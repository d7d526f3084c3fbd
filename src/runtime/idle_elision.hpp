#pragma once
// Idle-loop elision: native guest code reports loop back-edges; a loop that
// provably does nothing but wait is fast-forwarded to the next hardware
// event instead of being executed.

#include <cstdint>

namespace velmora {

void runtime_idle_backedge(std::uint32_t pc);

// Both kinds of elision are on unless the start-up switched them off
// (VELMORA_IDLE_ELISION, VELMORA_VCOUNT_SPIN_ELISION).
struct IdleElisionSwitches {
  bool loops = true;        // loops that touch nothing
  bool vcount_spins = true; // loops that only read VCOUNT
};
void configure_idle_elision(const IdleElisionSwitches& switches);

// The interpreter's side of the same rule, at a taken branch back to
// `head` from `branch_pc` (after the branch was charged): how many whole
// iterations to charge at once, each `cycles / iterations` long and of
// `instructions / iterations` instructions, so that the loop ends up where
// running them would have left it, short of the next hardware event
// (`cycles_to_event` away) and within `budget_left` instructions.
// `give_up`: this branch has not idled for long, and is not worth asking
// about again.
struct LoopSkip {
  std::uint64_t iterations = 0;
  std::uint64_t cycles = 0;
  std::uint64_t instructions = 0;
  bool give_up = false;
};
LoopSkip interpreter_idle_backedge(std::uint32_t branch_pc, std::uint32_t head,
                                   std::uint64_t instructions_run, std::uint64_t budget_left,
                                   std::uint64_t cycles_to_event);

struct IdleStats {
  std::uint64_t iterations = 0;
  std::uint64_t cycles = 0;
  std::uint64_t skip_ops = 0;
  std::uint64_t vcount_spins = 0;
  std::size_t sites = 0;
};
IdleStats idle_stats();
void idle_reset();

// "[idle] elided ..." on standard error when anything was elided.
void print_idle_report();

} // namespace velmora
