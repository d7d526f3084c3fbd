#include "platform/compositor_timing.hpp"

// X11 and Wayland compositors publish no refresh counter to programs.
namespace velmora::platform {

CompositorClock::CompositorClock() = default;
CompositorClock::~CompositorClock() = default;

std::optional<CompositorTiming> CompositorClock::query() const { return std::nullopt; }

} // namespace velmora::platform
