/*
 * Answers touch requests: handle checks the command name, takes the mutex and lets run dispatch to
 * a private method that returns the JSON answer. Pointer events and back gestures go into rings at
 * their sequence number modulo the ring size; numbering starts at 1, so the next number minus 1 is
 * the total recorded. Taps, drags and scripts are checked in full before queue appends their steps
 * to pending_, so a refused request leaves nothing behind. The private methods that touch this
 * state rely on the lock held by handle and must not take it again, as std::mutex is not
 * recursive.
 */
#include "debug/touch_commands.hpp"

#include <algorithm>
#include <cmath>

#include "debug/json_object.hpp"
#include "debug/request_line.hpp"

namespace velmora {

namespace {

// Steps no frame plays stay queued; beyond this a client gets an error
// rather than the program's memory.
constexpr std::size_t kMaxPendingSteps = 65536;
constexpr double kViewWidth = 240;
constexpr double kViewHeight = 160;
// Far beyond any screen in pixels or millimetres; a larger value is a
// client's mistake, refused rather than recorded.
constexpr double kMaxCoordinate = 100000;
constexpr const char* kCoordinateRule = "x and y must be numbers from -100000 to 100000";

bool is_coordinate(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

// x and y of `object`: `needs` when either is missing or no number, the
// rule when either is out of range.
bool read_point(const JsonValue& object, const std::string& needs, double& x, double& y, std::string& error) {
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
  // Written after both checks, so a failed call leaves the caller's values as they were.
  x = vx->number;
  y = vy->number;
  return true;
}

// A missing key, a value of another kind and a non-finite number all give nullopt, so callers fall
// back to a default instead of reporting an error.
std::optional<double> number_member(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.find(key);
  if (v == nullptr || v->kind != JsonValue::Kind::Number || !std::isfinite(v->number)) {
    return std::nullopt;
  }
  return v->number;
}

// Fractions are cut off, so 2.9 gives 2, and a negative number gives the fallback. The cap at 1e18
// comes before the cast because converting a double beyond the 64-bit range is undefined.
std::uint64_t count_member(const JsonValue& object, std::string_view key, std::uint64_t fallback) {
  const auto n = number_member(object, key);
  if (!n || *n < 0) {
    return fallback;
  }
  return *n >= 1e18 ? static_cast<std::uint64_t>(1e18) : static_cast<std::uint64_t>(*n);
}

int pointer_member(const JsonValue& object) {
  const auto n = number_member(object, "pointer");
  // The range is tested before the cast, which is undefined for a double that does not fit an int;
  // a number outside it gives pointer 0, as a missing one does.
  return n && *n >= -1e9 && *n <= 1e9 ? static_cast<int>(*n) : 0;
}

bool in_guest_view(const JsonValue& request, double x, double y) {
  const JsonValue* space = request.find("space");
  const bool drawable =
      space != nullptr && space->kind == JsonValue::Kind::String && space->text == "drawable";
  // The right and bottom edges are exclusive: x = 239.5 is inside and x = 240 is not. A point
  // given in "drawable" space never counts as inside, whatever its values.
  return !drawable && x >= 0 && y >= 0 && x < kViewWidth && y < kViewHeight;
}

// The page bounds of a ring: items from max(since + 1, oldest) to newest,
// at most `limit` (0 means 512).
struct Page {
  // `first` and `last` are both inclusive, and an empty page has last == first - 1. `first` is at
  // least 1, so that subtraction cannot wrap.
  std::uint64_t oldest, newest, first, last;
};

Page page_of(std::uint64_t next_seq, std::size_t ring, const JsonValue& request) {
  const std::uint64_t recorded = next_seq - 1;
  Page p{};
  p.newest = recorded;
  // With 10000 items recorded in a ring of 8192, next_seq is 10001 and the oldest one still held
  // is 10001 - 8192 = 1809. Before the ring is full it is 1, and 0 means that nothing was
  // recorded.
  p.oldest = recorded == 0 ? 0 : (recorded > ring ? next_seq - ring : 1);
  std::uint64_t limit = count_member(request, "limit", 512);
  // Held to the ring size, since no more items than that can still be there.
  limit = limit == 0 ? 512 : std::min<std::uint64_t>(limit, ring);
  const std::uint64_t since = count_member(request, "since", 0);
  // A `since` older than the ring is moved up to the oldest item held, so a client that polls too
  // slowly sees a gap in the sequence numbers. The first test keeps since + 1 from wrapping to 0.
  p.first = std::max(since == UINT64_MAX ? since : since + 1, p.oldest == 0 ? 1 : p.oldest);
  // With 10000 recorded, since 9990 and limit 5 give items 9991 to 9995; since 10000 gives first
  // 10001 and last 10000, an empty page.
  p.last = p.first > recorded ? p.first - 1 : std::min(recorded, p.first + limit - 1);
  return p;
}

// The answer of one page: its bounds and the items' array.
std::string page_answer(const Page& p, std::string_view key, const std::string& items) {
  // `total` and `newest` are the same number because numbering starts at 1 and has no gaps.
  return JsonObject()
      .number("total", p.newest)
      .number("oldest", p.oldest)
      .number("newest", p.newest)
      .raw(key, "[" + items + "]")
      .done();
}

} // namespace

bool is_touch_command(std::string_view cmd) {
  // A bare "touch_" is refused by the length test. Any longer name with that prefix is accepted,
  // so an unknown one gets an error from run and not nullopt from handle.
  return (cmd.size() > 6 && cmd.substr(0, 6) == "touch_") || cmd == "key_synth";
}

TouchCommandRecorder::TouchCommandRecorder(std::function<std::uint64_t()> frame) : frame_(std::move(frame)) {}

// Milliseconds since the recorder was constructed, from a clock that does not jump with the system
// time; the 32-bit result wraps after about 49 days.
std::uint32_t TouchCommandRecorder::now_ms() const {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::size_t TouchCommandRecorder::pending_steps() const {
  // Callers come from outside, so the lock is needed here; status reads pending_ directly because
  // handle already holds it.
  std::lock_guard lock(mutex_);
  return pending_.size();
}

std::optional<std::string> TouchCommandRecorder::handle(const JsonValue& request) {
  const auto cmd = command_of(request);
  if (!cmd || !is_touch_command(*cmd)) {
    return std::nullopt;
  }
  // Held for the whole command, including the call of frame_, so that callback must not call
  // handle or pending_steps on this recorder.
  std::lock_guard lock(mutex_);
  return run(std::string(*cmd), request);
}

std::optional<std::string> TouchCommandRecorder::handle(std::string_view line) {
  JsonValue request;
  std::string error;
  if (!parse_json(line, request, error)) {
    return error_response(error);
  }
  return handle(request);
}

std::string TouchCommandRecorder::run(const std::string& cmd, const JsonValue& request) {
  if (cmd == "touch_status") {
    return status();
  }
  if (cmd == "touch_events") {
    return events_page(request);
  }
  if (cmd == "touch_gestures") {
    return gestures_page(request);
  }
  if (cmd == "key_synth") {
    return R"({"ok":true,"total":0,"samples":[]})";
  }
  if (cmd == "touch_back") {
    // The ring gets its full size with the first gesture, so it costs nothing until then.
    if (gestures_.size() < kGestureRing) {
      gestures_.resize(kGestureRing);
    }
    // The slot must be computed as in gestures_page: gesture 4097 goes to slot 1 and replaces
    // gesture 1.
    gestures_[next_gesture_ % kGestureRing] = {next_gesture_, now_ms(), frame()};
    ++next_gesture_;
    return R"({"ok":true})";
  }
  if (cmd == "touch_down" || cmd == "touch_move" || cmd == "touch_up" || cmd == "touch_cancel") {
    // Drops the six characters of "touch_", which leaves the phase name that the event stores.
    return pointer_event(cmd.substr(6), request);
  }
  if (cmd == "touch_tap") {
    // A tap and a long press differ only in this default hold in frames, and "hold_frames" in the
    // request overrides it for both.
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

std::string TouchCommandRecorder::pointer_event(const std::string& phase, const JsonValue& request) {
  double x = 0;
  double y = 0;
  // Checked before the ring is touched, so a refused event uses up no sequence number.
  if (std::string error; !read_point(request, "touch_" + phase + " needs x and y", x, y, error)) {
    return error_response(error);
  }
  if (events_.size() < kEventRing) {
    events_.resize(kEventRing);
  }
  events_[next_event_ % kEventRing] = {next_event_, now_ms(), frame(), pointer_member(request),
                                       phase,       x,        y,       in_guest_view(request, x, y)};
  ++next_event_;
  return R"({"ok":true})";
}

std::string TouchCommandRecorder::queue(std::vector<Step> steps) {
  // All steps go in or none: with 65535 pending, a tap's two steps are refused, which avoids a
  // down left without its up.
  if (pending_.size() + steps.size() > kMaxPendingSteps) {
    return error_response("touch step queue full");
  }
  pending_.insert(pending_.end(), steps.begin(), steps.end());
  return JsonObject().number("queued_steps", steps.size()).done();
}

std::string TouchCommandRecorder::tap(const JsonValue& request, std::uint64_t default_hold) {
  double x = 0;
  double y = 0;
  if (std::string error; !read_point(request, "touch tap needs x and y", x, y, error)) {
    return error_response(error);
  }
  // At least 1, so the up does not fall on the same frame as its down.
  const std::uint64_t hold = std::max<std::uint64_t>(count_member(request, "hold_frames", default_hold), 1);
  const int pointer = pointer_member(request);
  return queue({{0, "down", pointer, x, y}, {hold, "up", pointer, x, y}});
}

std::string TouchCommandRecorder::multi_finger_tap(const JsonValue& request, int fingers) {
  double x = 0;
  double y = 0;
  if (std::string error; !read_point(request, "touch tap needs x and y", x, y, error)) {
    return error_response(error);
  }
  std::vector<Step> steps;
  for (const char* phase : {"down", "up"}) {
    for (int i = 0; i < fingers; ++i) {
      // The downs of all fingers come before the ups. Three fingers at x = 50 give pointers 100,
      // 101 and 102 at x = 50, 62 and 74, down at frame 0 and up at frame 4.
      steps.push_back({phase[0] == 'd' ? 0u : 4u, phase, 100 + i, x + 12.0 * i, y});
    }
  }
  return queue(std::move(steps));
}

std::string TouchCommandRecorder::drag(const JsonValue& request) {
  const JsonValue* points = request.find("points");
  if (points == nullptr || points->kind != JsonValue::Kind::Array || points->items.size() < 2) {
    return error_response("touch_drag needs points:[[x,y],...] (>=2)");
  }
  // At least 1, so that no two points share a frame. The end hold may be 0, which puts the up on
  // the frame of the last move.
  const std::uint64_t per_point = std::max<std::uint64_t>(count_member(request, "frames_per_point", 2), 1);
  const std::uint64_t hold_end = count_member(request, "hold_end_frames", 1);
  const int pointer = pointer_member(request);
  std::vector<Step> steps;
  for (std::size_t i = 0; i < points->items.size(); ++i) {
    const JsonValue& p = points->items[i];
    if (p.kind != JsonValue::Kind::Array || p.items.size() != 2 ||
        p.items[0].kind != JsonValue::Kind::Number || p.items[1].kind != JsonValue::Kind::Number) {
      return error_response("touch_drag point must be [x,y]");
    }
    if (!is_coordinate(p.items[0].number) || !is_coordinate(p.items[1].number)) {
      return error_response(kCoordinateRule);
    }
    // Offsets count from the start of the drag and not from the step before. Three points with the
    // defaults give down at 0, moves at 2 and 4, and the up at 5.
    steps.push_back({i * per_point, i == 0 ? "down" : "move", pointer, p.items[0].number, p.items[1].number});
  }
  // The up repeats the last point's position; steps cannot be empty here because at least two
  // points were required.
  Step up = steps.back();
  up.frame_offset += hold_end;
  up.phase = "up";
  steps.push_back(up);
  return queue(std::move(steps));
}

std::string TouchCommandRecorder::script(const JsonValue& request) {
  const JsonValue* list = request.find("steps");
  if (list == nullptr || list->kind != JsonValue::Kind::Array) {
    return error_response("touch_script needs steps:[{f,phase,pointer,x,y}]");
  }
  std::vector<Step> steps;
  for (const JsonValue& s : list->items) {
    if (s.kind != JsonValue::Kind::Object) {
      return error_response("touch_script needs steps:[{f,phase,pointer,x,y}]");
    }
    const JsonValue* phase = s.find("phase");
    if (phase == nullptr || phase->kind != JsonValue::Kind::String ||
        (phase->text != "down" && phase->text != "move" && phase->text != "up" && phase->text != "cancel")) {
      return error_response("touch_script step needs phase down|move|up|cancel");
    }
    // x and y may be left out (0), but not be out of range.
    for (const char* axis : {"x", "y"}) {
      const JsonValue* v = s.find(axis);
      if (v != nullptr && (v->kind != JsonValue::Kind::Number || !is_coordinate(v->number))) {
        return error_response(kCoordinateRule);
      }
    }
    // The client's frame offsets are taken as they are, in list order, without sorting. An empty
    // list is accepted and answers with 0 queued steps.
    steps.push_back({count_member(s, "f", 0), phase->text, pointer_member(s),
                     number_member(s, "x").value_or(0), number_member(s, "y").value_or(0)});
  }
  return queue(std::move(steps));
}

// The pending, event and gesture counts are live and the other members are constants. The two
// totals include items that their rings have since overwritten. The view size repeats kViewWidth
// and kViewHeight and has to change with them.
std::string TouchCommandRecorder::status() const {
  return JsonObject()
      .number("claims", 0)
      .number("active_pointers", 0)
      .number("script_pending", pending_.size())
      .boolean("script_clock", false)
      .number("events", next_event_ - 1)
      .number("gestures", next_gesture_ - 1)
      .number("synth_frames", 0)
      .raw("drawable", "[0,0]")
      .raw("layout", "[0,0,0,0]")
      .raw("view", "[240,160]")
      .raw("margins", "[0,0,0,0]")
      .raw("px_per_mm", "1.000")
      .raw("insets", "[0,0,0,0]")
      .done();
}

std::string TouchCommandRecorder::events_page(const JsonValue& request) const {
  const Page p = page_of(next_event_, kEventRing, request);
  std::string items;
  // An empty page makes no pass, which matters because events_ has no slots before the first
  // event. Otherwise page_of keeps seq within the last kEventRing numbers, so the slot still holds
  // that very event.
  for (std::uint64_t seq = p.first; seq <= p.last; ++seq) {
    const Event& e = events_[seq % kEventRing];
    items += seq == p.first ? "" : ",";
    items += JsonObject::record()
                 .number("seq", e.seq)
                 .number("t_ms", e.t_ms)
                 .number("frame", e.frame)
                 .signed_number("pointer", e.pointer)
                 .text("phase", e.phase)
                 .text("source", "finger")
                 .fixed("dx", e.x, 1)
                 .fixed("dy", e.y, 1)
                 .raw("vx", "0.00")
                 .raw("vy", "0.00")
                 .boolean("in_view", e.in_view)
                 .done();
  }
  return page_answer(p, "events", items);
}

std::string TouchCommandRecorder::gestures_page(const JsonValue& request) const {
  const Page p = page_of(next_gesture_, kGestureRing, request);
  std::string items;
  for (std::uint64_t seq = p.first; seq <= p.last; ++seq) {
    const Gesture& g = gestures_[seq % kGestureRing];
    items += seq == p.first ? "" : ",";
    // A stored gesture has just its number, time and frame; the position, speed and finger members
    // are fixed because touch_back records none.
    items += JsonObject::record()
                 .number("seq", g.seq)
                 .text("kind", "back")
                 .number("t_ms", g.t_ms)
                 .number("frame", g.frame)
                 .number("pointer", 0)
                 .raw("x", "0.00")
                 .raw("y", "0.00")
                 .raw("start_x", "0.00")
                 .raw("start_y", "0.00")
                 .raw("velocity_x", "0.0")
                 .raw("velocity_y", "0.0")
                 .number("duration_ms", 0)
                 .text("swipe", "none")
                 .number("fingers", 1)
                 .boolean("start_in_view", false)
                 .text("source", "finger")
                 .done();
  }
  return page_answer(p, "gestures", items);
}

} // namespace velmora
