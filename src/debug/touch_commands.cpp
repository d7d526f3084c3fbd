/*
 * Turns touch and key_synth requests into calls on the touch layer and the results into answer
 * lines. Both handle overloads end in run, which picks the command by name. Reports and single
 * pointer events go straight to the layer, while taps, drags and scripts are first built as a list
 * of steps and handed over in one call by queue. Arguments that lead to an error answer are
 * checked before the layer is called, so a request refused here changes nothing. The only state is
 * the reference to the layer.
 */
#include "debug/touch_commands.hpp"

#include <algorithm>
#include <cmath>

#include "debug/json_object.hpp"
#include "debug/request_line.hpp"
#include "touch/touch_layer.hpp"

namespace velmora {

namespace {

// Far beyond any screen in pixels or millimetres; a larger value is a
// client's mistake, refused rather than recorded.
constexpr double kMaxCoordinate = 100000;
// Spells out kMaxCoordinate as text, so the two must change together.
constexpr const char* kCoordinateRule = "x and y must be numbers from -100000 to 100000";

bool is_coordinate(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

// x and y of `object`: `needs` when either is missing or no number, the
// rule when either is out of range.
bool read_point(const JsonValue& object, const std::string& needs, double& x, double& y, std::string& error) {
  // The kinds are tested before the numbers are read: a member that is no number can still hold
  // the default 0, which would pass the range test.
  const JsonValue* vx = object.find("x");
  const JsonValue* vy = object.find("y");
  if (vx == nullptr || vy == nullptr || vx->kind != JsonValue::Kind::Number ||
      vy->kind != JsonValue::Kind::Number) {
    error = needs;
    return false;
  }
  if (!is_coordinate(vx->number) || !is_coordinate(vy->number)) {
    error = kCoordinateRule;
    return false;
  }
  // Written only once both values have passed, so a failed read leaves the caller's x and y as
  // they were.
  x = vx->number;
  y = vy->number;
  return true;
}

// A number inside a string counts as missing here, unlike in whole_number_argument; callers choose
// their own fallback.
std::optional<double> number_member(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.find(key);
  if (v == nullptr || v->kind != JsonValue::Kind::Number || !std::isfinite(v->number)) {
    return std::nullopt;
  }
  return v->number;
}

// A negative value gives the fallback and a fraction is cut, so 2.9 becomes 2. Values from 1e18 up
// are held at 1e18, because converting a double beyond the 64-bit range to an integer is
// undefined.
std::uint64_t count_member(const JsonValue& object, std::string_view key, std::uint64_t fallback) {
  const auto n = number_member(object, key);
  if (!n || *n < 0) {
    return fallback;
  }
  return *n >= 1e18 ? static_cast<std::uint64_t>(1e18) : static_cast<std::uint64_t>(*n);
}

// Missing or beyond one billion either way means pointer 0; the bounds keep the cast within a
// 32-bit int.
int pointer_member(const JsonValue& object) {
  const auto n = number_member(object, "pointer");
  return n && *n >= -1e9 && *n <= 1e9 ? static_cast<int>(*n) : 0;
}

// Any other value of "space", or none, silently selects the non-drawable reading.
bool drawable_space(const JsonValue& request) {
  const JsonValue* space = request.find("space");
  return space != nullptr && space->kind == JsonValue::Kind::String && space->text == "drawable";
}

// Matches against phase_name, so the accepted words are exactly the ones the error texts print.
std::optional<PointerPhase> phase_named(std::string_view name) {
  for (PointerPhase p : {PointerPhase::Down, PointerPhase::Move, PointerPhase::Up, PointerPhase::Cancel}) {
    if (name == phase_name(p)) {
      return p;
    }
  }
  return std::nullopt;
}

// The narrowing to float is harmless at this range: near 100000 neighbouring floats lie 1/128
// apart.
TouchStep step(std::uint64_t frame_offset, PointerPhase phase, int pointer, double x, double y,
               bool drawable) {
  return {frame_offset, phase, pointer, static_cast<float>(x), static_cast<float>(y), drawable};
}

} // namespace

// A bare "touch_" is refused, so run can cut six characters off and still have a name left.
bool is_touch_command(std::string_view cmd) {
  return (cmd.size() > 6 && cmd.substr(0, 6) == "touch_") || cmd == "key_synth";
}

// Keeps a reference only; the layer must outlive this object.
TouchCommands::TouchCommands(TouchLayer& layer) : layer_(layer) {}

std::optional<std::string> TouchCommands::handle(const JsonValue& request) {
  const auto cmd = command_of(request);
  if (!cmd || !is_touch_command(*cmd)) {
    return std::nullopt;
  }
  return run(std::string(*cmd), request);
}

// Uses parse_json rather than parse_request, so the bare word ping is answered with a parse error
// instead of being passed on.
std::optional<std::string> TouchCommands::handle(std::string_view line) {
  JsonValue request;
  std::string error;
  if (!parse_json(line, request, error)) {
    return error_response(error);
  }
  return handle(request);
}

std::string TouchCommands::run(const std::string& cmd, const JsonValue& request) {
  if (cmd == "touch_status") {
    return layer_.status_json();
  }
  if (cmd == "touch_events") {
    return layer_.events_json(count_member(request, "since", 0), count_member(request, "limit", 512));
  }
  if (cmd == "touch_gestures") {
    return layer_.gestures_json(count_member(request, "since", 0), count_member(request, "limit", 512));
  }
  if (cmd == "key_synth") {
    return layer_.key_synth_json(count_member(request, "since_frame", 0),
                                 count_member(request, "limit", 1024));
  }
  // Enters as a finished gesture with no pointer events behind it, stamped with the layer's own
  // clock.
  if (cmd == "touch_back") {
    Gesture back;
    back.kind = GestureKind::Back;
    back.t_ms = layer_.now_ms();
    layer_.inject(back);
    return R"({"ok":true})";
  }
  // "touch_down" becomes "down" here; names that are no phase, such as "tap", fall through to the
  // tests below.
  if (const auto phase = phase_named(std::string_view(cmd).substr(6))) {
    return pointer_event(*phase, request);
  }
  if (cmd == "touch_tap") {
    return tap(request, 4);
  }
  if (cmd == "touch_long_press") {
    return tap(request, 40);
  }
  if (cmd == "touch_two_finger_tap") {
    return multi_finger_tap(request, 2);
  }
  if (cmd == "touch_three_finger_tap") {
    return multi_finger_tap(request, 3);
  }
  if (cmd == "touch_drag") {
    return drag(request);
  }
  if (cmd == "touch_script") {
    return script(request);
  }
  return error_response("unknown touch command");
}

// Up and cancel need x and y just as down and move do.
std::string TouchCommands::pointer_event(PointerPhase phase, const JsonValue& request) {
  double x = 0;
  double y = 0;
  if (std::string error;
      !read_point(request, std::string("touch_") + phase_name(phase) + " needs x and y", x, y, error)) {
    return error_response(error);
  }
  if (!layer_.submit_at(phase, pointer_member(request), PointerSource::Tcp, static_cast<float>(x),
                        static_cast<float>(y), drawable_space(request))) {
    return error_response("touch event has no place on the screen");
  }
  return R"({"ok":true})";
}

// queued_steps counts the steps of this request, not all that are waiting in the layer.
std::string TouchCommands::queue(const std::vector<TouchStep>& steps) {
  if (!layer_.queue_steps(steps)) {
    return error_response("touch step queue full");
  }
  return JsonObject().number("queued_steps", steps.size()).done();
}

// The hold is at least one frame, so down and up never share a frame. Without hold_frames a
// touch_tap goes down at offset 0 and up at 4; hold_frames 0 gives 1, and a negative one gives the
// default.
std::string TouchCommands::tap(const JsonValue& request, std::uint64_t default_hold) {
  double x = 0;
  double y = 0;
  if (std::string error; !read_point(request, "touch tap needs x and y", x, y, error)) {
    return error_response(error);
  }
  const std::uint64_t hold = std::max<std::uint64_t>(count_member(request, "hold_frames", default_hold), 1);
  const int pointer = pointer_member(request);
  const bool drawable = drawable_space(request);
  return queue({step(0, PointerPhase::Down, pointer, x, y, drawable),
                step(hold, PointerPhase::Up, pointer, x, y, drawable)});
}

std::string TouchCommands::multi_finger_tap(const JsonValue& request, int fingers) {
  double x = 0;
  double y = 0;
  if (std::string error; !read_point(request, "touch tap needs x and y", x, y, error)) {
    return error_response(error);
  }
  const bool drawable = drawable_space(request);
  std::vector<TouchStep> steps;
  // Phases form the outer loop so that all fingers are down before the first lifts. Three fingers
  // at x = 50 are pointers 100, 101 and 102 at 50, 62 and 74, down at offset 0 and up at 4.
  for (const PointerPhase phase : {PointerPhase::Down, PointerPhase::Up}) {
    for (int i = 0; i < fingers; ++i) {
      steps.push_back(step(phase == PointerPhase::Down ? 0 : 4, phase, 100 + i, x + 12.0 * i, y, drawable));
    }
  }
  return queue(steps);
}

std::string TouchCommands::drag(const JsonValue& request) {
  const JsonValue* points = request.find("points");
  if (points == nullptr || points->kind != JsonValue::Kind::Array || points->items.size() < 2) {
    return error_response("touch_drag needs points:[[x,y],...] (>=2)");
  }
  // At least one frame per point keeps the points on separate frames, while hold_end may be 0,
  // which lifts in the frame of the last move. Three points with the defaults fall at offsets 0, 2
  // and 4, with the up at 5.
  const std::uint64_t per_point = std::max<std::uint64_t>(count_member(request, "frames_per_point", 2), 1);
  const std::uint64_t hold_end = count_member(request, "hold_end_frames", 1);
  const int pointer = pointer_member(request);
  const bool drawable = drawable_space(request);
  // Equality is refused too, because the final up adds one step to the points.
  if (points->items.size() >= TouchLayer::kMaxPendingSteps) {
    return error_response("touch step queue full");
  }
  std::vector<TouchStep> steps;
  for (std::size_t i = 0; i < points->items.size(); ++i) {
    const JsonValue& p = points->items[i];
    if (p.kind != JsonValue::Kind::Array || p.items.size() != 2 ||
        p.items[0].kind != JsonValue::Kind::Number || p.items[1].kind != JsonValue::Kind::Number) {
      return error_response("touch_drag point must be [x,y]");
    }
    if (!is_coordinate(p.items[0].number) || !is_coordinate(p.items[1].number)) {
      return error_response(kCoordinateRule);
    }
    steps.push_back(step(i * per_point, i == 0 ? PointerPhase::Down : PointerPhase::Move, pointer,
                         p.items[0].number, p.items[1].number, drawable));
  }
  // Copies the last move so that the pointer lifts where the drag ended; the minimum of two points
  // guarantees there is one.
  TouchStep up = steps.back();
  up.frame_offset += hold_end;
  up.phase = PointerPhase::Up;
  steps.push_back(up);
  return queue(steps);
}

std::string TouchCommands::script(const JsonValue& request) {
  const JsonValue* list = request.find("steps");
  if (list == nullptr || list->kind != JsonValue::Kind::Array) {
    return error_response("touch_script needs steps:[{f,phase,pointer,x,y}]");
  }
  // Each item makes exactly one step, so a list of just the limit may pass, unlike in drag.
  if (list->items.size() > TouchLayer::kMaxPendingSteps) {
    return error_response("touch step queue full");
  }
  // Read once from the request; a "space" inside a step has no effect.
  const bool drawable = drawable_space(request);
  std::vector<TouchStep> steps;
  for (const JsonValue& s : list->items) {
    if (s.kind != JsonValue::Kind::Object) {
      return error_response("touch_script needs steps:[{f,phase,pointer,x,y}]");
    }
    const JsonValue* phase_text = s.find("phase");
    const auto phase = phase_text != nullptr && phase_text->kind == JsonValue::Kind::String
                           ? phase_named(phase_text->text)
                           : std::nullopt;
    if (!phase) {
      return error_response("touch_script step needs phase down|move|up|cancel");
    }
    // x and y may be left out (0), but not be out of range.
    for (const char* axis : {"x", "y"}) {
      const JsonValue* v = s.find(axis);
      if (v != nullptr && (v->kind != JsonValue::Kind::Number || !is_coordinate(v->number))) {
        return error_response(kCoordinateRule);
      }
    }
    // The zeros stand in only for absent axes, since the loop above refused every other unusable
    // value. Steps keep the order of the list, whatever their "f" offsets.
    steps.push_back(step(count_member(s, "f", 0), *phase, pointer_member(s),
                         number_member(s, "x").value_or(0), number_member(s, "y").value_or(0), drawable));
  }
  return queue(steps);
}

} // namespace velmora
