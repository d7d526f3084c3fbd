#pragma once
// The windowed frame loop: steps the guest, and for each completed frame
// presents it, runs the host services (input, hotkeys, window requests) and
// paces to the GBA refresh rate.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/host_devices.hpp"
#include "host/host_input.hpp"
#include "host/input_config.hpp"
#include "launch/frame_dump.hpp"
#include "launch/frame_pacer.hpp"
#include "launch/memory_trace.hpp"
#include "launch/session.hpp"

namespace velmora {

class IntroSkipAssistant;

class SavestateServices;
class RemoteSavestateQueue;
class GuestCallQueue;
class TessalyView;
class GameLayer;
class PauseMenu;
class HdPanelLayers;
class OsdMessages;
struct InputAutomation;
struct SettingsRecord;

struct FrameLoopSettings {
  // Frames count when their image is complete (VBlank) instead of when the
  // PPU's frame number turns over, and the pacer waits before presenting.
  bool completed_image_pacing = false;
  // The periodic host-services pass of long frames waits 8 ms between runs.
  bool throttle_host_services = false;
  // User sensitivity times the game's calibration.
  float gyro_sensitivity = 1.0f;
  // The fullscreen mode the fullscreen toggle goes to (0 means borderless).
  int fullscreen_mode = 0;
  // The per-frame block runs from inside guest execution at VBlank.
  bool present_in_place = false;
  // What the run writes beside it: per-frame PNG dumps, the memory change
  // trace and the frame-phase CSV (with the extended columns).
  std::optional<FrameDumpSettings> frame_dump;
  std::optional<MemoryTraceSettings> memory_trace;
  std::optional<std::string> frame_phase_path;
  bool frame_phase_extended = false;
};

// The settings the start-up environment gives: presenting in place and the
// outputs above.
FrameLoopSettings frame_loop_settings(const StartupEnvironment& env);

// Seams for tests: where input comes from and the pacer's clock.
struct FrameLoopHooks {
  std::function<HostInputFrame()> poll_input; // default: the window's input poll
  std::optional<PacerClock> pacer_clock;
  // Milliseconds for the on-screen messages and the settle after a rewind;
  // default SDL's ticks.
  std::function<std::uint32_t()> ticks_ms;
  SampleSink sample_sink; // also receives every drained sound sample
  // Slots, rewind and the suspend state; none without.
  SavestateServices* savestates = nullptr;
  // Savestate requests from the observe server (with `savestates`).
  RemoteSavestateQueue* remote_savestates = nullptr;
  // Reads of the guest from the observe server, served between frames.
  GuestCallQueue* guest_calls = nullptr;
  // The expanded view: its canvas is shown instead of the guest picture.
  TessalyView* expanded_view = nullptr;
  // The game layer, told the host's timings of each handled frame for its
  // profile.
  GameLayer* game_layer = nullptr;
  // The pause and settings menu: it takes the input while open, and the
  // game waits meanwhile; none without.
  PauseMenu* menu = nullptr;
  // The HD panels over the expanded view, given each shown frame's models;
  // none without.
  HdPanelLayers* panels = nullptr;
  // Recorded, replayed and scripted input; none without.
  InputAutomation* input = nullptr;
  // The intro-skip assistant of the supported game; none without.
  IntroSkipAssistant* intro_skip = nullptr;
  // The player's settings: with the game layer, `mouse`, `edge_camera` and
  // `edge_speed` drive its pointer control and edge camera; none without.
  const SettingsRecord* settings = nullptr;
  // The on-screen messages (slots, pause, speed, screenshots, volume),
  // drawn in the window's Messages layer; none without.
  OsdMessages* messages = nullptr;
  // As the headless run's: after each guest frame of the run completes (its
  // VBlank began), the frames so far and the step count, which it may add to.
  std::function<void(std::uint64_t frames, std::uint64_t& steps)> after_frame;
};

// The frame whose image counts as complete now, or nothing yet.
std::optional<std::uint64_t> completed_frame(std::uint64_t frame_counter, std::uint32_t line,
                                             bool image_valid, bool completed_image_pacing);

// Under fast-forward only every `factor`-th guest frame (factor clamped to
// 2..10) is shown.
bool presents_frame(std::uint64_t frame, bool fast_forward, int factor);

// Seconds one rewind pulse goes back: the first two pulses of a hold one
// second each, then two, from the fifth on four.
std::uint32_t rewind_step_seconds(int pulse_of_hold);

// The cartridge gyro value for a rotation rate in rad/s.
std::int32_t gyro_value_from_rate(float rad_per_s, float sensitivity);

// Runs until quit, the frames limit (presented frames) or the steps limit.
RunCounters run_frame_loop(Machine& machine, const LaunchOptions& options, HostDevices& host,
                           const InputConfig& input, const FrameLoopSettings& settings,
                           FrameLoopHooks hooks = {});

} // namespace velmora
