/*
 * Writes one CSV row per present and counts the bytes, so that rows stop at the cap. Until open
 * succeeds, on_present returns without changing any state. The header and the row format hold the
 * same twenty columns in the same order and have to change together.
 */
#include "host/present_trace.hpp"

#include <algorithm>
#include <cstdio>

#include "support/utf8_path.hpp"

namespace velmora {
namespace {

constexpr char kHeader[] = "stamp_ns,interval_us,draw_us,guest_frame,camera_dx,camera_dy,camera_blocked,"
                           "camera_available,camera_drawn,"
                           "camera_reason,camera_x,camera_y,prepare_us,portrait_us,unit_layer,unit_dx,unit_"
                           "dy,unit_reason,weather_layer,"
                           "continuous_scroll\n";

} // namespace

bool PresentTrace::open(const std::string& path) {
  // Binary mode keeps each newline a single byte, so bytes_ matches the file's size.
  file_.open(path_from_utf8(path), std::ios::binary | std::ios::trunc);
  if (!file_) {
    return false;
  }
  file_ << kHeader;
  bytes_ = sizeof kHeader - 1;
  return true;
}

void PresentTrace::on_present(std::uint64_t stamp_ns, std::uint32_t draw_us, std::int64_t guest_frame,
                              const PresentTraceCamera& c) {
  // Tested before the write, so the last row may run past the cap.
  if (!file_.is_open() || bytes_ >= kMaxBytes) {
    return;
  }
  // The first row has no predecessor and reports 0.
  const std::uint64_t interval_ns = last_stamp_ns_ == 0 ? 0 : stamp_ns - last_stamp_ns_;
  last_stamp_ns_ = stamp_ns;
  char line[512];
  const int n = std::snprintf(
      line, sizeof line, "%llu,%llu,%u,%lld,%d,%d,%d,%d,%d,%s,%d,%d,%u,%u,%d,%d,%d,%s,%d,%d\n",
      static_cast<unsigned long long>(stamp_ns), static_cast<unsigned long long>(interval_ns / 1000), draw_us,
      static_cast<long long>(guest_frame), c.dx, c.dy, c.blocked ? 1 : 0, c.available ? 1 : 0,
      c.drawn ? 1 : 0, c.reason.c_str(), c.x, c.y, c.prepare_us, c.portrait_us, c.unit_layer, c.unit_dx,
      c.unit_dy, c.unit_reason.c_str(), c.weather_layer, c.continuous_scroll ? 1 : 0);
  if (n > 0) {
    // snprintf returns the length it wanted, which can exceed the buffer.
    const auto size = static_cast<std::size_t>(std::min<int>(n, sizeof line - 1));
    file_.write(line, static_cast<std::streamsize>(size));
    bytes_ += size;
  }
}

} // namespace velmora
