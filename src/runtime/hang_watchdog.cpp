#include "runtime/hang_watchdog.hpp"

#include <chrono>
#include <cstdio>
#include <string>

#include "armv4t/cpu_state.hpp"
#include "gba/gba_bus.hpp"
#include "gba/mp2k_driver.hpp"
#include "runtime/clock.hpp"
#include "runtime/idle_elision.hpp"
#include "runtime/insn_trace.hpp"
#include "runtime/runtime_trace.hpp"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kHangInsnSamples = 16384;

struct WatchdogState {
  Clock::time_point progress = Clock::now();
  std::uint64_t seen_vblanks = 0;
  std::uint64_t seen_spins = 0;
  std::uint32_t evaluations = 0;
  bool dumped = false;
};

WatchdogState g_state;
HangWatchdogConfig g_config;

// Reads guest memory without the side effects of a CPU access.
std::uint32_t peek32(std::uint32_t addr) {
  return gba::g_active_bus != nullptr ? gba::g_active_bus->read32(addr & ~3u) : 0;
}

std::string register_line() {
  std::string line;
  char item[24];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(item, sizeof item, "r%d=0x%08X ", i, armv4t::g_cpu.R[i]);
    line += item;
  }
  return line;
}

std::string object_line() {
  const std::uint32_t r0 = armv4t::g_cpu.R[0];
  char head[80];
  std::snprintf(head, sizeof head, "obj@r0=0x%08X  *(r0+0x5c)=0x%08X  obj[0x00..0x60]:", r0,
                peek32(r0 + 0x5C));
  std::string line = head;
  for (std::uint32_t i = 0; i < 24; ++i) {
    char word[12];
    std::snprintf(word, sizeof word, " %08X", peek32(r0 + 4 * i));
    line += word;
  }
  return line;
}

} // namespace

void write_hang_dump(const char* reason) {
  const RuntimeClock& c = g_runtime_clock;
  const std::string regs = register_line();
  const std::string object = object_line();
  const std::string driver = gba::g_active_bus != nullptr ? gba::mp2k_inspect(*gba::g_active_bus) : "{}";
  const char* m4a = driver.c_str();
  std::fprintf(
      stderr,
      "\n[hang-watchdog] %s\n  pc=0x%08X cpsr=0x%08X cycles=%llu vblank_starts=%llu\n  %s\n  %s\n  m4a=%s\n",
      reason, armv4t::g_cpu.R[15], armv4t::g_cpu.cpsr, static_cast<unsigned long long>(c.cycles_elapsed),
      static_cast<unsigned long long>(c.vblank_starts), regs.c_str(), object.c_str(), m4a);
  if (std::FILE* f = std::fopen("hang_dump.log", "wb")) {
    std::fprintf(
        f, "reason=%s\npc=0x%08X\ncpsr=0x%08X\ncycles=%llu\nvblank_starts=%llu\nregs=%s\n%s\nm4a=%s\n",
        reason, armv4t::g_cpu.R[15], armv4t::g_cpu.cpsr, static_cast<unsigned long long>(c.cycles_elapsed),
        static_cast<unsigned long long>(c.vblank_starts), regs.c_str(), object.c_str(), m4a);
    std::fclose(f);
  }
  // Each file appears even when its trace was off, so tools find it in the
  // usual place; the count says whether it holds anything.
  const std::size_t samples = insn_csv("hang_fp_tail.csv", kHangInsnSamples).value_or(0);
  std::fprintf(stderr,
               "[hang-watchdog] wrote hang_fp_tail.csv (%u records); arm VELMORA_INSN_TRACE=1 if 0.\n",
               static_cast<unsigned>(samples));
  const std::size_t events = trace_csv("hang_trace.csv").value_or(0);
  std::fprintf(stderr,
               "[hang-watchdog] wrote hang_trace.csv (%u mem-write/branch records \xE2\x80\x94 frozen at "
               "spin onset; find the corrupt-value writer here).\n",
               static_cast<unsigned>(events));
}

void configure_hang_watchdog(const HangWatchdogConfig& config) { g_config = config; }

bool hang_watchdog_enabled() { return g_config.enabled; }

void hang_watchdog_check() {
  const HangWatchdogConfig& config = g_config;
  if (!config.enabled || g_state.dumped) {
    return;
  }
  const gba::GbaBus* bus = gba::g_active_bus;
  const std::uint64_t spins = idle_stats().vcount_spins;
  const std::uint64_t vblanks = g_runtime_clock.vblank_starts;
  if ((bus != nullptr && bus->io.halt) || (spins != g_state.seen_spins && vblanks != g_state.seen_vblanks)) {
    g_state.progress = Clock::now();
    g_state.seen_spins = spins;
    g_state.seen_vblanks = vblanks;
    return;
  }
  if (++g_state.evaluations < (1u << 20)) {
    return;
  }
  g_state.evaluations = 0;
  if (Clock::now() - g_state.progress < std::chrono::seconds(config.seconds)) {
    return;
  }
  g_state.dumped = true;
  write_hang_dump("guest has not HALTed for several seconds \xE2\x80\x94 likely a busy-spin freeze");
}

} // namespace velmora
