#pragma once
// The touch and key-synthesis commands of the debug server. Until the
// program has a touch layer they are answered by this recorder: immediate
// pointer events and back gestures are kept in rings, the timed steps of
// taps, drags and scripts wait in a queue that no frame plays, and the
// status reports what was recorded.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debug/json_reader.hpp"

namespace velmora {

// Whether a "cmd" names one of these commands: touch_ and a name, or
// key_synth.
bool is_touch_command(std::string_view cmd);

class TouchCommandRecorder {
public:
  static constexpr std::size_t kEventRing = 8192;
  static constexpr std::size_t kGestureRing = 4096;

  // `frame` tells the guest frame events are stamped with.
  explicit TouchCommandRecorder(std::function<std::uint64_t()> frame = {});

  // The response to a touch request; nothing for other requests.
  std::optional<std::string> handle(const JsonValue& request);
  // The same for a line; a line that is no JSON is answered with its error.
  std::optional<std::string> handle(std::string_view line);

  std::size_t pending_steps() const;

private:
  struct Event {
    std::uint64_t seq;
    std::uint32_t t_ms;
    std::uint64_t frame;
    int pointer;
    std::string phase;
    double x, y;
    bool in_view;
  };
  struct Gesture {
    std::uint64_t seq;
    std::uint32_t t_ms;
    std::uint64_t frame;
  };
  struct Step {
    std::uint64_t frame_offset;
    std::string phase;
    int pointer;
    double x, y;
  };

  std::string run(const std::string& cmd, const JsonValue& request);
  std::string pointer_event(const std::string& phase, const JsonValue& request);
  std::string queue(std::vector<Step> steps);
  std::string tap(const JsonValue& request, std::uint64_t default_hold);
  std::string multi_finger_tap(const JsonValue& request, int fingers);
  std::string drag(const JsonValue& request);
  std::string script(const JsonValue& request);
  std::string status() const;
  std::string events_page(const JsonValue& request) const;
  std::string gestures_page(const JsonValue& request) const;
  std::uint32_t now_ms() const;
  std::uint64_t frame() const { return frame_ ? frame_() : 0; }

  mutable std::mutex mutex_;
  std::function<std::uint64_t()> frame_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::vector<Event> events_;
  std::uint64_t next_event_ = 1;
  std::vector<Gesture> gestures_;
  std::uint64_t next_gesture_ = 1;
  std::vector<Step> pending_;
};

} // namespace velmora
