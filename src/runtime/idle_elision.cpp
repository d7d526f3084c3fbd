#include "runtime/idle_elision.hpp"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "armv4t/cpu_state.hpp"
#include "gba/bus_access.hpp"
#include "gba/runtime_waits.hpp"
#include "runtime/clock.hpp"

namespace velmora {

namespace {

struct Visit {
  std::uint32_t regs[15];
  std::uint32_t cpsr;
  std::uint64_t cycles;
  std::uint64_t accesses;
  std::uint64_t last_idle_span = 0; // cycles of the previous idle iteration
  bool seen = false;
  bool elided = false;
};

std::unordered_map<std::uint32_t, Visit> g_sites;
IdleStats g_stats;
IdleElisionSwitches g_switches;

// The interpreter's loops, by back-edge: the state at the last visit and
// what the iteration before it took.
struct LoopSite {
  std::uint32_t pc = 0;
  bool seen = false;
  std::uint32_t regs[15];
  std::uint32_t cpsr;
  std::uint32_t prefetch_head; // the game-pak prefetch buffer: the next fetch's timing
  std::uint64_t deadline;      // the next hardware event, a fixed time until it passes
  std::uint64_t cycles;
  std::uint64_t accesses;
  std::uint64_t instructions;
  std::uint32_t busy_visits = 0; // in a row
};

constexpr std::size_t kLoopSlots = 64;
// A back-edge that has not idled in this many visits in a row is a working
// loop, not a waiting one.
constexpr std::uint32_t kBusyVisitsToGiveUp = 64;
LoopSite g_loops[kLoopSlots];

// R0-R14 and the CPSR as the CPU holds them now.
bool cpu_matches(const std::uint32_t (&regs)[15], std::uint32_t cpsr) {
  return std::memcmp(regs, armv4t::g_cpu.R, sizeof regs) == 0 && cpsr == armv4t::g_cpu.cpsr;
}

bool same_registers(const Visit& v) { return cpu_matches(v.regs, v.cpsr); }

// The same CPU state, and no hardware event between the two visits: what
// the pass read (VCOUNT) was what every pass reads until the next one.
bool same_state(const LoopSite& site) {
  return cpu_matches(site.regs, site.cpsr) && site.prefetch_head == gba::g_runtime_waits.prefetch_head &&
         site.deadline == g_runtime_clock.deadline;
}

void remember(LoopSite& site, std::uint64_t cycles, std::uint64_t accesses, std::uint64_t instructions) {
  std::memcpy(site.regs, armv4t::g_cpu.R, sizeof site.regs);
  site.cpsr = armv4t::g_cpu.cpsr;
  site.prefetch_head = gba::g_runtime_waits.prefetch_head;
  site.deadline = g_runtime_clock.deadline;
  site.cycles = cycles;
  site.accesses = accesses;
  site.instructions = instructions;
  site.seen = true;
}

} // namespace

void configure_idle_elision(const IdleElisionSwitches& switches) { g_switches = switches; }

void runtime_idle_backedge(std::uint32_t pc) {
  if (!g_switches.loops) {
    return;
  }
  const bool vcount_spins = g_switches.vcount_spins;
  RuntimeClock& clock = g_runtime_clock;
  Visit& v = g_sites[pc];
  const std::uint64_t accesses = gba::g_bus_access_counter;
  bool idle = false;
  bool vcount_spin = false;
  if (v.seen && same_registers(v)) {
    if (accesses == v.accesses) {
      idle = true;
    } else if (vcount_spins && accesses == v.accesses + 1 && gba::g_last_io_read.address == 0x04000006 &&
               gba::g_last_io_read.pc == pc) {
      idle = vcount_spin = true;
    }
  }
  const std::uint64_t span = clock.cycles_elapsed - v.cycles;
  const std::int64_t to_deadline = cycles_to_deadline(clock);
  if (idle && span > 0 && span == v.last_idle_span && to_deadline > 1) {
    const std::uint64_t skip = static_cast<std::uint64_t>(to_deadline - 1) / span;
    if (skip > 0) {
      const std::uint64_t charged = skip * span;
      clock.cycles_elapsed += charged;
      g_stats.iterations += skip;
      g_stats.cycles += charged;
      ++g_stats.skip_ops;
      v.elided = true;
      if (vcount_spin) {
        ++g_stats.vcount_spins;
      }
    }
  }
  v.last_idle_span = idle ? span : 0;
  std::memcpy(v.regs, armv4t::g_cpu.R, sizeof v.regs);
  v.cpsr = armv4t::g_cpu.cpsr;
  v.cycles = clock.cycles_elapsed;
  v.accesses = accesses;
  v.seen = true;
}

LoopSkip interpreter_idle_backedge(std::uint32_t branch_pc, std::uint32_t head,
                                   std::uint64_t instructions_run, std::uint64_t budget_left,
                                   std::uint64_t cycles_to_event) {
  const bool vcount_spins = g_switches.vcount_spins;
  LoopSkip skip;
  if (!g_switches.loops) {
    skip.give_up = true;
    return skip;
  }
  LoopSite& site = g_loops[(branch_pc >> 1) % kLoopSlots];
  if (site.pc != branch_pc) {
    site = LoopSite{};
    site.pc = branch_pc;
  }
  const std::uint64_t now = g_runtime_clock.cycles_elapsed;
  const std::uint64_t accesses = gba::g_bus_access_counter;
  const std::uint64_t cycles = now - site.cycles;
  const std::uint64_t instructions = instructions_run - site.instructions;
  const std::uint64_t accessed = accesses - site.accesses;
  // The same state at both ends, and nothing done on the way but, for a
  // VCOUNT spin, the read of VCOUNT: every pass until the next hardware
  // event is this one again.
  const gba::IoReadRecord& read = gba::g_last_io_read;
  const bool vcount_spin = vcount_spins && accessed == 1 && read.access == accesses &&
                           read.address == 0x04000006 && read.pc >= head && read.pc <= branch_pc + 8;
  const bool idle = site.seen && same_state(site) && (accessed == 0 || vcount_spin);
  // The next event as the hardware counts it: the deadline can lie past it
  // while the hardware trails the CPU (a catch-up that stopped at a VBlank).
  const std::uint64_t pending = pending_cycles(g_runtime_clock);
  const std::uint64_t hardware_next = next_hardware_events().others;
  const std::uint64_t to_event =
      hardware_next > pending ? std::min(cycles_to_event, hardware_next - pending) : 0;
  // The state decides the pass: one that starts where the last one started
  // takes as long and does the same, up to the next event.
  if (idle && cycles > 0 && instructions > 0 && to_event > 1) {
    std::uint64_t n = (to_event - 1) / cycles;
    n = std::min(n, budget_left / instructions);
    if (n > 0) {
      skip = {n, n * cycles, n * instructions, false};
      gba::g_bus_access_counter += n * accessed;
      g_stats.iterations += n;
      g_stats.cycles += skip.cycles;
      ++g_stats.skip_ops;
      g_stats.vcount_spins += vcount_spin ? 1 : 0;
      g_sites[branch_pc].elided = true;
    }
  }
  site.busy_visits = idle ? 0 : site.busy_visits + 1;
  skip.give_up = site.busy_visits >= kBusyVisitsToGiveUp;
  remember(site, now + skip.cycles, accesses + skip.iterations * accessed,
           instructions_run + skip.instructions);
  return skip;
}

IdleStats idle_stats() {
  IdleStats stats = g_stats;
  stats.sites = 0;
  for (const auto& [pc, visit] : g_sites) {
    stats.sites += visit.elided ? 1 : 0;
  }
  return stats;
}

void idle_reset() {
  g_sites.clear();
  for (LoopSite& site : g_loops) {
    site = LoopSite{};
  }
  g_stats = IdleStats{};
}

void print_idle_report() {
  const IdleStats s = idle_stats();
  if (s.iterations == 0) {
    return;
  }
  std::fprintf(stderr,
               "[idle] elided %llu loop iterations (%llu cycles) over %llu skip ops across %zu site(s)\n",
               static_cast<unsigned long long>(s.iterations), static_cast<unsigned long long>(s.cycles),
               static_cast<unsigned long long>(s.skip_ops), s.sites);
}

} // namespace velmora
