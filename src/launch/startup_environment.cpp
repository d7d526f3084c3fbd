/*
 * Gathers the program's environment variables into one plain record and lays some of them over the
 * launch options. Reading and applying are separate: the apply functions look only at the record,
 * so they see the values as they stood when it was filled. Fields left optional let them tell an
 * unset variable from a set one and keep the option's earlier value. The memory trace and the
 * frame dump each take several variables, which a helper joins into one optional group.
 */
#include "launch/startup_environment.hpp"

#include <algorithm>
#include <cstdio>

#include "launch/environment_rules.hpp"
#include "launch/number_text.hpp"

namespace velmora {

namespace {

// The path variable alone switches the trace on. Without it the two bounds are not even looked at
// and the group stays empty.
std::optional<MemoryTraceSettings> read_memory_trace_environment() {
  const auto path = env_set("VELMORA_WRAM_TRACE");
  if (!path) {
    return std::nullopt;
  }
  // The number is clamped while still 64 bits wide: 0x100000000 becomes 0xFFFFFFFF, where a bare
  // cast would wrap it to 0. An unset bound takes the fallback, so with neither set the range
  // covers all 32-bit addresses.
  const auto bound = [](const char* name, std::uint32_t fallback) {
    const auto text = env_set(name);
    return text ? static_cast<std::uint32_t>(std::min<std::uint64_t>(read_leading_u64(*text), 0xFFFFFFFF))
                : fallback;
  };
  MemoryTraceSettings settings;
  settings.path = path->empty() ? "velmora_trace.jsonl" : *path;
  settings.low = bound("VELMORA_WRAM_TRACE_LO", 0);
  settings.high = bound("VELMORA_WRAM_TRACE_HI", 0xFFFFFFFF);
  return settings;
}

// The directory decides whether frames are dumped at all. Start and count only override the
// defaults FrameDumpSettings already carries.
std::optional<FrameDumpSettings> read_frame_dump_environment() {
  const auto directory = env_set("VELMORA_FRAMEDUMP_DIR");
  if (!directory) {
    return std::nullopt;
  }
  FrameDumpSettings settings;
  settings.directory = *directory;
  if (const auto start = env_set("VELMORA_FRAMEDUMP_START")) {
    settings.start = read_leading_u64(*start);
  }
  if (const auto count = env_set("VELMORA_FRAMEDUMP_COUNT")) {
    // Read as signed so that a negative count is still recognisable: -5 becomes 0, where a direct
    // conversion to unsigned would give an enormous count.
    const std::int64_t n = read_leading_decimal(*count);
    settings.count = n > 0 ? static_cast<std::uint64_t>(n) : 0;
  }
  return settings;
}

} // namespace

StartupEnvironment read_startup_environment() {
  StartupEnvironment env;
  env.bios_hle = env_truthy("VELMORA_BIOS_HLE");
  env.hle_keep_intro = env_truthy("VELMORA_BIOS_HLE_KEEP_INTRO");
  env.skip_intro = env_truthy("VELMORA_BIOS_SKIP_INTRO");
  // Where value_or appears, unset is settled here and later code sees a plain bool. The other
  // switches stay optional because unset must remain distinct from off.
  env.strict_static = env_truthy("VELMORA_STRICT_STATIC").value_or(false);
  env.ws_wip = env_truthy("VELMORA_WS_WIP").value_or(false);
  env.resize_view = env_truthy("VELMORA_RESIZE_VIEW");
  env.touch_emulation = env_truthy("VELMORA_TOUCH_EMULATION");
  env.view_density = env_truthy("VELMORA_VIEW_DENSITY");
  // No range check happens here. apply_view_environment decides whether the port and the zoom are
  // usable.
  if (const auto port = env_set("VELMORA_TCP_OBSERVE")) {
    env.tcp_observe = read_leading_decimal(*port);
  }
  if (const auto zoom = env_set("VELMORA_VIEW_ZOOM")) {
    env.view_zoom = read_leading_float(*zoom);
  }
  // Both widths stay raw text, since apply_view_width_environment parses them and quotes a bad one
  // in its message.
  env.view_width = env_set("VELMORA_VIEW_WIDTH");
  env.widescreen = env_set("VELMORA_WIDESCREEN");
  env.solar = env_truthy("VELMORA_SOLAR").value_or(false);
  env.save_type = env_set("VELMORA_SAVE_TYPE");
  env.mouse = env_not_zero("VELMORA_MOUSE");
  env.frame_blend = env_not_zero("VELMORA_FRAME_BLEND");
  env.skip_combat = env_is_one("VELMORA_SKIP_COMBAT");
  env.fast_path = env_is_one("VELMORA_FAST_PATH");
  env.native_graphics = env_is_one("VELMORA_NATIVE_GRAPHICS");
  env.native_ai = env_is_one("VELMORA_NATIVE_AI");
  env.expanded_view = env_is_one("VELMORA_EXPANDED_VIEW").value_or(false);
  env.memory_trace = read_memory_trace_environment();
  env.input_record = env_non_empty("VELMORA_INPUT_RECORD");
  env.input_replay = env_non_empty("VELMORA_INPUT_REPLAY");
  env.assist_script = env_non_empty("VELMORA_ASSIST_SCRIPT");
  env.frame_dump = read_frame_dump_environment();
  env.present_in_place = env_not_zero("VELMORA_PRESENT_IN_PLACE").value_or(true);
  env.tessaly_pacing = env_not_zero("VELMORA_TESSALY_PACING").value_or(true);
  env.demo_input = env_set("VELMORA_DEMO_INPUT");
  // Unset keeps the record's own default strategy.
  if (auto strategy = env_set("VELMORA_BOSS_STRATEGY")) {
    env.boss_strategy = *strategy;
  }
  env.frame_phase = env_non_empty("VELMORA_FRAME_PHASE");
  env.phase_prof = env_not_exactly_zero("VELMORA_PHASE_PROF").value_or(false);
  env.diagnostic_trace = env_non_empty("TESSALY_DIAGNOSTIC_TRACE");
  env.mmio_dump = env_non_empty("VELMORA_MMIO_DUMP");
  env.miss_frag = env_set("VELMORA_MISS_FRAG");
  env.coverage_json = env_set("VELMORA_COVERAGE_JSON");
  env.fp_save = env_set("VELMORA_FP_SAVE");
  env.irq_log = env_set("VELMORA_IRQ_LOG");
  env.swi_log = env_set("VELMORA_SWI_LOG");
  env.iwram_dump = env_set("VELMORA_IWRAM_DUMP");
  env.devices = read_device_environment();
  env.runtime = read_runtime_environment();
  env.game = read_game_environment();
  return env;
}

// A set variable wins over what the options already hold, in both directions: it can turn a switch
// off as well as on.
void apply_bios_environment(const StartupEnvironment& env, LaunchOptions& options) {
  options.bios_hle = env.bios_hle.value_or(options.bios_hle);
  options.hle_keep_intro = env.hle_keep_intro.value_or(options.hle_keep_intro);
  // The option is a number rather than a flag, so it is written only when the variable is set and
  // otherwise keeps its earlier number.
  if (env.skip_intro) {
    options.skip_intro = *env.skip_intro ? 1 : 0;
  }
}

void apply_view_environment(const StartupEnvironment& env, LaunchOptions& options) {
  options.resize_view = env.resize_view.value_or(options.resize_view);
  options.touch_emulation = env.touch_emulation.value_or(options.touch_emulation);
  options.view_density = env.view_density.value_or(options.view_density);
  // The range is tested on the 64-bit value before narrowing. 4294967297 cut to 32 bits first
  // would pass as port 1.
  if (env.tcp_observe && *env.tcp_observe >= 1 && *env.tcp_observe <= 65535) {
    options.tcp_observe_port = static_cast<std::int32_t>(*env.tcp_observe);
  }
  // Both ends are allowed. A NaN fails the comparisons and is ignored like any number out of
  // range.
  if (env.view_zoom && *env.view_zoom >= 0.25 && *env.view_zoom <= 4.0) {
    options.view_zoom = static_cast<float>(*env.view_zoom);
  }
}

// The later variable wins: a valid VELMORA_WIDESCREEN replaces the width VELMORA_VIEW_WIDTH just
// set. When neither is usable, the requested width comes back unchanged.
std::int32_t apply_view_width_environment(const StartupEnvironment& env, std::int32_t requested, bool quiet) {
  if (env.view_width) {
    const IntResult width = read_int(*env.view_width);
    if (width.ok && width.value >= 240) {
      requested = width.value;
    } else if (!quiet) {
      std::fprintf(stderr, "[velmora:runtime] ignoring invalid VELMORA_VIEW_WIDTH='%s' (expected >= 240)\n",
                   env.view_width->c_str());
    }
  }
  if (env.widescreen) {
    const IntResult n = read_int(*env.widescreen);
    // A bad value here is dropped without a message, even when not quiet, and the width reached so
    // far stands.
    if (n.ok && widescreen_in_range(n.value)) {
      requested = widescreen_view_width(n.value);
    }
  }
  return requested;
}

} // namespace velmora
