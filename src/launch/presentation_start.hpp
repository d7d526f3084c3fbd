#pragma once
// What the window shows at start-up before any settings change: the
// presentation rate from TESSALY_PRESENT_HZ (camera smoothing with it), the
// filter and volume from the options, blending as the window found it.

#include "host/host_window.hpp"
#include "launch/launch_options.hpp"

namespace velmora {

PresentationSettings starting_presentation(const LaunchOptions& options, bool blending);

} // namespace velmora
