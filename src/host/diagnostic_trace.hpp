#pragma once
// The presentation diagnostic (TESSALY_DIAGNOSTIC_TRACE): one row per
// present with the timings of the image and its layers, the presentation
// clock and the camera presenter's state, in a ring of 65,536 rows written
// as CSV when the window closes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct DiagnosticRow {
  // Numbers and times (steady clock, ns).
  std::int64_t sequence = 0, source_sequence = 0, guest_frame = 0, base_source_frame = 0,
               camera_source_frame = 0;
  std::int64_t deadline_ns = 0, period_ns = 0, refresh_start_ns = 0, refresh_end_ns = 0;
  std::int64_t present_entry_ns = 0, present_exit_ns = 0, portrait_observe_end_ns = 0;
  std::int64_t base_upload_entry_ns = 0, base_upload_exit_ns = 0, camera_upload_entry_ns = 0,
               camera_upload_exit_ns = 0, preparation_end_ns = 0;
  std::int64_t source_completed_ns = 0, source_complete_age_ns = 0, source_received_ns = 0,
               base_uploaded_ns = 0, camera_uploaded_ns = 0;
  std::int64_t source_age_ns = 0, base_upload_age_ns = 0, camera_upload_age_ns = 0, lateness_ns = 0;
  std::int32_t missed_periods = 0, resync_count = 0;
  std::int32_t origin = 0;       // 0 a new image, 1 the same image presented again
  std::int32_t clock_action = 0; // 0 the deadline advanced, 1 it was set afresh
  std::int32_t base_upload_error = 0;
  // The camera presenter.
  std::int32_t camera_blocked = 0, camera_available = 0, camera_drawn = 0, camera_upload_errors = 0,
               camera_draw_errors = 0, camera_reset_flags = 0, camera_tween_reason = 0,
               unit_motion_reason = 0, unit_tween_reason = 0, unit_layer = 0, weather_layer = 0,
               continuous_scroll = 0, history_depth = 0, mouse_owned = 0, edge_panning = 0;
  float camera_sim_x = 0, camera_sim_y = 0;
  std::int32_t camera_target_x = 0, camera_target_y = 0, unit_target_x = 0, unit_target_y = 0;
  std::int32_t layout_width = 0, layout_height = 0;
  float renderer_scale_x = 0, renderer_scale_y = 0;
  float camera_raw_dx = 0, camera_raw_dy = 0;
  std::int32_t camera_snapped_dx = 0, camera_snapped_dy = 0;
  float camera_displayed_x = 0, camera_displayed_y = 0;
  float unit_raw_dx = 0, unit_raw_dy = 0;
  std::int32_t unit_snapped_dx = 0, unit_snapped_dy = 0;
  float unit_displayed_x = 0, unit_displayed_y = 0;
  std::int32_t unit_total_dx = 0, unit_total_dy = 0;
  float camera_alpha = 0;
  std::int64_t camera_duration_ns = 0;
  float unit_alpha = 0;
  std::int64_t unit_duration_ns = 0;
  float scroll_vx = 0, scroll_vy = 0;
  std::int64_t scroll_period_ns = 0;
  std::int32_t scroll_queue_depth = 0;
};

class DiagnosticTrace {
public:
  static constexpr std::size_t kCapacity = 65536;
  static constexpr std::size_t kRowBytes = 512;

  // Announces itself on standard error; `capacity` rows (tests use fewer).
  DiagnosticTrace(std::string path, std::size_t capacity = kCapacity);

  void record(const DiagnosticRow& row);
  // Writes the kept rows, oldest first, and reports the result.
  bool write() const;

  std::uint64_t total() const { return total_; }
  static const std::vector<const char*>& columns();

private:
  struct Slot {
    DiagnosticRow row;
    std::byte unused[kRowBytes - sizeof(DiagnosticRow)];
  };
  static_assert(sizeof(DiagnosticRow) <= kRowBytes);

  std::string path_;
  std::vector<Slot> ring_;
  std::uint64_t total_ = 0;
};

} // namespace velmora
