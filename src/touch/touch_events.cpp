/*
 * Converts positions between drawable and guest view pixels by shifting and scaling through the
 * layout rectangle, and gives the touch enums printable names. Both conversions first check the
 * sizes they divide by, and the forward one also records whether the result lies inside the view.
 */
#include "touch/touch_events.hpp"

namespace velmora {

bool inside_view(const TouchGeometry& g, float vx, float vy) {
  // The far edges are excluded: in a view 240 wide, 239.9 is inside and 240 is outside.
  return vx >= 0 && vy >= 0 && vx < static_cast<float>(g.view_w) && vy < static_cast<float>(g.view_h);
}

namespace {
bool sized(const TouchGeometry& g) {
  return g.layout_w >= 1 && g.layout_h >= 1 && g.view_w >= 1 && g.view_h >= 1;
}
} // namespace

ViewPoint drawable_to_view(const TouchGeometry& g, float dx, float dy) {
  ViewPoint p;
  if (!sized(g)) {
    return p;
  }
  // With a layout at x 100, 480 wide, and a 240-wide view, drawable 340 becomes 240 * 240 / 480 =
  // 120. Points beyond the layout are not clamped.
  p.x = (dx - static_cast<float>(g.layout_x)) * static_cast<float>(g.view_w) / static_cast<float>(g.layout_w);
  p.y = (dy - static_cast<float>(g.layout_y)) * static_cast<float>(g.view_h) / static_cast<float>(g.layout_h);
  p.in_view = inside_view(g, p.x, p.y);
  return p;
}

void view_to_drawable(const TouchGeometry& g, float vx, float vy, float& dx, float& dy) {
  if (!sized(g)) {
    dx = dy = 0;
    return;
  }
  dx = static_cast<float>(g.layout_w) * vx / static_cast<float>(g.view_w) + static_cast<float>(g.layout_x);
  dy = static_cast<float>(g.layout_h) * vy / static_cast<float>(g.view_h) + static_cast<float>(g.layout_y);
}

const char* phase_name(PointerPhase phase) {
  switch (phase) {
  case PointerPhase::Down:
    return "down";
  case PointerPhase::Move:
    return "move";
  case PointerPhase::Up:
    return "up";
  case PointerPhase::Cancel:
    return "cancel";
  }
  return "unknown";
}

const char* source_name(PointerSource source) {
  switch (source) {
  case PointerSource::Finger:
    return "finger";
  case PointerSource::Mouse:
    return "mouse";
  case PointerSource::Tcp:
    return "tcp";
  }
  return "unknown";
}

const char* gesture_name(GestureKind kind) {
  // Indexed by the enum's numeric value, so entries must keep the order of GestureKind.
  static const char* const names[] = {"tap",   "long_press",     "drag_begin",       "drag_move", "drag_end",
                                      "swipe", "two_finger_tap", "three_finger_tap", "back",      "cancel"};
  const auto i = static_cast<unsigned>(kind);
  return i < sizeof names / sizeof names[0] ? names[i] : "unknown";
}

const char* swipe_name(SwipeDirection swipe) {
  static const char* const names[] = {"none", "left", "right", "up", "down"};
  // A value past the table yields "unknown" instead of reading beyond it.
  const auto i = static_cast<unsigned>(swipe);
  return i < sizeof names / sizeof names[0] ? names[i] : "unknown";
}

} // namespace velmora
