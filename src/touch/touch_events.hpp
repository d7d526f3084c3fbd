#pragma once
// The records the touch layer keeps: pointer events as they arrive,
// gestures recognised from them, and the presentation geometry that maps
// drawable pixels onto the guest's view.

#include <cstdint>

namespace velmora {

enum class PointerPhase : std::uint8_t { Down = 0, Move = 1, Up = 2, Cancel = 3 };
enum class PointerSource : std::uint8_t { Finger = 0, Mouse = 1, Tcp = 2 };

enum class GestureKind : std::uint8_t {
  Tap = 0,
  LongPress = 1,
  DragBegin = 2,
  DragMove = 3,
  DragEnd = 4,
  Swipe = 5,
  TwoFingerTap = 6,
  ThreeFingerTap = 7,
  Back = 8,
  Cancel = 9,
};

enum class SwipeDirection : std::uint8_t { None = 0, Left = 1, Right = 2, Up = 3, Down = 4 };

struct PointerEvent {
  std::uint64_t seq = 0;
  std::uint32_t t_ms = 0;
  std::uint64_t frame = 0;
  std::int32_t pointer = 0;
  PointerPhase phase = PointerPhase::Down;
  PointerSource source = PointerSource::Finger;
  float dx = 0, dy = 0; // drawable pixels
  float vx = 0, vy = 0; // view (guest) pixels
  bool in_view = false;
};

struct Gesture {
  std::uint64_t seq = 0;
  GestureKind kind = GestureKind::Tap;
  std::int32_t pointer = 0;
  std::uint32_t t_ms = 0;
  std::uint64_t frame = 0;
  float x = 0, y = 0;             // view position now
  float start_x = 0, start_y = 0; // view position at the down
  float dx = 0, dy = 0, start_dx = 0, start_dy = 0;
  float velocity_x = 0, velocity_y = 0; // view pixels per second
  std::uint32_t duration_ms = 0;
  SwipeDirection swipe = SwipeDirection::None;
  std::uint8_t fingers = 1;
  bool start_in_view = false;
  PointerSource source = PointerSource::Finger;
};

struct TouchGeometry {
  int drawable_w = 960, drawable_h = 640;
  int layout_x = 0, layout_y = 0, layout_w = 960, layout_h = 640;
  int view_w = 240, view_h = 160;
  unsigned margin_left = 0, margin_top = 0, margin_right = 0, margin_bottom = 0;
  float px_per_mm = 6.0f;
  int inset_left = 0, inset_top = 0, inset_right = 0, inset_bottom = 0;
};

struct ViewPoint {
  float x = 0, y = 0;
  bool in_view = false;
};

// Drawable pixels to view pixels through the layout (0, 0 and outside
// while any size is below 1).
ViewPoint drawable_to_view(const TouchGeometry& g, float dx, float dy);
// View pixels back to drawable pixels (0, 0 while any size is below 1).
void view_to_drawable(const TouchGeometry& g, float vx, float vy, float& dx, float& dy);
bool inside_view(const TouchGeometry& g, float vx, float vy);

const char* phase_name(PointerPhase phase);
const char* source_name(PointerSource source);
const char* gesture_name(GestureKind kind);
const char* swipe_name(SwipeDirection swipe);

} // namespace velmora
