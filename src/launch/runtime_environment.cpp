/*
 * Reads the runtime's environment switches into one RuntimeEnvironment, then hands them to the
 * runtime's parts in a separate step. Reading changes no runtime state, so the result can be held
 * until Machine::create passes it to configure_runtime. Unset variables leave the field's default
 * or take the fallback written here, and numbers are parsed leniently without an error report.
 */
#include "launch/runtime_environment.hpp"

#include <algorithm>
#include <cstdlib>

#include "launch/environment_rules.hpp"

namespace velmora {

namespace {

// The value as strtoull reads it (any base prefix); nothing when unset.
std::optional<std::uint64_t> env_number(const char* name) {
  const auto value = env_set(name);
  if (!value) {
    return std::nullopt;
  }
  // Base 0 reads "0x10" as 16, "010" as 8 and "10" as 10. Text without a leading number gives 0
  // and still counts as given, so it turns on a switch that depends on presence.
  return std::strtoull(value->c_str(), nullptr, 0);
}

// Any abort switch also turns tracing on through c.enabled, computed last because it depends on
// the flags set above it. The value filter, the minimum frame and the dump depth refine a
// memory-write abort and do not enable anything themselves.
RuntimeTraceConfig read_trace_config() {
  RuntimeTraceConfig c;
  c.abort_on_bios_write = env_set("VELMORA_ABORT_ON_BIOS_WRITE").has_value();
  if (const auto addr = env_number("VELMORA_ABORT_ON_MEM_WRITE_ADDR")) {
    c.abort_on_mem_write = true;
    // Addresses keep their low 32 bits: 0x103000000 becomes 0x03000000.
    c.mem_write_addr = static_cast<std::uint32_t>(*addr);
  }
  if (const auto value = env_number("VELMORA_ABORT_ON_MEM_WRITE_VALUE")) {
    c.mem_write_value_given = true;
    c.mem_write_value = static_cast<std::uint32_t>(*value);
  }
  c.mem_write_min_vblanks = env_number("VELMORA_ABORT_ON_MEM_WRITE_MIN_FRAME").value_or(0);
  const std::uint64_t depth = env_number("VELMORA_TRACE_DUMP_DEPTH").value_or(160);
  // Zero means the default depth of 160, and larger values are capped before the cast so that
  // 0x100000000 does not turn into 0.
  c.mem_write_dump_depth =
      depth == 0 ? 160 : static_cast<std::uint32_t>(std::min<std::uint64_t>(depth, UINT32_MAX));
  c.abort_on_mem_read_high = env_set("VELMORA_ABORT_ON_MEM_READ_HIGH").has_value();
  if (const auto n = env_number("VELMORA_ABORT_AFTER_BRANCHES")) {
    c.abort_after_branches = true;
    c.branch_limit = *n;
  }
  if (const auto pc = env_number("VELMORA_ABORT_ON_BRANCH_PC")) {
    c.abort_on_branch_pc = true;
    c.branch_pc = static_cast<std::uint32_t>(*pc);
  }
  c.enabled = env_not_zero("VELMORA_RUNTIME_TRACE").value_or(false) ||
              env_set("VELMORA_TRACE_ON_DISPATCH_MISS").has_value() || c.abort_on_bios_write ||
              c.abort_on_mem_write || c.abort_on_mem_read_high || c.abort_after_branches ||
              c.abort_on_branch_pc;
  return c;
}

TraceStartup read_trace_startup() {
  TraceStartup t;
  t.runtime = read_trace_config();
  t.instructions = env_not_zero("VELMORA_INSN_TRACE").value_or(false);
  if (const auto watch = env_set("VELMORA_DMA_WATCH_ADDR")) {
    t.dma_watch_addr = static_cast<std::uint32_t>(std::strtoul(watch->c_str(), nullptr, 0));
  }
  return t;
}

} // namespace

RuntimeEnvironment read_runtime_environment() {
  RuntimeEnvironment env;
  env.yield.vblank_hand_off = env_not_exactly_zero("VELMORA_YIELD_ON_VBLANK").value_or(true);
  const auto depth = env_set("VELMORA_PRESENT_IN_PLACE_CALL_DEPTH");
  env.yield.present_in_place_call_depth =
      parse_present_in_place_depth_limit(depth ? depth->c_str() : nullptr);
  env.idle.loops = env_not_exactly_zero("VELMORA_IDLE_ELISION").value_or(true);
  env.idle.vcount_spins = env_not_exactly_zero("VELMORA_VCOUNT_SPIN_ELISION").value_or(true);
  // Base 10 here, unlike the trace numbers: "0x10" stops at the x and gives 0.
  if (const auto irq_depth = env_set("VELMORA_ABORT_ON_IRQ_DEPTH")) {
    env.exceptions.abort_on_irq_depth =
        static_cast<std::uint32_t>(std::strtoul(irq_depth->c_str(), nullptr, 10));
  }
  env.exceptions.swi_log = env_set("VELMORA_SWI_LOG").has_value();
  env.hang_watchdog.enabled = env_not_zero("VELMORA_HANG_WATCHDOG").value_or(false);
  if (const auto seconds = env_set("VELMORA_HANG_SECONDS")) {
    const long value = std::strtol(seconds->c_str(), nullptr, 10);
    // Zero, negative or non-numeric text falls back to 4 seconds, whereas an unset variable keeps
    // the config's own default.
    env.hang_watchdog.seconds = value >= 1 ? static_cast<std::uint64_t>(value) : 4;
  }
  const auto lo = env_set("VELMORA_CYC_LO");
  const auto hi = env_set("VELMORA_CYC_HI");
  // The probe needs both bounds; one alone leaves it at its default.
  if (lo && hi) {
    env.cycle_probe = {true, std::strtoull(lo->c_str(), nullptr, 10),
                       std::strtoull(hi->c_str(), nullptr, 10)};
  }
  env.trace = read_trace_startup();
  if (env_set("VELMORA_SAMPLE")) {
    std::uint32_t live = 0;
    if (const auto seconds = env_set("VELMORA_SAMPLE_LIVE_SECONDS")) {
      const long value = std::strtol(seconds->c_str(), nullptr, 10);
      live = value > 0 ? static_cast<std::uint32_t>(value) : 0;
    }
    // Presence and value carry different meanings: an engaged 0 still starts the profiler, while
    // nullopt leaves it off. Negative or unreadable seconds end up as 0.
    env.sampling_live_seconds = live;
  }
  return env;
}

// Machine::create calls this before it attaches and boots the machine, so the switches are in
// place when the guest starts.
void configure_runtime(const RuntimeEnvironment& env) {
  configure_yield(env.yield);
  configure_idle_elision(env.idle);
  configure_exceptions(env.exceptions);
  configure_hang_watchdog(env.hang_watchdog);
  set_cycle_probe_config(env.cycle_probe);
  trace_init(env.trace);
}

} // namespace velmora
