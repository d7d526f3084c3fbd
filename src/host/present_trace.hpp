#pragma once
// The presentation trace (TESSALY_PRESENT_TRACE): one CSV row per present
// with its timing, the guest frame and the camera presenter's state, until
// the file reaches 32 MiB.

#include <cstdint>
#include <fstream>
#include <string>

namespace velmora {

// What the camera presenter reports about the present; neutral without one.
struct PresentTraceCamera {
  int dx = 0, dy = 0;
  bool blocked = false, available = false, drawn = false;
  std::string reason = "none";
  int x = 0, y = 0;
  std::uint32_t prepare_us = 0, portrait_us = 0;
  int unit_layer = 0, unit_dx = 0, unit_dy = 0;
  std::string unit_reason = "none";
  int weather_layer = 0;
  bool continuous_scroll = false;
};

class PresentTrace {
public:
  static constexpr std::uint64_t kMaxBytes = 32ull << 20;

  void on_present(std::uint64_t stamp_ns, std::uint32_t draw_us, std::int64_t guest_frame,
                  const PresentTraceCamera& camera = {});
  // Rows go to `path` from now on; nothing is written before a file opens.
  bool open(const std::string& path);

private:
  std::ofstream file_;
  std::uint64_t bytes_ = 0;
  std::uint64_t last_stamp_ns_ = 0;
};

} // namespace velmora
