/*
 * Passes the timing of each present to up to three recorders, each switched on by its own path in
 * the switches: diagnostic rows, the cadence record and the trace. The cadence is fed from
 * performance counter values around the present, the other two from a finished PresentRecord.
 * Closing writes out the rows and the cadence, so open must come first and close last.
 */
#include "host/presentation_diagnostics.hpp"

#include "host/camera_layers.hpp"
#include "host/display_modes.hpp"

namespace velmora {

void PresentationDiagnostics::open(const PresentationSwitches& switches) {
  if (switches.diagnostic_path) {
    rows_.emplace(*switches.diagnostic_path);
  }
  if (switches.cadence_csv) {
    cadence_.emplace(*switches.cadence_csv, SDL_GetPerformanceFrequency());
    compositor_ = std::make_unique<platform::CompositorClock>();
  }
  if (switches.trace_path) {
    trace_.open(*switches.trace_path);
  }
}

// Each recorder is written before it is destroyed, since its records go with it. A second call
// finds both empty and writes nothing.
void PresentationDiagnostics::close() {
  if (cadence_) {
    cadence_->write_csv();
    cadence_.reset();
  }
  if (rows_) {
    rows_->write();
    rows_.reset();
  }
  compositor_.reset();
}

void PresentationDiagnostics::after_present(std::uint64_t before, SDL_Window* window) {
  if (!cadence_) {
    return;
  }
  // Read before the window flags and the compositor are queried, so their cost is not counted as
  // time the present blocked. `before` must come from the same counter.
  const std::uint64_t after = SDL_GetPerformanceCounter();
  const auto mode = static_cast<std::uint8_t>(window_mode_of(SDL_GetWindowFlags(window)));
  cadence_->record(before, after, compositor_ ? compositor_->query() : std::nullopt, mode);
}

void PresentationDiagnostics::on_present(const PresentRecord& present, const CameraLayers& camera,
                                         SDL_Renderer* renderer) {
  if (rows_) {
    record_row(present, camera, renderer);
  }
  // Without an active camera the trace gets neutral camera values, but the portrait time is filled
  // in either way.
  PresentTraceCamera row = present.camera_active ? camera.trace() : PresentTraceCamera{};
  row.portrait_us = present.portrait_us;
  trace_.on_present(present.exit_ns, static_cast<std::uint32_t>((present.exit_ns - present.entry_ns) / 1000),
                    present.sequence, row);
}

void PresentationDiagnostics::record_row(const PresentRecord& p, const CameraLayers& camera,
                                         SDL_Renderer* renderer) {
  DiagnosticRow row;
  // The times become signed so that the differences below can go negative instead of wrapping.
  const auto entry = static_cast<std::int64_t>(p.entry_ns);
  const auto deadline = static_cast<std::int64_t>(p.deadline_ns);
  const auto period = static_cast<std::int64_t>(p.period_ns);
  row.sequence = static_cast<std::int64_t>(rows_->total());
  row.source_sequence = row.guest_frame = row.base_source_frame = p.sequence;
  row.deadline_ns = deadline;
  row.period_ns = period;
  row.present_entry_ns = entry;
  row.present_exit_ns = static_cast<std::int64_t>(p.exit_ns);
  row.portrait_observe_end_ns = p.portrait_observe_end_ns;
  // One measured time fills several columns, here and in the next line.
  row.base_upload_entry_ns = row.source_completed_ns = row.source_received_ns = p.image_received_ns;
  row.base_upload_exit_ns = row.base_uploaded_ns = row.preparation_end_ns = p.image_uploaded_ns;
  row.source_age_ns = row.source_complete_age_ns = entry - p.image_received_ns;
  row.base_upload_age_ns = entry - p.image_uploaded_ns;
  // A deadline of 0 means no grid is running, and a period of 0 would divide by zero. With a
  // period of 6 ms, an entry 13 ms past its deadline counts 2 missed periods.
  if (deadline != 0 && period != 0 && entry > deadline) {
    row.lateness_ns = entry - deadline;
    row.missed_periods = static_cast<std::int32_t>(row.lateness_ns / period);
  }
  row.resync_count = static_cast<std::int32_t>(p.resyncs);
  row.origin = p.again ? 1 : 0;
  row.clock_action = p.resync ? 1 : 0;
  row.base_upload_error = p.upload_error ? 1 : 0;
  row.layout_width = p.layout_w;
  row.layout_height = p.layout_h;
  if (p.camera_active) {
    camera.fill(row, entry, p.layout_w, p.layout_h);
  }
  SDL_RenderGetScale(renderer, &row.renderer_scale_x, &row.renderer_scale_y);
  rows_->record(row);
}

} // namespace velmora
