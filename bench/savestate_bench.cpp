// Savestates on the busy ROM: building and restoring a snapshot (its size
// and time), and one rewind capture (snapshot plus the difference the
// history keeps) with the memory an entry costs.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_machine.hpp"
#include "busy_game.hpp"
#include "persist/rewind_history.hpp"
#include "persist/snapshot.hpp"

namespace {

struct Machine : velmora::bench::BenchMachine {
  velmora::SnapshotContext context;
  std::uint64_t steps = 0, frames = 0;

  Machine() : BenchMachine(busy_game) {
    context.bus = bus.get();
    context.ppu = &ppu;
    context.steps = &steps;
    context.cycles = &velmora::g_runtime_clock.cycles_elapsed;
    context.frames = &frames;
    frames_ahead(60);
  }
};

void BM_WriteSnapshot(benchmark::State& state) {
  Machine m;
  std::vector<std::uint8_t> bytes;
  std::string error;
  for (auto _ : state) {
    velmora::write_snapshot(m.context, &bytes, error);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_WriteSnapshot)->Unit(benchmark::kMicrosecond);

void BM_ReadSnapshot(benchmark::State& state) {
  Machine m;
  std::vector<std::uint8_t> bytes;
  std::string error;
  velmora::write_snapshot(m.context, &bytes, error);
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::read_snapshot(bytes.data(), bytes.size(), m.context, error));
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadSnapshot)->Unit(benchmark::kMicrosecond);

// One capture every 15 frames into a history of 60 seconds; only the
// capture is timed.
void BM_RewindCapture(benchmark::State& state) {
  Machine m;
  velmora::RewindHistory history(60, 15, 0);
  std::uint64_t frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    m.frames_ahead(15);
    state.ResumeTiming();
    std::vector<std::uint8_t> bytes;
    std::string error;
    velmora::write_snapshot(m.context, &bytes, error);
    history.append(frame, std::move(bytes));
    frame += 15;
  }
  state.counters["entries"] = static_cast<double>(history.size());
  state.counters["bytes_per_entry"] =
      static_cast<double>(history.memory_bytes()) / static_cast<double>(history.size());
  state.counters["MiB_for_60s"] = static_cast<double>(history.memory_bytes()) /
                                  static_cast<double>(history.size()) * 241.0 / (1024.0 * 1024.0);
}
BENCHMARK(BM_RewindCapture)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace
