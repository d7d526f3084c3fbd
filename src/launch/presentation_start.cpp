/*
 * Derives the first presentation settings from the command line, the blending flag and
 * TESSALY_PRESENT_HZ.
 */
#include "launch/presentation_start.hpp"

#include <algorithm>
#include <cstdlib>

#include "platform/environment.hpp"

namespace velmora {

PresentationSettings starting_presentation(const LaunchOptions& options, bool blending) {
  PresentationSettings settings;
  const auto hz = platform::get_environment("TESSALY_PRESENT_HZ");
  const std::uint64_t period = presentation_period_ns(hz ? hz->c_str() : nullptr);
  settings.camera_smoothing = period != 0;
  // Dereferencing hz relies on presentation_period_ns giving 0 for a null text; a zero period
  // turns smoothing off and leaves 165.
  settings.presentation_hz = period != 0 ? std::atoi(hz->c_str()) : 165;
  settings.smooth = options.linear_filter;
  settings.blend = blending; // VELMORA_FRAME_BLEND
  settings.volume = static_cast<int>(std::min<std::uint32_t>(options.volume, 100));
  return settings;
}

} // namespace velmora
