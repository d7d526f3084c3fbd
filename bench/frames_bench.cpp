// Guest frames per second of velmora-run, headless, on two workloads:
// nes.gba (after its tests it spins in VRAM: pure interpreter throughput)
// and our busy game-like ROM (interrupts, VBlankIntrWait, scrolling layers,
// sprites, DMA, timers). Each run's own wall time is reported.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

namespace {

constexpr int kFrames = 600;

// Runs velmora-run and returns the seconds its run loop took, or a
// negative value on failure.
double run_seconds(const std::string& rom) {
  const std::string command = std::string("'") + VELMORA_RUN_BINARY + "' --quiet --frames " +
                              std::to_string(kFrames) + " --rom '" + rom + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return -1;
  }
  std::string out;
  char chunk[4096];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
    out += chunk;
  }
  if (pclose(pipe) != 0) {
    return -1;
  }
  std::smatch match;
  const std::regex seconds("run_stats frames=[0-9]+ seconds=([0-9.]+)");
  return std::regex_search(out, match, seconds) ? std::stod(match[1].str()) : -1;
}

void run_workload(benchmark::State& state, const std::string& rom) {
  if (!std::filesystem::exists(rom)) {
    state.SkipWithError(("missing ROM " + rom).c_str());
    return;
  }
  double total = 0;
  for (auto _ : state) {
    const double seconds = run_seconds(rom);
    if (seconds <= 0) {
      state.SkipWithError("velmora-run failed");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(kFrames) * static_cast<double>(state.iterations()) / total);
}

void BM_NesInterpreterSpin(benchmark::State& state) {
  run_workload(state, TESSALY_SHARED_DIR "/testroms/nes.gba");
}
BENCHMARK(BM_NesInterpreterSpin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BusyGame(benchmark::State& state) { run_workload(state, BUSY_GAME_ROM); }
BENCHMARK(BM_BusyGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
