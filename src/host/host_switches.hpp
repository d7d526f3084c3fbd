#pragma once
// The environment switches the window, presentation and audio honour. The
// launch code reads them once at start-up and hands them over; nothing in
// this layer reads the environment.

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

// What touch input reads at the window's creation.
struct TouchSwitches {
  bool controls = false;                    // VELMORA_TOUCH_CONTROLS on
  std::optional<std::array<int, 4>> insets; // VELMORA_SAFE_INSETS "l,t,r,b"
  std::optional<float> dpi;                 // VELMORA_TOUCH_DPI
};

struct PresentationSwitches {
  std::optional<int> presentation_hz;                 // TESSALY_PRESENT_HZ: exactly 60, 120, 144 or 165
  bool frame_blend = true;                            // VELMORA_FRAME_BLEND: off when it begins with '0'
  std::optional<std::string> screen;                  // VELMORA_SCREEN: a screen colour mode, over --screen
  bool vsync = false;                                 // VELMORA_VSYNC on and VELMORA_NO_VSYNC not
  std::optional<std::pair<int, int>> forced_drawable; // VELMORA_FORCE_DRAWABLE "WxH"
  bool video_driver_named = false;                    // SDL_VIDEODRIVER set
  std::optional<std::string> cadence_csv;     // VELMORA_PRESENT_CADENCE on: VELMORA_PRESENT_CADENCE_DUMP
  std::optional<std::string> trace_path;      // TESSALY_PRESENT_TRACE
  std::optional<std::string> diagnostic_path; // TESSALY_DIAGNOSTIC_TRACE
  TouchSwitches touch;
};

struct AudioSwitches {
  bool direct = false;               // VELMORA_AUDIO_DIRECT: queue blocks instead of the callback
  bool probe = false;                // VELMORA_AUDIO_PROBE
  std::optional<std::string> device; // VELMORA_AUDIO_DEVICE
};

} // namespace velmora
