#include "runtime/idle_elision.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "armv4t/cpu_state.hpp"
#include "gba/bus_access.hpp"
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

bool switched_on(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr || std::strcmp(value, "0") != 0;
}

bool same_registers(const Visit& v) {
  return std::memcmp(v.regs, armv4t::g_cpu.R, sizeof v.regs) == 0 && v.cpsr == armv4t::g_cpu.cpsr;
}

} // namespace

void runtime_idle_backedge(std::uint32_t pc) {
  static const bool enabled = switched_on("VELMORA_IDLE_ELISION");
  static const bool vcount_spins = switched_on("VELMORA_VCOUNT_SPIN_ELISION");
  if (!enabled) {
    return;
  }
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
