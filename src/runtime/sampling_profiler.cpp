/*
 * Samples the guest PC on a host timer and prints the addresses hit most often. The emulation side
 * copies CPU, clock and PPU state into global atomics, and the sampler thread reads only those,
 * never the live CPU. The mutex guards the tally, the sample total and the running flag, while the
 * published point needs no lock. One process-wide instance is created by the start function and
 * torn down by the finish function, which prints the last report.
 */
#include "runtime/sampling_profiler.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "armv4t/symbols.hpp"
#include "gba/gba_ppu.hpp"
#include "runtime/clock.hpp"

namespace velmora {

SamplePoint g_sample_point;
bool g_sample_publishing = false;

namespace {

constexpr std::size_t kReportedPcs = 30;

std::unique_ptr<SamplingProfiler>& process_profiler() {
  static std::unique_ptr<SamplingProfiler> profiler;
  return profiler;
}

} // namespace

void publish_sample_point_now() {
  SamplePoint& p = g_sample_point;
  // Each field is stored on its own, so a reader may pair a PC from one publication with a cycle
  // count from the next.
  p.pc.store(armv4t::g_cpu.R[15], std::memory_order_relaxed);
  p.cpsr.store(armv4t::g_cpu.cpsr, std::memory_order_relaxed);
  p.cycles.store(g_runtime_clock.cycles_elapsed, std::memory_order_relaxed);
  const gba::GbaPpu* ppu = runtime_ppu();
  p.has_ppu.store(ppu != nullptr, std::memory_order_relaxed);
  // Without a PPU the frame and line keep their earlier values; readers must test has_ppu first.
  if (ppu != nullptr) {
    p.ppu_frame.store(ppu->frame_counter(), std::memory_order_relaxed);
    p.vcount.store(ppu->vcount(), std::memory_order_relaxed);
  }
}

void SamplingProfiler::start() {
  std::lock_guard lock(mutex_);
  if (running_) {
    return;
  }
  running_ = true;
  g_sample_publishing = true;
  // Publishing before the thread exists gives the first sample a real PC instead of the initial
  // zero.
  publish_sample_point_now();
  thread_ = std::thread([this] { run(); });
}

void SamplingProfiler::stop() {
  {
    // The lock must be dropped before the join: run() needs the same mutex to see the cleared flag
    // and leave.
    std::lock_guard lock(mutex_);
    if (!running_) {
      return;
    }
    running_ = false;
  }
  wake_.notify_all();
  thread_.join();
  g_sample_publishing = false;
}

void SamplingProfiler::sample() {
  const std::uint32_t pc = g_sample_point.pc.load(std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  ++hits_[pc];
  ++samples_;
}

std::uint64_t SamplingProfiler::samples() const {
  std::lock_guard lock(mutex_);
  return samples_;
}

void SamplingProfiler::run() {
  using Clock = std::chrono::steady_clock;
  const auto live_period = std::chrono::seconds(options_.live_seconds);
  auto next_live = Clock::now() + live_period;
  std::unique_lock lock(mutex_);
  while (running_) {
    // Waits out one interval, but a stop ends the wait at once, so joining does not take a whole
    // interval.
    wake_.wait_for(lock, options_.interval, [this] { return !running_; });
    if (!running_) {
      break;
    }
    // sample() and report() take this non-recursive mutex themselves. A stop that lands while it
    // is free is caught by the loop condition.
    lock.unlock();
    sample();
    if (options_.live_seconds > 0 && Clock::now() >= next_live) {
      // Stepping from the due time, not from now, keeps reports from drifting: with 5 seconds, one
      // printed at 5.2 leaves the next due at 10.
      next_live += live_period;
      report("live");
    }
    lock.lock();
  }
}

void SamplingProfiler::report(const char* label) const {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> ranked;
  std::uint64_t total = 0;
  {
    std::lock_guard lock(mutex_);
    total = samples_;
    // Sorting and printing work on a copy, so the lock is held only briefly.
    ranked.assign(hits_.begin(), hits_.end());
  }
  if (total == 0) {
    return;
  }
  const std::size_t shown = std::min(ranked.size(), kReportedPcs);
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(shown), ranked.end(),
                    [](const auto& a, const auto& b) {
                      // Equal counts fall back to the lower address, which makes the order
                      // independent of the hash map's.
                      return a.second != b.second ? a.second > b.second : a.first < b.first;
                    });
  const SamplePoint& p = g_sample_point;
  std::FILE* out = options_.out;
  std::fprintf(out, "[sample] %s samples=%llu current_pc=0x%08X cpsr=0x%08X cycles=%llu", label,
               static_cast<unsigned long long>(total), p.pc.load(std::memory_order_relaxed),
               p.cpsr.load(std::memory_order_relaxed),
               static_cast<unsigned long long>(p.cycles.load(std::memory_order_relaxed)));
  if (p.has_ppu.load(std::memory_order_relaxed)) {
    std::fprintf(out, " ppu_frame=%llu vcount=%u",
                 static_cast<unsigned long long>(p.ppu_frame.load(std::memory_order_relaxed)),
                 p.vcount.load(std::memory_order_relaxed));
  }
  std::fputc('\n', out);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto [pc, hits] = ranked[i];
    const std::string symbol = armv4t::symbol_suffix(armv4t::code_symbol(pc));
    std::fprintf(out, "  0x%08X%s  %5.2f%%  (%llu)\n", pc, symbol.c_str(),
                 100.0 * static_cast<double>(hits) / static_cast<double>(total),
                 static_cast<unsigned long long>(hits));
  }
  std::fflush(out);
}

void sampling_profiler_start(std::uint32_t live_seconds) {
  if (process_profiler()) {
    return;
  }
  SamplingProfiler::Options options;
  options.live_seconds = live_seconds;
  process_profiler() = std::make_unique<SamplingProfiler>(options);
  process_profiler()->start();
}

void sampling_profiler_finish() {
  // Moving the pointer out leaves the holder empty, so a second finish returns early and a new
  // start is possible.
  std::unique_ptr<SamplingProfiler> profiler = std::move(process_profiler());
  if (!profiler) {
    return;
  }
  profiler->stop();
  // Refreshes the state shown in the exit header; the tally is unaffected.
  publish_sample_point_now();
  profiler->report("exit");
}

} // namespace velmora
