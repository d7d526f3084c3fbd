/*
 * Keeps the timings of the latest frames in a ring and writes them as CSV, oldest first, with the
 * total count of records serving as the position for both.
 */
#include "launch/frame_phase.hpp"

#include <cstdio>
#include <fstream>

#include "support/utf8_path.hpp"

namespace velmora {

// While the ring grows, its size equals the count, so record i always sits in slot i modulo the
// capacity. Once full, each new record replaces the oldest.
void FramePhaseProfiler::record(const FramePhaseRecord& r) {
  if (ring_.size() < kCapacity) {
    ring_.push_back(r);
  } else {
    ring_[count_ % kCapacity] = r;
  }
  ++count_;
}

bool FramePhaseProfiler::write() const {
  // Binary mode keeps line ends as a bare newline on every platform; an existing file is replaced.
  std::ofstream out(path_from_utf8(path_), std::ios::binary | std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "[frame-phase] cannot write %s\n", path_.c_str());
    return false;
  }
  out << "frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us";
  if (extended_) {
    out << ",phase_start_ns,phase_end_ns,guest_interval_valid,guest_interval_ns,guest_service_ns,"
           "guest_exclusive_ns,pacer_service_ns"
           ",scanline_ns,scanline_calls,scanline_frame_id,scanline_snapshot_seq";
  }
  out << '\n';
  const std::uint64_t kept = ring_.size();
  // With a capacity of 100 and 250 records taken, for example, output would start at record 150,
  // in slot 50.
  const std::uint64_t first = count_ - kept;
  char line[512];
  for (std::uint64_t i = first; i < count_; ++i) {
    const FramePhaseRecord& r = ring_[i % kCapacity];
    int n = std::snprintf(line, sizeof line, "%llu,%u,%u,%u,%u,%u,%u,%u",
                          static_cast<unsigned long long>(r.frame), r.guest_us, r.render_us, r.present_us,
                          r.audio_us, r.pump_us, r.pacer_us, r.compile_us);
    out.write(line, n);
    if (extended_) {
      using ull = unsigned long long;
      // The values must keep the order of the header above. Even at their largest they need 221
      // characters, so the buffer cannot cut them off and n stays within it.
      n = std::snprintf(line, sizeof line, ",%llu,%llu,%u,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu",
                        static_cast<ull>(r.phase_start_ns), static_cast<ull>(r.phase_end_ns),
                        r.guest_interval_valid, static_cast<ull>(r.guest_interval_ns),
                        static_cast<ull>(r.guest_service_ns), static_cast<ull>(r.guest_exclusive_ns),
                        static_cast<ull>(r.pacer_service_ns), static_cast<ull>(r.scanline_ns),
                        static_cast<ull>(r.scanline_calls), static_cast<ull>(r.scanline_frame_id),
                        static_cast<ull>(r.scanline_snapshot_seq));
      out.write(line, n);
    }
    out << '\n';
  }
  // Closing flushes the buffered data, so the check after it also catches a late write error such
  // as a full disk.
  out.close();
  if (!out) {
    std::fprintf(stderr, "[frame-phase] cannot write %s\n", path_.c_str());
    return false;
  }
  std::fprintf(stderr, "[frame-phase] dumped %llu frames -> %s\n", static_cast<unsigned long long>(kept),
               path_.c_str());
  return true;
}

} // namespace velmora
