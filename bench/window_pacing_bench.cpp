// Presentation at the GBA rate in a real window (scale 3): presented frames
// per second and how far each frame interval strays from the period, over
// 600 frames, for the bare present-and-wait cycle and for the whole frame
// loop running the demo ROM. Needs an X display (run under xvfb-run).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/host_devices.hpp"
#include "launch/frame_loop.hpp"
#include "launch/frame_pacer.hpp"
#include "runtime/minimal_bios.hpp"
#include "support/digest.hpp"
#include "support/file_bytes.hpp"

namespace {

constexpr int kFrames = 600;

// Frame rate and interval errors (|interval - period|) from present times.
void report(benchmark::State& state, std::vector<double> times_us) {
  const double period_us = static_cast<double>(velmora::FramePacer(0).period_ns()) / 1000.0;
  std::vector<double> errors_us;
  for (std::size_t i = 1; i < times_us.size(); ++i) {
    errors_us.push_back(std::fabs(times_us[i] - times_us[i - 1] - period_us));
  }
  std::sort(errors_us.begin(), errors_us.end());
  state.counters["presented_fps"] =
      static_cast<double>(errors_us.size()) * 1e6 / (times_us.back() - times_us.front());
  state.counters["pacing_error_p50_us"] = errors_us[errors_us.size() / 2];
  state.counters["pacing_error_p95_us"] = errors_us[errors_us.size() * 95 / 100];
  state.counters["pacing_error_max_us"] = errors_us.back();
}

double now_us() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool open_window(benchmark::State& state, velmora::HostWindow& window) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display; run under xvfb-run");
    return false;
  }
  velmora::HostWindowOptions options;
  options.scale = 3;
  options.title = "window pacing bench";
  if (!window.create(options)) {
    state.SkipWithError("window creation failed");
    return false;
  }
  return true;
}

void BM_WindowPacing(benchmark::State& state) {
  velmora::HostWindow window;
  if (!open_window(state, window)) {
    return;
  }
  std::vector<std::uint8_t> frame(240 * 160 * 3);
  std::vector<double> times_us;
  for (auto _ : state) {
    velmora::FramePacer pacer(0);
    times_us.assign(1, now_us());
    for (int i = 0; i < kFrames; ++i) {
      std::fill(frame.begin(), frame.end(), static_cast<std::uint8_t>(i));
      SDL_PumpEvents();
      window.present(frame.data(), i);
      pacer.wait();
      times_us.push_back(now_us());
    }
  }
  report(state, times_us);
}
BENCHMARK(BM_WindowPacing)->Iterations(1)->Unit(benchmark::kMillisecond);

// The program's own loop: the demo ROM emulated, presented and paced.
void BM_FrameLoopPacing(benchmark::State& state) {
  velmora::HostDevices host; // the window only: the loop plays into an audio output left closed
  if (!open_window(state, host.window)) {
    return;
  }
  std::vector<std::uint8_t> rom;
  if (velmora::read_file_bytes(TESSALY_DEMO_ROM, rom, 1u << 25) != velmora::ReadFailure::None) {
    state.SkipWithError("demo ROM missing");
    return;
  }
  const velmora::RomHeaderInfo header = velmora::validate_rom_header(rom.data(), rom.size());
  velmora::BiosImage bios;
  bios.image = velmora::minimal_bios_image();
  bios.sha1 = velmora::sha1_hex({bios.image.data, gba::kBiosBytes});
  velmora::LaunchOptions options;
  options.bios_hle = true;
  options.skip_intro = 1;
  options.quiet = true;
  options.frames_given = true;
  options.frames = kFrames + 1;
  const velmora::StartupEnvironment env;
  velmora::Machine machine;
  if (!machine.create({options, env, bios, rom, header, 240, false, {}})) {
    state.SkipWithError("machine creation failed");
    return;
  }
  std::vector<double> times_us;
  for (auto _ : state) {
    // The host services run right after each present; the first one
    // follows the picture that was on screen at the start.
    std::uint64_t last_frame = ~0ull;
    velmora::FrameLoopHooks hooks;
    hooks.poll_input = [&] {
      if (machine.ppu().frame_counter() != last_frame) {
        last_frame = machine.ppu().frame_counter();
        times_us.push_back(now_us());
      }
      SDL_PumpEvents();
      return velmora::HostInputFrame{};
    };
    // As the program runs: the pacer releases each completed image.
    velmora::FrameLoopSettings settings;
    settings.present_in_place = true;
    settings.completed_image_pacing = true;
    velmora::run_frame_loop(machine, options, host, velmora::default_input_config(true, 4), settings, hooks);
  }
  report(state, times_us);
}
BENCHMARK(BM_FrameLoopPacing)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
