#pragma once
// The start-up's reading of the window, presentation and audio switches.

#include "host/host_switches.hpp"

namespace velmora {

struct HostSwitchSet {
  PresentationSwitches presentation;
  AudioSwitches audio;
};

// VELMORA_TOUCH_CONTROLS, VELMORA_SAFE_INSETS and VELMORA_TOUCH_DPI.
TouchSwitches read_touch_switches();
PresentationSwitches read_presentation_switches();
AudioSwitches read_audio_switches();
// Both, and the machine's clock heartbeat set for the presentation rate
// TESSALY_PRESENT_HZ names (a high rate looks at the clock more often).
HostSwitchSet read_host_switches();

} // namespace velmora
