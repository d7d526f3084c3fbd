#pragma once
// Per-frame phase timings of the windowed loop, kept in a ring and written
// as CSV at the end of the run (VELMORA_FRAME_PHASE).

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

struct FramePhaseRecord {
  std::uint64_t frame = 0;
  std::uint32_t guest_us = 0, render_us = 0, present_us = 0, audio_us = 0, pump_us = 0, pacer_us = 0,
                compile_us = 0;
  // Extended columns (VELMORA_PHASE_PROF).
  std::uint64_t phase_start_ns = 0, phase_end_ns = 0;
  std::uint32_t guest_interval_valid = 0;
  std::uint64_t guest_interval_ns = 0, guest_service_ns = 0, guest_exclusive_ns = 0, pacer_service_ns = 0;
  std::uint64_t scanline_ns = 0, scanline_calls = 0, scanline_frame_id = 0, scanline_snapshot_seq = 0;
};

class FramePhaseProfiler {
public:
  static constexpr std::size_t kCapacity = 16384;

  FramePhaseProfiler(std::string path, bool extended) : path_(std::move(path)), extended_(extended) {}

  void record(const FramePhaseRecord& r);
  // Writes the kept records, oldest first, and prints the summary line (or
  // the line saying the file cannot be written).
  bool write() const;

  bool extended() const { return extended_; }
  std::uint64_t count() const { return count_; }

private:
  std::string path_;
  bool extended_;
  std::vector<FramePhaseRecord> ring_;
  std::uint64_t count_ = 0;
};

} // namespace velmora
