#include "launch/window_run.hpp"

#include <algorithm>
#include <optional>

#include "host/keyboard_keys.hpp"
#include "launch/frame_dump.hpp"
#include "launch/frame_pacer.hpp"
#include "runtime/clock.hpp"
#include "runtime/machine_step.hpp"

namespace velmora {
namespace {

struct LoopState {
  bool paused = false;
  bool fast_forward = false;
};

// Drains the event queue; false when the player closed the window.
bool handle_events(HostWindow& window, const InputConfig& input, FramePacer& pacer, LoopState& state) {
  SDL_Event event;
  bool running = true;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_QUIT) {
      running = false;
    } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
      const auto& hotkeys = input.hotkeys;
      if (hotkey_matches(hotkeys[kHotkeyFullscreen], event.key.keysym.sym, event.key.keysym.mod)) {
        window.set_window_mode(window.window_mode() == 0 ? 1 : 0);
        pacer.reset_deadline();
      } else if (hotkey_matches(hotkeys[kHotkeyTurbo], event.key.keysym.sym, event.key.keysym.mod)) {
        state.fast_forward = true;
        pacer.set_unthrottled(true);
      } else if (hotkey_matches(hotkeys[kHotkeyPause], event.key.keysym.sym, event.key.keysym.mod)) {
        state.paused = !state.paused;
        if (!state.paused) {
          pacer.reset_deadline(); // no catching up on the paused time
        }
      }
    } else if (event.type == SDL_KEYUP &&
               hotkey_matches(input.hotkeys[kHotkeyTurbo], event.key.keysym.sym, event.key.keysym.mod)) {
      state.fast_forward = false;
      pacer.set_unthrottled(false);
      pacer.reset_deadline();
    }
  }
  return running;
}

} // namespace

bool presents_frame(std::uint64_t frame, bool fast_forward, int factor) {
  return !fast_forward || frame % static_cast<std::uint64_t>(std::clamp(factor, 2, 10)) == 0;
}

RunCounters run_windowed(Machine& machine, const LaunchOptions& options, HostWindow& window,
                         const InputConfig& input) {
  RunCounters counters;
  FramePacer pacer(0);
  const std::uint64_t start_vblanks = g_runtime_clock.vblank_starts;
  const bool frames_limited = options.frames_given && options.frames >= 0;
  const auto frame_limit = static_cast<std::uint64_t>(frames_limited ? options.frames : 0);
  const bool steps_limited = options.steps_given;
  const auto step_limit = static_cast<std::uint64_t>(std::max(options.steps, 0));
  const auto limit_reached = [&] {
    return (frames_limited && counters.guest_frames >= frame_limit) ||
           (steps_limited && counters.steps >= step_limit);
  };
  std::optional<FrameDumper> dumper;
  if (auto settings = read_frame_dump_settings()) {
    dumper.emplace(std::move(*settings));
  }
  LoopState state;
  bool dumps_done = false;
  while (!dumps_done && !limit_reached() && handle_events(window, input, pacer, state)) {
    const gba::GbaPpu& ppu = machine.ppu();
    if (state.paused) {
      // Keep the last frame on screen without spinning.
      window.present(ppu.presented_frame().data(), static_cast<std::int64_t>(ppu.frame_counter()));
      SDL_Delay(window.presentation_period() != 0 ? 1 : 10);
      continue;
    }
    int key_count = 0;
    const Uint8* key_state = SDL_GetKeyboardState(&key_count);
    machine.bus().io.set_host_keys(keyinput_from_keyboard(key_state, key_count, input));

    const std::uint64_t next_frame = g_runtime_clock.vblank_starts + 1;
    while (g_runtime_clock.vblank_starts < next_frame && !(steps_limited && counters.steps >= step_limit)) {
      machine_step();
      ++counters.steps;
    }
    machine.battery().flush_if_due(g_runtime_clock.vblank_starts);
    counters.guest_frames = g_runtime_clock.vblank_starts - start_vblanks;

    if (presents_frame(ppu.frame_counter(), state.fast_forward, input.fast_forward_multiplier)) {
      window.present(ppu.presented_frame().data(), static_cast<std::int64_t>(ppu.frame_counter()));
      if (dumper) {
        dumps_done = dumper->after_present(ppu.frame_counter(), ppu.presented_frame().data(),
                                           ppu.frame_width(), ppu.frame_height());
      }
      ++counters.frames_presented;
    }
    pacer.wait();
  }
  return counters;
}

} // namespace velmora
