#pragma once
// The one reader of the environment: every variable the program takes from
// it is read once at start-up, each with its own rule, into plain records
// that the launch code hands to the units that use them.

#include <cstdint>
#include <optional>
#include <string>

#include "launch/device_environment.hpp"
#include "launch/frame_dump.hpp"
#include "launch/game_environment.hpp"
#include "launch/launch_options.hpp"
#include "launch/memory_trace.hpp"
#include "launch/runtime_environment.hpp"

namespace velmora {

struct StartupEnvironment {
  std::optional<bool> bios_hle;            // VELMORA_BIOS_HLE
  std::optional<bool> hle_keep_intro;      // VELMORA_BIOS_HLE_KEEP_INTRO
  std::optional<bool> skip_intro;          // VELMORA_BIOS_SKIP_INTRO
  bool strict_static = false;              // VELMORA_STRICT_STATIC
  bool ws_wip = false;                     // VELMORA_WS_WIP
  std::optional<bool> resize_view;         // VELMORA_RESIZE_VIEW
  std::optional<bool> touch_emulation;     // VELMORA_TOUCH_EMULATION
  std::optional<bool> view_density;        // VELMORA_VIEW_DENSITY
  std::optional<std::int64_t> tcp_observe; // VELMORA_TCP_OBSERVE, leading decimal
  std::optional<double> view_zoom;         // VELMORA_VIEW_ZOOM, leading float
  std::optional<std::string> view_width;   // VELMORA_VIEW_WIDTH, raw text
  std::optional<std::string> widescreen;   // VELMORA_WIDESCREEN, raw text
  bool solar = false;                      // VELMORA_SOLAR
  std::optional<std::string> save_type;    // VELMORA_SAVE_TYPE, even when empty
  std::optional<bool> mouse;               // VELMORA_MOUSE
  std::optional<bool> frame_blend;         // VELMORA_FRAME_BLEND
  std::optional<bool> skip_combat;         // VELMORA_SKIP_COMBAT
  std::optional<bool> fast_path;           // VELMORA_FAST_PATH
  std::optional<bool> native_graphics;     // VELMORA_NATIVE_GRAPHICS
  std::optional<bool> native_ai;           // VELMORA_NATIVE_AI
  bool expanded_view = false;              // VELMORA_EXPANDED_VIEW
  // VELMORA_WRAM_TRACE (empty: "velmora_trace.jsonl") with
  // VELMORA_WRAM_TRACE_LO and _HI, leading numbers clamped to 32 bits.
  std::optional<MemoryTraceSettings> memory_trace;
  std::optional<std::string> input_record;  // VELMORA_INPUT_RECORD
  std::optional<std::string> input_replay;  // VELMORA_INPUT_REPLAY
  std::optional<std::string> assist_script; // VELMORA_ASSIST_SCRIPT
  // VELMORA_FRAMEDUMP_DIR with VELMORA_FRAMEDUMP_START (leading number) and
  // VELMORA_FRAMEDUMP_COUNT (leading decimal, none when not positive).
  std::optional<FrameDumpSettings> frame_dump;
  bool present_in_place = true;                // VELMORA_PRESENT_IN_PLACE
  bool tessaly_pacing = true;                  // VELMORA_TESSALY_PACING
  std::optional<std::string> demo_input;       // VELMORA_DEMO_INPUT
  std::string boss_strategy = "golem_attempt"; // VELMORA_BOSS_STRATEGY
  std::optional<std::string> frame_phase;      // VELMORA_FRAME_PHASE
  bool phase_prof = false;                     // VELMORA_PHASE_PROF
  std::optional<std::string> diagnostic_trace; // TESSALY_DIAGNOSTIC_TRACE
  std::optional<std::string> mmio_dump;        // VELMORA_MMIO_DUMP
  std::optional<std::string> miss_frag;        // VELMORA_MISS_FRAG
  std::optional<std::string> coverage_json;    // VELMORA_COVERAGE_JSON
  std::optional<std::string> fp_save;          // VELMORA_FP_SAVE
  std::optional<std::string> irq_log;          // VELMORA_IRQ_LOG
  std::optional<std::string> swi_log;          // VELMORA_SWI_LOG
  std::optional<std::string> iwram_dump;       // VELMORA_IWRAM_DUMP
  DeviceEnvironment devices;                   // the machine's devices and reports
  RuntimeEnvironment runtime;                  // the runtime's switches and diagnostics
  GameEnvironment game;                        // the game layer, the font and the settings
};

StartupEnvironment read_startup_environment();

// VELMORA_BIOS_HLE, VELMORA_BIOS_HLE_KEEP_INTRO and VELMORA_BIOS_SKIP_INTRO.
void apply_bios_environment(const StartupEnvironment& env, LaunchOptions& options);

// VELMORA_RESIZE_VIEW, VELMORA_TOUCH_EMULATION, VELMORA_VIEW_DENSITY,
// VELMORA_TCP_OBSERVE and VELMORA_VIEW_ZOOM; out-of-range numbers are
// ignored.
void apply_view_environment(const StartupEnvironment& env, LaunchOptions& options);

// VELMORA_VIEW_WIDTH, then VELMORA_WIDESCREEN, onto a requested view width.
// An invalid VELMORA_VIEW_WIDTH is reported on standard error unless quiet.
std::int32_t apply_view_width_environment(const StartupEnvironment& env, std::int32_t requested, bool quiet);

} // namespace velmora
