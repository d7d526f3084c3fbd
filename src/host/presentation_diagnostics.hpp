#pragma once
// The window's presentation diagnostics, each off unless its switch names
// it: the present cadence (how long SDL's present blocked), the per-present
// diagnostic rows and the presentation trace. They only watch: nothing
// presented depends on them.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "host/diagnostic_trace.hpp"
#include "host/host_switches.hpp"
#include "host/present_cadence.hpp"
#include "host/present_trace.hpp"
#include "platform/compositor_timing.hpp"

namespace velmora {

class CameraLayers;

// What one present did, as the diagnostic rows record it (steady ns).
struct PresentRecord {
  std::int64_t sequence = -1; // guest frame, -1 when unknown
  bool again = false;         // the image shown before, presented again
  bool camera_active = false;
  bool resync = false; // the deadline was set afresh
  std::uint64_t deadline_ns = 0, period_ns = 0;
  std::uint64_t entry_ns = 0, exit_ns = 0;
  std::int64_t image_received_ns = 0, image_uploaded_ns = 0;
  bool upload_error = false;
  std::uint32_t resyncs = 0;
  int layout_w = 0, layout_h = 0;
  std::int64_t portrait_observe_end_ns = 0; // the HD portraits' search of the image
  std::uint32_t portrait_us = 0;
};

class PresentationDiagnostics {
public:
  void open(const PresentationSwitches& switches);
  // Writes what was recorded and turns everything off.
  void close();

  // Around SDL_RenderPresent: the counter before, then the record.
  std::uint64_t before_present() const { return cadence_ ? SDL_GetPerformanceCounter() : 0; }
  void after_present(std::uint64_t before, SDL_Window* window);
  void on_present(const PresentRecord& present, const CameraLayers& camera, SDL_Renderer* renderer);

private:
  void record_row(const PresentRecord& present, const CameraLayers& camera, SDL_Renderer* renderer);

  std::optional<DiagnosticTrace> rows_;
  std::optional<PresentCadence> cadence_;
  std::unique_ptr<platform::CompositorClock> compositor_;
  PresentTrace trace_;
};

} // namespace velmora
