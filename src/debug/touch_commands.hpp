#pragma once
// The touch and key-synthesis commands of the debug server, answered by
// the touch layer: pointer events take effect at once, taps, drags and
// scripts queue timed steps the layer plays frame by frame, and the
// reports are the layer's own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debug/json_reader.hpp"
#include "touch/touch_layer.hpp"

namespace velmora {

// Whether a "cmd" names one of these commands: touch_ and a name, or
// key_synth.
bool is_touch_command(std::string_view cmd);

class TouchCommands {
public:
  explicit TouchCommands(TouchLayer& layer = touch_layer());

  // The response to a touch request; nothing for other requests.
  std::optional<std::string> handle(const JsonValue& request);
  // The same for a line; a line that is no JSON is answered with its error.
  std::optional<std::string> handle(std::string_view line);

  TouchLayer& layer() { return layer_; }

private:
  std::string run(const std::string& cmd, const JsonValue& request);
  std::string pointer_event(PointerPhase phase, const JsonValue& request);
  std::string queue(const std::vector<TouchStep>& steps);
  std::string tap(const JsonValue& request, std::uint64_t default_hold);
  std::string multi_finger_tap(const JsonValue& request, int fingers);
  std::string drag(const JsonValue& request);
  std::string script(const JsonValue& request);

  TouchLayer& layer_;
};

} // namespace velmora
