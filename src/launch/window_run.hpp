#pragma once
// The windowed frame loop: runs the machine one guest frame at a time,
// shows each finished frame in the host window and paces to the GBA rate.

#include "host/host_window.hpp"
#include "host/input_config.hpp"
#include "launch/session.hpp"

namespace velmora {

// Under fast-forward only every `factor`-th guest frame (factor clamped to
// 2..10) is shown.
bool presents_frame(std::uint64_t frame, bool fast_forward, int factor);

// Runs until the window is closed or the --frames limit is reached.
RunCounters run_windowed(Machine& machine, const LaunchOptions& options, HostWindow& window,
                         const InputConfig& input);

} // namespace velmora
