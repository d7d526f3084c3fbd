// Presentation at the GBA rate in a real window (scale 3): presented frames
// per second and how far each frame interval strays from the period, over
// 600 frames. Needs an X display (run under xvfb-run).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/host_window.hpp"
#include "launch/frame_pacer.hpp"

namespace {

constexpr int kFrames = 600;

void BM_WindowPacing(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display; run under xvfb-run");
    return;
  }
  velmora::HostWindow window;
  velmora::HostWindowOptions options;
  options.scale = 3;
  options.title = "window pacing bench";
  if (!window.create(options)) {
    state.SkipWithError("window creation failed");
    return;
  }
  std::vector<std::uint8_t> frame(240 * 160 * 3);
  std::vector<double> errors_us;
  double fps = 0;
  for (auto _ : state) {
    velmora::FramePacer pacer(0);
    const double period_us = static_cast<double>(pacer.period_ns()) / 1000.0;
    errors_us.clear();
    auto previous = std::chrono::steady_clock::now();
    const auto start = previous;
    for (int i = 0; i < kFrames; ++i) {
      std::fill(frame.begin(), frame.end(), static_cast<std::uint8_t>(i));
      SDL_PumpEvents();
      window.present(frame.data(), i);
      pacer.wait();
      const auto now = std::chrono::steady_clock::now();
      const double interval_us = std::chrono::duration<double, std::micro>(now - previous).count();
      errors_us.push_back(std::fabs(interval_us - period_us));
      previous = now;
    }
    fps = kFrames / std::chrono::duration<double>(previous - start).count();
  }
  std::sort(errors_us.begin(), errors_us.end());
  state.counters["presented_fps"] = fps;
  state.counters["pacing_error_p50_us"] = errors_us[errors_us.size() / 2];
  state.counters["pacing_error_p95_us"] = errors_us[errors_us.size() * 95 / 100];
  state.counters["pacing_error_max_us"] = errors_us.back();
}
BENCHMARK(BM_WindowPacing)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
