/*
 * Numbers pointer events, feeds them to the gesture recogniser and keeps both the events and the
 * gestures in fixed rings that are read back as JSON pages. Live events and scripted steps all end
 * in submit_locked, so they share one numbering and one recogniser state. Scripted steps wait in a
 * queue until play_frame reaches their frame. Public methods that touch shared state take the
 * mutex and the _locked helpers expect it held; it is not recursive, so a helper must not call a
 * method that locks.
 */
#include "touch/touch_layer.hpp"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace velmora {

namespace {

std::function<std::uint32_t()> steady_clock_from_first_reading() {
  return [] {
    // Set during the first call, so that reading is about 0 ms. Being static, it is shared by
    // every layer that uses this default clock. The 32-bit count wraps after 2^32 ms, about 49.7
    // days.
    static const auto epoch = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - epoch;
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  };
}

bool finite(float v) { return std::isfinite(v); }

// Appends one printf-formatted piece.
template <typename... Args> void append(std::string& out, const char* format, Args... args) {
  char buffer[768];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n > 0) {
    // snprintf returns the length the whole piece would have had, so the min keeps the copy inside
    // the buffer; a longer piece is cut at 767 characters.
    out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
  }
}

// A page of a ring of `ring` entries holding seqs oldest..newest: from
// since + 1 (never wrapping past the newest) for at most `limit` items.
struct Page {
  std::uint64_t total = 0, oldest = 0, newest = 0, first = 1, last = 0;
};

// Sequence numbers start at 1, so next_seq - 1 is the count so far. With a ring of 8192 and 10000
// events, next_seq is 10001 and the oldest kept is 1809; a reader asking since 100 with limit 50
// gets 1809 to 1858 and can see the gap from the numbers. A limit of 0 means the default page, and
// a larger one is capped at the ring's size.
Page page_of(std::uint64_t next_seq, std::size_t ring, std::uint64_t since, std::uint64_t limit) {
  Page p;
  p.total = next_seq - 1;
  p.newest = p.total;
  p.oldest = p.total == 0 ? 0 : (p.total > ring ? next_seq - ring : 1);
  limit = limit == 0 ? TouchLayer::kDefaultPage : std::min<std::uint64_t>(limit, ring);
  // Nothing new: first is one past last, so the callers' loops do not run. That also covers rings
  // still empty, whose vectors have no entries to index yet.
  if (since >= p.newest) {
    p.first = p.newest + 1;
    p.last = p.newest;
    return p;
  }
  p.first = std::max<std::uint64_t>(since + 1, p.oldest);
  p.last = std::min(p.newest, p.first + limit - 1);
  return p;
}

void page_head(std::string& out, const Page& p) {
  append(out, "{\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"newest\":%llu,",
         static_cast<unsigned long long>(p.total), static_cast<unsigned long long>(p.oldest),
         static_cast<unsigned long long>(p.newest));
}

} // namespace

TouchLayer::TouchLayer(std::function<std::uint32_t()> clock)
    : clock_(clock ? std::move(clock) : steady_clock_from_first_reading()) {}

// Reads the clock without the mutex, while event_at_locked calls it with the mutex held, so a
// supplied clock must not call back into the layer's locking methods.
std::uint32_t TouchLayer::now_ms() const { return clock_(); }

void TouchLayer::set_policy(std::uint32_t claims, std::uint32_t long_press_ms) {
  std::lock_guard lock(mutex_);
  claims_ = claims;
  recogniser_.tuning().long_press_ms = long_press_ms;
}

void TouchLayer::set_geometry(const TouchGeometry& geometry) {
  std::lock_guard lock(mutex_);
  geometry_ = geometry;
  GestureTuning& tuning = recogniser_.tuning();
  // The recogniser gets a finite density of at least 0.5, while geometry_ keeps the value as
  // given. view_scale is view pixels per layout pixel: 240 over 960 gives 0.25. A layout width of
  // 0 or less is never divided by.
  tuning.px_per_mm = std::isfinite(geometry.px_per_mm) ? std::max(geometry.px_per_mm, 0.5f) : 6.0f;
  tuning.view_scale = geometry.layout_w <= 0
                          ? 0.25f
                          : static_cast<float>(geometry.view_w) / static_cast<float>(geometry.layout_w);
}

TouchGeometry TouchLayer::geometry() const {
  std::lock_guard lock(mutex_);
  return geometry_;
}

bool TouchLayer::submit(PointerEvent event) {
  std::lock_guard lock(mutex_);
  return submit_locked(event);
}

bool TouchLayer::submit_locked(PointerEvent event) {
  // Checked before a number is given out, so a dropped event leaves no gap in the sequence and no
  // trace in the recogniser.
  if (!finite(event.dx) || !finite(event.dy) || !finite(event.vx) || !finite(event.vy)) {
    return false;
  }
  if (events_.size() < kEventRing) {
    events_.resize(kEventRing);
  }
  event.seq = next_event_++;
  // Number 1 sits in slot 0 and number 8193 overwrites it; events_json finds entries with the same
  // formula.
  events_[(event.seq - 1) % kEventRing] = event;
  yielded_.clear();
  recogniser_.on_event(event, yielded_);
  record_all_locked();
  return true;
}

PointerEvent TouchLayer::event_at_locked(PointerPhase phase, std::int32_t pointer, PointerSource source,
                                         float x, float y, bool drawable) const {
  PointerEvent e;
  e.t_ms = clock_();
  e.pointer = pointer;
  e.phase = phase;
  e.source = source;
  if (drawable) {
    e.dx = x;
    e.dy = y;
    const ViewPoint v = drawable_to_view(geometry_, x, y);
    e.vx = v.x;
    e.vy = v.y;
    e.in_view = v.in_view;
  } else {
    e.vx = x;
    e.vy = y;
    view_to_drawable(geometry_, x, y, e.dx, e.dy);
    e.in_view = inside_view(geometry_, x, y);
  }
  return e;
}

// One lock spans converting and recording, so a geometry change cannot fall between them.
bool TouchLayer::submit_at(PointerPhase phase, std::int32_t pointer, PointerSource source, float x, float y,
                           bool drawable) {
  std::lock_guard lock(mutex_);
  return submit_locked(event_at_locked(phase, pointer, source, x, y, drawable));
}

void TouchLayer::record_locked(Gesture gesture) {
  if (gestures_.size() < kGestureRing) {
    gestures_.resize(kGestureRing);
  }
  gesture.seq = next_gesture_++;
  gestures_[(gesture.seq - 1) % kGestureRing] = gesture;
}

void TouchLayer::record_all_locked() {
  for (const Gesture& g : yielded_) {
    record_locked(g);
  }
  yielded_.clear();
}

// Goes straight to the ring past the recogniser; a seq set by the caller is replaced.
void TouchLayer::inject(Gesture gesture) {
  std::lock_guard lock(mutex_);
  record_locked(gesture);
}

void TouchLayer::tick(std::uint32_t now_ms) {
  std::lock_guard lock(mutex_);
  yielded_.clear();
  recogniser_.tick(now_ms, yielded_);
  record_all_locked();
}

void TouchLayer::cancel_all(std::uint32_t now_ms) {
  std::lock_guard lock(mutex_);
  yielded_.clear();
  recogniser_.cancel_all(now_ms, yielded_);
  record_all_locked();
}

bool TouchLayer::queue_steps(const std::vector<TouchStep>& steps) {
  std::lock_guard lock(mutex_);
  // The subtraction cannot wrap, as this method alone adds to queue_ and keeps it within the
  // limit. With 65530 steps waiting, 7 more are refused whole and 6 are taken.
  if (steps.size() > kMaxPendingSteps - queue_.size()) {
    return false;
  }
  for (const TouchStep& step : steps) {
    // Offset 2 queued at frame 5 is due at 7. The min stops a huge offset from wrapping round to a
    // frame already past and playing at once.
    const std::uint64_t due =
        script_frame_ + std::min<std::uint64_t>(step.frame_offset, UINT64_MAX - script_frame_);
    queue_.emplace(due, step); // after the steps of the same frame
  }
  return true;
}

std::size_t TouchLayer::pending_steps() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::size_t TouchLayer::play_frame() {
  std::lock_guard lock(mutex_);
  std::size_t played = 0;
  while (!queue_.empty() && queue_.begin()->first <= script_frame_) {
    const TouchStep s = queue_.begin()->second;
    queue_.erase(queue_.begin());
    // The mutex is held already, so this cannot go through submit_at. A step whose positions are
    // not finite is dropped there but still counts as played.
    submit_locked(event_at_locked(s.phase, s.pointer, PointerSource::Tcp, s.x, s.y, s.drawable));
    ++played;
  }
  // Advanced after playing, so a step with offset 0 queued between two calls plays in the next
  // one.
  ++script_frame_;
  return played;
}

void TouchLayer::set_script_clock(bool on) {
  std::lock_guard lock(mutex_);
  script_clock_ = on;
}

std::uint64_t TouchLayer::event_count() const {
  std::lock_guard lock(mutex_);
  return next_event_ - 1;
}

std::uint64_t TouchLayer::gesture_count() const {
  std::lock_guard lock(mutex_);
  return next_gesture_ - 1;
}

std::string TouchLayer::status_json() const {
  std::lock_guard lock(mutex_);
  const TouchGeometry& g = geometry_;
  std::string out;
  append(out,
         "{\"ok\":true,\"claims\":%u,\"active_pointers\":%zu,\"script_pending\":%zu,\"script_clock\":%s,"
         "\"events\":%llu,\"gestures\":%llu,\"synth_frames\":%llu,",
         claims_, recogniser_.active_pointers(), queue_.size(), script_clock_ ? "true" : "false",
         static_cast<unsigned long long>(next_event_ - 1), static_cast<unsigned long long>(next_gesture_ - 1),
         0ULL);
  // JSON has no nan or inf, so a px_per_mm that is not finite is reported as 0.
  append(out,
         "\"drawable\":[%d,%d],\"layout\":[%d,%d,%d,%d],\"view\":[%d,%d],\"margins\":[%u,%u,%u,%u],"
         "\"px_per_mm\":%.3f,\"insets\":[%d,%d,%d,%d]}",
         g.drawable_w, g.drawable_h, g.layout_x, g.layout_y, g.layout_w, g.layout_h, g.view_w, g.view_h,
         g.margin_left, g.margin_top, g.margin_right, g.margin_bottom,
         static_cast<double>(std::isfinite(g.px_per_mm) ? g.px_per_mm : 0.0f), g.inset_left, g.inset_top,
         g.inset_right, g.inset_bottom);
  return out;
}

std::string TouchLayer::events_json(std::uint64_t since, std::uint64_t limit) const {
  std::lock_guard lock(mutex_);
  const Page p = page_of(next_event_, kEventRing, since, limit);
  std::string out;
  page_head(out, p);
  out += "\"events\":[";
  // The page lies within oldest to newest, so each slot read still holds the seq asked for.
  for (std::uint64_t seq = p.first; seq <= p.last; ++seq) {
    const PointerEvent& e = events_[(seq - 1) % kEventRing];
    append(out,
           "%s{\"seq\":%llu,\"t_ms\":%u,\"frame\":%llu,\"pointer\":%d,\"phase\":\"%s\",\"source\":\"%s\","
           "\"dx\":%.1f,\"dy\":%.1f,\"vx\":%.2f,\"vy\":%.2f,\"in_view\":%s}",
           seq == p.first ? "" : ",", static_cast<unsigned long long>(e.seq), e.t_ms,
           static_cast<unsigned long long>(e.frame), e.pointer, phase_name(e.phase), source_name(e.source),
           static_cast<double>(e.dx), static_cast<double>(e.dy), static_cast<double>(e.vx),
           static_cast<double>(e.vy), e.in_view ? "true" : "false");
  }
  out += "]}";
  return out;
}

std::string TouchLayer::gestures_json(std::uint64_t since, std::uint64_t limit) const {
  std::lock_guard lock(mutex_);
  const Page p = page_of(next_gesture_, kGestureRing, since, limit);
  std::string out;
  page_head(out, p);
  out += "\"gestures\":[";
  for (std::uint64_t seq = p.first; seq <= p.last; ++seq) {
    const Gesture& g = gestures_[(seq - 1) % kGestureRing];
    append(out,
           "%s{\"seq\":%llu,\"kind\":\"%s\",\"t_ms\":%u,\"frame\":%llu,\"pointer\":%d,\"x\":%.2f,\"y\":%.2f,"
           "\"start_x\":%.2f,\"start_y\":%.2f,\"velocity_x\":%.1f,\"velocity_y\":%.1f,\"duration_ms\":%u,"
           "\"swipe\":\"%s\",\"fingers\":%u,\"start_in_view\":%s,\"source\":\"%s\"}",
           seq == p.first ? "" : ",", static_cast<unsigned long long>(g.seq), gesture_name(g.kind), g.t_ms,
           static_cast<unsigned long long>(g.frame), g.pointer, static_cast<double>(g.x),
           static_cast<double>(g.y), static_cast<double>(g.start_x), static_cast<double>(g.start_y),
           static_cast<double>(g.velocity_x), static_cast<double>(g.velocity_y), g.duration_ms,
           swipe_name(g.swipe), static_cast<unsigned>(g.fingers), g.start_in_view ? "true" : "false",
           source_name(g.source));
  }
  out += "]}";
  return out;
}

// No touch policy synthesises keys in this program: the samples stay empty.
std::string TouchLayer::key_synth_json(std::uint64_t, std::uint64_t) const {
  return "{\"ok\":true,\"total\":0,\"samples\":[]}";
}

TouchLayer& touch_layer() {
  static TouchLayer layer;
  return layer;
}

} // namespace velmora
