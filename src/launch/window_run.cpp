/*
 * Drives the guest from the host window, one guest frame per turn of the loop. Each turn drains
 * the window events, applies them to the window, the pacer and the loop state, samples the
 * keyboard, steps the machine to its next VBlank, shows the frame and waits for the pacer. Pause
 * and fast-forward live in a small state record that survives from turn to turn. A quit request, a
 * frame or step limit, or a finished frame dump ends the loop.
 */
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

void apply_requests(const WindowRequests& requests, HostWindow& window, FramePacer& pacer, LoopState& state) {
  if (requests.toggle_fullscreen) {
    // Any mode other than 0 returns to windowed, so mode 2 goes to 0 and the next toggle gives 1,
    // not 2.
    window.set_window_mode(window.window_mode() == 0 ? 1 : 0);
    pacer.reset_deadline();
  }
  // An empty optional means the key did not change since the last poll, so the current speed
  // stays.
  if (requests.fast_forward && *requests.fast_forward != state.fast_forward) {
    state.fast_forward = *requests.fast_forward;
    pacer.set_unthrottled(state.fast_forward);
    if (!state.fast_forward) {
      pacer.reset_deadline();
    }
  }
  if (requests.toggle_pause) {
    state.paused = !state.paused;
    if (!state.paused) {
      pacer.reset_deadline(); // no catching up on the paused time
    }
  }
}

} // namespace

WindowRequests poll_window_events(const InputConfig& input) {
  WindowRequests requests;
  const auto& hotkeys = input.hotkeys;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_QUIT) {
      requests.quit = true;
    } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
      // Auto-repeat events are filtered out above; otherwise holding the pause key would flip the
      // pause again and again.
      const SDL_Keycode key = event.key.keysym.sym;
      const Uint16 mod = event.key.keysym.mod;
      if (hotkey_matches(hotkeys[kHotkeyFullscreen], key, mod)) {
        requests.toggle_fullscreen = !requests.toggle_fullscreen;
      } else if (hotkey_matches(hotkeys[kHotkeyTurbo], key, mod)) {
        requests.fast_forward = true;
      } else if (hotkey_matches(hotkeys[kHotkeyPause], key, mod)) {
        requests.toggle_pause = !requests.toggle_pause;
      }
    } else if (event.type == SDL_KEYUP && hotkeys[kHotkeyTurbo].key != 0 &&
               event.key.keysym.sym == hotkeys[kHotkeyTurbo].key) {
      // Releasing the key ends fast-forward whatever modifiers are held by then.
      requests.fast_forward = false;
    }
  }
  return requests;
}

bool presents_frame(std::uint64_t frame, bool fast_forward, int factor) {
  // The clamp also rules out a division by zero. With factor 4, frames 4, 8 and 12 are shown; a
  // factor of 1 acts as 2, and 20 acts as 10.
  return !fast_forward || frame % static_cast<std::uint64_t>(std::clamp(factor, 2, 10)) == 0;
}

RunCounters run_windowed(Machine& machine, const LaunchOptions& options, HostWindow& window,
                         const InputConfig& input) {
  RunCounters counters;
  FramePacer pacer(0);
  const std::uint64_t start_vblanks = g_runtime_clock.vblank_starts;
  // A negative frame count means no limit, while a count of 0 ends the run before its first frame.
  const bool frames_limited = options.frames_given && options.frames >= 0;
  const auto frame_limit = static_cast<std::uint64_t>(frames_limited ? options.frames : 0);
  const bool steps_limited = options.steps_given;
  // Unlike frames, a negative step count becomes 0 and stops the run at once.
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
  while (!dumps_done && !limit_reached()) {
    const WindowRequests requests = poll_window_events(input);
    if (requests.quit) {
      break;
    }
    apply_requests(requests, window, pacer, state);
    const gba::GbaPpu& ppu = machine.ppu();
    if (state.paused) {
      // Keep the last frame on screen without spinning.
      window.present(ppu.presented_frame().data(), static_cast<std::int64_t>(ppu.frame_counter()));
      // Gives the processor a rest of 1 ms when the window has a presentation period, otherwise 10
      // ms. The `continue` then returns to polling, so unpausing and quitting still work while no
      // guest step runs.
      SDL_Delay(window.presentation_period() != 0 ? 1 : 10);
      continue;
    }
    int key_count = 0;
    const Uint8* key_state = SDL_GetKeyboardState(&key_count);
    // Sampled once per frame and after the event poll, because SDL refreshes its keyboard state as
    // events are pumped.
    machine.bus().io.set_host_keys(keyinput_from_keyboard(key_state, key_count, input));

    const std::uint64_t next_frame = g_runtime_clock.vblank_starts + 1;
    // The step limit is tested here as well, so a run limited by steps can stop in the middle of a
    // frame.
    while (g_runtime_clock.vblank_starts < next_frame && !(steps_limited && counters.steps >= step_limit)) {
      machine_step();
      ++counters.steps;
    }
    machine.battery().flush_if_due(g_runtime_clock.vblank_starts);
    // Counted from the start of this run: if the clock began at 500 VBlanks and now shows 530, 30
    // frames have run.
    counters.guest_frames = g_runtime_clock.vblank_starts - start_vblanks;

    // Frames skipped under fast-forward are neither dumped nor counted as presented, though they
    // do count towards the frame limit.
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
