/*
 * Keeps the most recent diagnostic rows in a ring of fixed size and saves them as CSV on request.
 * record copies a row into the slot chosen by the running total, overwriting the oldest once the
 * ring is full. write puts out the names from columns, then passes the kept rows, oldest first,
 * through format_row. Text is formatted only while writing, so recording costs no more than a copy
 * and a count.
 */
#include "host/diagnostic_trace.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "host/host_log.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

namespace {

// One CSV field; the columns are written in the row's order.
class RowWriter {
public:
  // Keeps a reference to the caller's string, which must outlive the writer and be empty when a
  // new row begins, since put reads emptiness as the start of the row.
  explicit RowWriter(std::string& line) : line_(line) {}
  // int64_t is long on some platforms and long long on others, so the cast makes the argument
  // match %lld on both. An unsigned 64-bit field would be ambiguous between these overloads and
  // needs a cast of its own.
  RowWriter& operator<<(std::int64_t v) { return put("%lld", static_cast<long long>(v)); }
  RowWriter& operator<<(std::int32_t v) { return put("%d", v); }
  // Three decimals are kept, so 1.23456 is written as 1.235 and smaller differences are lost in
  // the file.
  RowWriter& operator<<(float v) { return put("%.3f", static_cast<double>(v)); }

private:
  template <typename T> RowWriter& put(const char* format, T v) {
    // The longest 64-bit integer takes 20 characters including its sign. snprintf limits any text
    // to 31 characters plus the terminator, so a float of extreme size is cut short rather than
    // written past the buffer.
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    // The comma goes before a field, not after it, so the row ends without one. This works because
    // a formatted number is never empty: once the first field is in, the line is not empty either.
    if (!line_.empty()) {
      line_ += ',';
    }
    line_ += text;
    return *this;
  }
  std::string& line_;
};

// The fields must stay in the order of the names in columns. Nothing here ties the two lists
// together, so a field added, removed or moved in one needs the same change in the other, or the
// values after it land under the wrong headings.
void format_row(const DiagnosticRow& r, std::string& line) {
  // write passes the same string for each row, and on the first call it still holds the header.
  line.clear();
  RowWriter w(line);
  w << r.sequence << r.source_sequence << r.guest_frame << r.base_source_frame << r.camera_source_frame
    << r.deadline_ns << r.period_ns << r.refresh_start_ns << r.refresh_end_ns << r.present_entry_ns
    << r.present_exit_ns << r.portrait_observe_end_ns << r.base_upload_entry_ns << r.base_upload_exit_ns
    << r.camera_upload_entry_ns << r.camera_upload_exit_ns << r.preparation_end_ns << r.source_completed_ns
    << r.source_complete_age_ns << r.source_received_ns << r.base_uploaded_ns << r.camera_uploaded_ns
    << r.source_age_ns << r.base_upload_age_ns << r.camera_upload_age_ns << r.lateness_ns << r.missed_periods
    << r.resync_count << r.origin << r.clock_action << r.base_upload_error << r.camera_blocked
    << r.camera_available << r.camera_drawn << r.camera_upload_errors << r.camera_draw_errors
    << r.camera_reset_flags << r.camera_tween_reason << r.unit_motion_reason << r.unit_tween_reason
    << r.unit_layer << r.weather_layer << r.continuous_scroll << r.history_depth << r.mouse_owned
    << r.edge_panning << r.camera_sim_x << r.camera_sim_y << r.camera_target_x << r.camera_target_y
    << r.unit_target_x << r.unit_target_y << r.layout_width << r.layout_height << r.renderer_scale_x
    << r.renderer_scale_y << r.camera_raw_dx << r.camera_raw_dy << r.camera_snapped_dx << r.camera_snapped_dy
    << r.camera_displayed_x << r.camera_displayed_y << r.unit_raw_dx << r.unit_raw_dy << r.unit_snapped_dx
    << r.unit_snapped_dy << r.unit_displayed_x << r.unit_displayed_y << r.unit_total_dx << r.unit_total_dy
    << r.camera_alpha << r.camera_duration_ns << r.unit_alpha << r.unit_duration_ns << r.scroll_vx
    << r.scroll_vy << r.scroll_period_ns << r.scroll_queue_depth;
  // Appended directly, because going through the writer would put a comma before it.
  line += '\n';
}

} // namespace

const std::vector<const char*>& DiagnosticTrace::columns() {
  // Built once, on the first call, and kept until the program ends, so callers may hold on to the
  // returned reference.
  static const std::vector<const char*> names = {"sequence",
                                                 "source_sequence",
                                                 "guest_frame",
                                                 "base_source_frame",
                                                 "camera_source_frame",
                                                 "deadline_ns",
                                                 "period_ns",
                                                 "refresh_start_ns",
                                                 "refresh_end_ns",
                                                 "present_entry_ns",
                                                 "present_exit_ns",
                                                 "portrait_observe_end_ns",
                                                 "base_upload_entry_ns",
                                                 "base_upload_exit_ns",
                                                 "camera_upload_entry_ns",
                                                 "camera_upload_exit_ns",
                                                 "preparation_end_ns",
                                                 "source_completed_ns",
                                                 "source_complete_age_ns",
                                                 "source_received_ns",
                                                 "base_uploaded_ns",
                                                 "camera_uploaded_ns",
                                                 "source_age_ns",
                                                 "base_upload_age_ns",
                                                 "camera_upload_age_ns",
                                                 "lateness_ns",
                                                 "missed_periods",
                                                 "resync_count",
                                                 "origin",
                                                 "clock_action",
                                                 "base_upload_error",
                                                 "camera_blocked",
                                                 "camera_available",
                                                 "camera_drawn",
                                                 "camera_upload_errors",
                                                 "camera_draw_errors",
                                                 "camera_reset_flags",
                                                 "camera_tween_reason",
                                                 "unit_motion_reason",
                                                 "unit_tween_reason",
                                                 "unit_layer",
                                                 "weather_layer",
                                                 "continuous_scroll",
                                                 "history_depth",
                                                 "mouse_owned",
                                                 "edge_panning",
                                                 "camera_sim_x",
                                                 "camera_sim_y",
                                                 "camera_target_x",
                                                 "camera_target_y",
                                                 "unit_target_x",
                                                 "unit_target_y",
                                                 "layout_width",
                                                 "layout_height",
                                                 "renderer_scale_x",
                                                 "renderer_scale_y",
                                                 "camera_raw_dx",
                                                 "camera_raw_dy",
                                                 "camera_snapped_dx",
                                                 "camera_snapped_dy",
                                                 "camera_displayed_x",
                                                 "camera_displayed_y",
                                                 "unit_raw_dx",
                                                 "unit_raw_dy",
                                                 "unit_snapped_dx",
                                                 "unit_snapped_dy",
                                                 "unit_displayed_x",
                                                 "unit_displayed_y",
                                                 "unit_total_dx",
                                                 "unit_total_dy",
                                                 "camera_alpha",
                                                 "camera_duration_ns",
                                                 "unit_alpha",
                                                 "unit_duration_ns",
                                                 "scroll_vx",
                                                 "scroll_vy",
                                                 "scroll_period_ns",
                                                 "scroll_queue_depth"};
  return names;
}

// A capacity of zero becomes one, because record and write take remainders by the ring's size and
// would otherwise divide by zero. The ring gets its full size here; record only replaces slots and
// never grows it.
DiagnosticTrace::DiagnosticTrace(std::string path, std::size_t capacity)
    : path_(std::move(path)), ring_(capacity == 0 ? 1 : capacity) {
  // Reads the size back from the ring, so the log shows the capacity in use, not the one asked
  // for.
  host_detail::log_line("[tessaly-diagnostic] v1 enabled capacity=%zu bytes=%zu -> %s\n", ring_.size(),
                        ring_.size() * sizeof(Slot), path_.c_str());
}

void DiagnosticTrace::record(const DiagnosticRow& row) {
  // total_ counts every row ever recorded and does not wrap with the ring. With 4 slots and 5 rows
  // recorded, the sixth goes to slot 5 % 4 = 1 and replaces the second.
  ring_[total_ % ring_.size()].row = row;
  ++total_;
}

// Leaves the ring and the count as they are, so it can be called again later; each call replaces
// the file's contents. With no rows recorded, the file holds just the header.
bool DiagnosticTrace::write() const {
  // Binary mode keeps each '\n' a single byte on Windows too, where text mode would write two.
  std::ofstream out(path_from_utf8(path_), std::ios::binary | std::ios::trunc);
  if (!out) {
    host_detail::log_line("[tessaly-diagnostic] cannot write %s\n", path_.c_str());
    return false;
  }
  std::string line;
  for (const char* name : columns()) {
    line += line.empty() ? "" : ",";
    line += name;
  }
  out << line << '\n';
  // With 4 slots and 6 rows recorded, kept is 4 and i runs from 2 to 5, reading slots 2, 3, 0 and
  // 1, which is oldest to newest. Before the ring fills, kept equals total_ and i starts at 0.
  const std::uint64_t kept = std::min<std::uint64_t>(total_, ring_.size());
  // Testing the stream in the condition ends the loop at the first failed write instead of
  // formatting the remaining rows for nothing.
  for (std::uint64_t i = total_ - kept; i < total_ && out; ++i) {
    format_row(ring_[i % ring_.size()].row, line);
    out << line;
  }
  // Closing flushes what is still buffered, and a failure there, such as a full disk, sets the
  // fail state. The check therefore has to come after it; it also catches errors from earlier
  // writes, as that state stays set.
  out.close();
  const bool ok = !out.fail();
  // After a failure, rows is still the number meant to be saved, not the number that reached the
  // file. With 6 recorded and 4 kept, dropped_old_rows is 2.
  host_detail::log_line("[tessaly-diagnostic] %s rows=%llu total=%llu dropped_old_rows=%llu -> %s\n",
                        ok ? "saved" : "write failed", static_cast<unsigned long long>(kept),
                        static_cast<unsigned long long>(total_),
                        static_cast<unsigned long long>(total_ - kept), path_.c_str());
  return ok;
}

} // namespace velmora
