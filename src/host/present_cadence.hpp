#pragma once
// The present-cadence diagnostic (VELMORA_PRESENT_CADENCE): how long each
// present blocked, the gaps between presents and, where the compositor
// tells, how many of its refreshes passed between them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/compositor_timing.hpp"

namespace velmora {

struct PresentCadenceRecord {
  std::uint64_t counter = 0; // performance counter at the start of the present
  std::uint64_t refresh = 0; // compositor refresh count, 0 when unknown
  std::uint32_t block_us = 0;
  std::uint32_t gap_us = 0;
  std::uint8_t window_mode = 0; // 0 windowed, 1 borderless, 2 other fullscreen
};

struct CadenceSummary {
  std::uint64_t total = 0;
  double fps = 0;
  std::uint32_t block_p50 = 0, block_p95 = 0, block_max = 0, gap_p50 = 0;
  std::array<int, 6> refresh_deltas{}; // 0, 1, 2, 3, 4, 5 and more
  int refresh_unknown = 0;
  double compositor_hz = 0;
  int fullscreen = 0, records = 0;
};

class PresentCadence {
public:
  static constexpr std::size_t kCapacity = 16384;
  static constexpr std::uint64_t kSummaryEvery = 360;

  PresentCadence(std::string csv_path, std::uint64_t counter_frequency);

  // One present between the counter values `before` and `after`. Every
  // 360 presents the summary line goes to standard error.
  void record(std::uint64_t before, std::uint64_t after,
              const std::optional<platform::CompositorTiming>& timing, std::uint8_t window_mode);

  // Over the last min(total, 360) presents.
  CadenceSummary summary() const;
  static std::string summary_line(const CadenceSummary& s);
  // The kept records as CSV, oldest first; logs the result.
  bool write_csv() const;

  std::uint64_t total() const { return total_; }
  const std::string& path() const { return path_; }

private:
  const PresentCadenceRecord& at(std::uint64_t index) const { return ring_[index % kCapacity]; }
  std::uint32_t micros(std::uint64_t ticks) const;

  std::string path_;
  std::uint64_t frequency_;
  std::vector<PresentCadenceRecord> ring_;
  std::uint64_t total_ = 0;
  double compositor_hz_ = 0;
};

} // namespace velmora
