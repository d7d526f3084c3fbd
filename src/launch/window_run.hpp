#pragma once
// The windowed frame loop: runs the machine one guest frame at a time,
// shows each finished frame in the host window and paces to the GBA rate.

#include <optional>

#include "host/host_window.hpp"
#include "host/input_config.hpp"
#include "launch/session.hpp"

namespace velmora {

// What the player asked for through the window since the last poll.
struct WindowRequests {
  bool quit = false;
  bool toggle_fullscreen = false;
  bool toggle_pause = false;
  std::optional<bool> fast_forward; // set when the fast-forward key went down or up
};

// Drains SDL's event queue into requests; a toggle pressed twice cancels out.
WindowRequests poll_window_events(const InputConfig& input);

// Under fast-forward only every `factor`-th guest frame (factor clamped to
// 2..10) is shown.
bool presents_frame(std::uint64_t frame, bool fast_forward, int factor);

// Runs until the window is closed or the --frames limit is reached.
RunCounters run_windowed(Machine& machine, const LaunchOptions& options, HostWindow& window,
                         const InputConfig& input);

} // namespace velmora
