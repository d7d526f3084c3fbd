#pragma once
// A wall-clock sampling profiler of the guest (VELMORA_SAMPLE): a thread
// counts where the guest PC stands every 250 ms and reports the most
// frequent addresses, live every few seconds when asked
// (VELMORA_SAMPLE_LIVE_SECONDS) and at exit.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace velmora {

// What the emulation thread publishes for the sampler: a recent PC and the
// state around it. Relaxed atomics: the sampler only needs a recent value.
struct SamplePoint {
  std::atomic<std::uint32_t> pc{0}, cpsr{0}, vcount{0};
  std::atomic<std::uint64_t> cycles{0}, ppu_frame{0};
  std::atomic<bool> has_ppu{false};
};

extern SamplePoint g_sample_point;
extern bool g_sample_publishing; // emulation thread only

void publish_sample_point_now();
// Called between steps; one flag test while no sampler runs.
inline void publish_sample_point() {
  if (g_sample_publishing) {
    publish_sample_point_now();
  }
}

class SamplingProfiler {
public:
  struct Options {
    std::chrono::milliseconds interval{250};
    std::uint32_t live_seconds = 0; // 0: no live reports
    std::FILE* out = stderr;
  };

  explicit SamplingProfiler(Options options) : options_(options) {}
  ~SamplingProfiler() { stop(); }
  SamplingProfiler(const SamplingProfiler&) = delete;
  SamplingProfiler& operator=(const SamplingProfiler&) = delete;

  // Starts the sampler thread and the publishing of sample points.
  void start();
  // Stops and joins the thread; safe to call twice.
  void stop();
  // Counts the published PC once (what the thread does each interval).
  void sample();
  // Prints "[sample] LABEL ..." and the 30 most frequent PCs, when any
  // sample exists.
  void report(const char* label) const;
  std::uint64_t samples() const;

private:
  void run();

  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  std::thread thread_;
  std::unordered_map<std::uint32_t, std::uint64_t> hits_;
  std::uint64_t samples_ = 0;
};

// Starts the process's profiler unless one runs (the start-up does, once the
// machine is attached, when VELMORA_SAMPLE asks). Finishing stops it and
// prints the "exit" report.
void sampling_profiler_start(std::uint32_t live_seconds);
void sampling_profiler_finish();

} // namespace velmora
