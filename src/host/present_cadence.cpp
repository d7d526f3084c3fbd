/*
 * Times presents into a ring of records and reports them as a periodic summary line and as a CSV
 * dump. total_ counts presents since construction and doubles as the index of the next record;
 * at() folds such an index into the ring, so only the newest kCapacity indices may be read. Both
 * reports walk from the oldest index they need up to total_, which gives time order wherever the
 * ring has wrapped.
 */
#include "host/present_cadence.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "support/utf8_path.hpp"

namespace velmora {
namespace {

// The value below which `percent` of the sorted values lie (lower rank).
std::uint32_t percentile(std::vector<std::uint32_t> values, int percent) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  // The copy is sorted, so the caller's order survives. With 360 values, 95 percent gives 359 * 95
  // / 100 = 341, an index rounded down and always in range.
  return values[(values.size() - 1) * static_cast<std::size_t>(percent) / 100];
}

} // namespace

// A zero frequency becomes 1 because it is used as a divisor. Reserving the whole ring here avoids
// reallocation while presents are being timed.
PresentCadence::PresentCadence(std::string csv_path, std::uint64_t counter_frequency)
    : path_(std::move(csv_path)), frequency_(counter_frequency == 0 ? 1 : counter_frequency) {
  ring_.reserve(kCapacity);
}

std::uint32_t PresentCadence::micros(std::uint64_t ticks) const {
  // Floating point avoids the overflow that ticks times a million could cause in 64 bits. At 10
  // MHz, 166667 ticks become 16666 us; a result too big for 32 bits is held at the maximum.
  const long double us = static_cast<long double>(ticks) * 1e6L / static_cast<long double>(frequency_);
  return us >= 4294967295.0L ? 0xFFFFFFFFu : static_cast<std::uint32_t>(us);
}

void PresentCadence::record(std::uint64_t before, std::uint64_t after,
                            const std::optional<platform::CompositorTiming>& timing,
                            std::uint8_t window_mode) {
  PresentCadenceRecord r;
  r.counter = before;
  // The difference is unsigned, so `after` must not be earlier than `before`.
  r.block_us = micros(after - before);
  // Measured from start to start, so it includes the time the previous present blocked. The first
  // record has no predecessor and gets 0.
  r.gap_us = total_ == 0 ? 0 : micros(before - at(total_ - 1).counter);
  r.window_mode = window_mode;
  if (timing) {
    r.refresh = timing->refresh_count;
    // Without a usable rate, the last known one is kept.
    if (timing->rate_denominator != 0) {
      compositor_hz_ = static_cast<double>(timing->rate_numerator) / timing->rate_denominator;
    }
  }
  if (ring_.size() < kCapacity) {
    ring_.push_back(r);
  } else {
    // While filling, the size equals total_, so slot and index agree; from then on the oldest
    // record is replaced, number 16384 landing in slot 0.
    ring_[total_ % kCapacity] = r;
  }
  ++total_;
  // Tested after the increment, so the summary includes the present just recorded.
  if (total_ % kSummaryEvery == 0) {
    const std::string line = summary_line(summary());
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
}

CadenceSummary PresentCadence::summary() const {
  CadenceSummary s;
  s.total = total_;
  s.compositor_hz = compositor_hz_;
  const std::uint64_t n = std::min<std::uint64_t>(total_, kSummaryEvery);
  if (n == 0) {
    return s;
  }
  const std::uint64_t first = total_ - n;
  std::vector<std::uint32_t> blocks, gaps;
  for (std::uint64_t i = first; i < total_; ++i) {
    const PresentCadenceRecord& r = at(i);
    blocks.push_back(r.block_us);
    gaps.push_back(r.gap_us);
    s.fullscreen += r.window_mode != 0 ? 1 : 0;
    // The first record of the window has nothing to compare with, so n records give n - 1 deltas.
    // Counts 100 then 103 add one to bucket 3; 5 and above share the last bucket.
    if (i > first) {
      const PresentCadenceRecord& previous = at(i - 1);
      if (r.refresh == 0 || previous.refresh == 0) {
        ++s.refresh_unknown;
      } else {
        ++s.refresh_deltas[std::min<std::uint64_t>(r.refresh - previous.refresh, 5)];
      }
    }
  }
  s.records = static_cast<int>(n);
  s.block_p50 = percentile(blocks, 50);
  s.block_p95 = percentile(blocks, 95);
  s.block_max = *std::max_element(blocks.begin(), blocks.end());
  s.gap_p50 = percentile(gaps, 50);
  const std::uint64_t span = at(total_ - 1).counter - at(first).counter;
  if (n >= 2 && span > 0) {
    // n records span n - 1 intervals: 360 presents over 5.983 s give 359 / 5.983, about 60 fps.
    s.fps = static_cast<double>(n - 1) * static_cast<double>(frequency_) / static_cast<double>(span);
  }
  return s;
}

std::string PresentCadence::summary_line(const CadenceSummary& s) {
  char line[320];
  std::snprintf(
      line, sizeof line,
      "[present-cadence] n=%llu fps=%.2f block_us p50=%u p95=%u max=%u gap_us p50=%u rdel{0:%d 1:%d 2:%d "
      "3:%d 4:%d 5+:%d na:%d} dwm_hz=%.2f fs=%d/%d\n",
      static_cast<unsigned long long>(s.total), s.fps, s.block_p50, s.block_p95, s.block_max, s.gap_p50,
      s.refresh_deltas[0], s.refresh_deltas[1], s.refresh_deltas[2], s.refresh_deltas[3], s.refresh_deltas[4],
      s.refresh_deltas[5], s.refresh_unknown, s.compositor_hz, s.fullscreen, s.records);
  return line;
}

bool PresentCadence::write_csv() const {
  // Binary mode keeps line ends as a plain newline on Windows too.
  std::ofstream out(path_from_utf8(path_), std::ios::binary | std::ios::trunc);
  if (out) {
    out << "idx,t_ms,gap_us,block_us,dwm_refresh,rdelta,fullscreen\n";
    const std::uint64_t kept = std::min<std::uint64_t>(total_, kCapacity);
    const std::uint64_t first = total_ - kept;
    std::uint64_t last_refresh = 0;
    char line[160];
    for (std::uint64_t i = first; i < total_; ++i) {
      const PresentCadenceRecord& r = at(i);
      const double t_ms =
          static_cast<double>(r.counter - at(first).counter) * 1000.0 / static_cast<double>(frequency_);
      // The comparison is with the last known count, not simply the previous row: counts 100, 0,
      // 104 give -1, -1, 4. The summary would call both of those steps unknown.
      const long long delta =
          r.refresh == 0 || last_refresh == 0 ? -1 : static_cast<long long>(r.refresh - last_refresh);
      const int n = std::snprintf(line, sizeof line, "%llu,%.3f,%u,%u,%llu,%lld,%u\n",
                                  static_cast<unsigned long long>(i), t_ms, r.gap_us, r.block_us,
                                  static_cast<unsigned long long>(r.refresh), delta, r.window_mode);
      out.write(line, n);
      if (r.refresh != 0) {
        last_refresh = r.refresh;
      }
    }
    out.close();
  }
  // Tested after close(), so a failed open, a failed write and a failed final flush all end up
  // here.
  if (!out) {
    std::fprintf(stderr, "[present-cadence] cannot write %s\n", path_.c_str());
    return false;
  }
  std::fprintf(stderr, "[present-cadence] dumped %llu presents -> %s\n",
               static_cast<unsigned long long>(std::min<std::uint64_t>(total_, kCapacity)), path_.c_str());
  return true;
}

} // namespace velmora
