#pragma once
// Idle-loop elision: native guest code reports loop back-edges; a loop that
// provably does nothing but wait is fast-forwarded to the next hardware
// event instead of being executed.

#include <cstdint>

namespace velmora {

void runtime_idle_backedge(std::uint32_t pc);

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
