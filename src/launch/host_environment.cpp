/*
 * Turns the process environment into typed window, touch and audio switches before a window
 * exists. Text that fails a format or range check is dropped without a message and leaves the
 * default in place. Reading the whole set also configures the runtime clock, so that call has an
 * effect beyond its return value.
 */
#include "launch/host_environment.hpp"

#include <cstdio>
#include <cstdlib>

#include "launch/environment_rules.hpp"
#include "runtime/clock.hpp"
#include "support/presentation_rate.hpp"

namespace velmora {

TouchSwitches read_touch_switches() {
  TouchSwitches t;
  t.controls = env_truthy("VELMORA_TOUCH_CONTROLS").value_or(false);
  if (const auto text = env_set("VELMORA_SAFE_INSETS")) {
    std::array<int, 4> v{};
    char rest = 0;
    // The trailing %c catches leftover text: "0,20,0,20" converts 4 items and is taken, while
    // "0,20,0,20px" converts 5 and is refused.
    if (std::sscanf(text->c_str(), "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &rest) == 4) {
      t.insets = v;
    }
  }
  if (const auto text = env_set("VELMORA_TOUCH_DPI")) {
    char* end = nullptr;
    const float dpi = std::strtof(text->c_str(), &end);
    // A NaN fails both comparisons and is refused, like text with no leading number.
    if (end != text->c_str() && dpi >= 40 && dpi < 1e6f) {
      t.dpi = dpi;
    }
  }
  return t;
}

PresentationSwitches read_presentation_switches() {
  PresentationSwitches s;
  if (const auto hz = env_set("TESSALY_PRESENT_HZ")) {
    s.presentation_hz = parse_presentation_rate(*hz);
  }
  s.frame_blend = env_not_zero("VELMORA_FRAME_BLEND").value_or(true);
  s.screen = env_set("VELMORA_SCREEN");
  // VELMORA_NO_VSYNC wins when both variables are truthy.
  s.vsync = env_truthy("VELMORA_VSYNC").value_or(false) && !env_truthy("VELMORA_NO_VSYNC").value_or(false);
  if (const auto text = env_set("VELMORA_FORCE_DRAWABLE")) {
    int w = 0, h = 0;
    if (std::sscanf(text->c_str(), "%dx%d", &w, &h) == 2 && w >= 1 && h >= 1) {
      s.forced_drawable = std::pair{w, h};
    }
  }
  s.video_driver_named = env_set("SDL_VIDEODRIVER").has_value();
  if (env_truthy("VELMORA_PRESENT_CADENCE").value_or(false)) {
    s.cadence_csv = env_non_empty("VELMORA_PRESENT_CADENCE_DUMP").value_or("_present_cadence.csv");
  }
  s.trace_path = env_non_empty("TESSALY_PRESENT_TRACE");
  s.diagnostic_path = env_non_empty("TESSALY_DIAGNOSTIC_TRACE");
  s.touch = read_touch_switches();
  return s;
}

AudioSwitches read_audio_switches() {
  AudioSwitches s;
  s.direct = env_truthy("VELMORA_AUDIO_DIRECT").value_or(false);
  s.probe = env_truthy("VELMORA_AUDIO_PROBE").value_or(false);
  s.device = env_non_empty("VELMORA_AUDIO_DEVICE");
  return s;
}

HostSwitchSet read_host_switches() {
  HostSwitchSet set{read_presentation_switches(), read_audio_switches()};
  // Without a presentation rate the heartbeat is still configured, with 0.
  runtime_configure_heartbeat(set.presentation.presentation_hz.value_or(0));
  return set;
}

} // namespace velmora
