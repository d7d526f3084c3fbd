// Gesture rules as timed sequences of pointer events (drawable pixels at
// 6 px/mm: the slop is 15 px, a swipe 48 px and 720 px/s).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "touch/gesture_recogniser.hpp"

namespace velmora {
namespace {

// One step of a sequence: an event, or a tick when `tick`.
struct Step {
  std::uint32_t t;
  char what; // d down, m move, u up, c cancel, t tick
  int pointer;
  // Drawable pixels; run() derives the view position from them.
  float x, y;
};

// The gesture's name, with a swipe's direction and any finger count other than one added, as in
// "swipe:right" or "two_finger_tap:2".
std::string describe(const Gesture& g) {
  std::string s = gesture_name(g.kind);
  if (g.kind == GestureKind::Swipe) {
    s += std::string(":") + swipe_name(g.swipe);
  }
  if (g.fingers != 1) {
    s += ":" + std::to_string(g.fingers);
  }
  return s;
}

// Feeds the steps to the caller's recogniser without resetting it, so fingers left down by one
// call are still down in the next. The returned list holds only what these steps produced.
std::vector<Gesture> run(GestureRecogniser& r, const std::vector<Step>& steps) {
  std::vector<Gesture> out;
  for (const Step& s : steps) {
    // A tick uses the time alone; the pointer and position in such a step are placeholders.
    if (s.what == 't') {
      r.tick(s.t, out);
      continue;
    }
    PointerEvent e;
    e.t_ms = s.t;
    e.pointer = s.pointer;
    // Every letter other than d, m and u ends up as Cancel here, so a mistyped step would cancel
    // the pointer instead of failing.
    e.phase = s.what == 'd'   ? PointerPhase::Down
              : s.what == 'm' ? PointerPhase::Move
              : s.what == 'u' ? PointerPhase::Up
                              : PointerPhase::Cancel;
    e.dx = s.x;
    e.dy = s.y;
    // A quarter of the drawable position, the same ratio as the view_scale of 0.25 set below, so
    // that positions and scaled velocities share one unit.
    e.vx = s.x / 4;
    e.vy = s.y / 4;
    e.in_view = true;
    r.on_event(e, out);
  }
  return out;
}

// Joins the descriptions with single spaces. No gestures give an empty string, which is what the
// cases that expect nothing compare with.
std::string names(const std::vector<Gesture>& gestures) {
  std::string s;
  for (const Gesture& g : gestures) {
    s += (s.empty() ? "" : " ") + describe(g);
  }
  return s;
}

TEST(GestureRecogniser, RulesOnTimedSequences) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* gestures;
  };
  // Many cases sit just beside a threshold. A 14 px move stays under the 15 px slop and taps,
  // while 18 px drags. The tick at 649 ms must stay silent, the one at 650 fires, and the one at
  // 700 must not fire again. The flick to the right covers 60 px in 60 ms, or 1000 px/s, and
  // passes both swipe limits; the short one is faster, 40 px in 20 ms, but misses the 48 px.
  const Case cases[] = {
      {"still finger lifted early taps once",
       {{0, 'd', 1, 100, 100}, {100, 'm', 1, 114, 100}, {640, 'u', 1, 114, 100}},
       "tap"},
      {"held 650 ms is a long press and no tap",
       {{0, 'd', 1, 100, 100},
        {649, 't', 0, 0, 0},
        {650, 't', 0, 0, 0},
        {700, 't', 0, 0, 0},
        {900, 'u', 1, 100, 100}},
       "long_press"},
      {"a long press never drags afterwards",
       {{0, 'd', 1, 100, 100}, {700, 't', 0, 0, 0}, {800, 'm', 1, 160, 100}, {900, 'u', 1, 160, 100}},
       "long_press"},
      {"3 mm of movement drags",
       {{0, 'd', 1, 100, 100}, {50, 'm', 1, 118, 100}, {100, 'm', 1, 130, 100}, {1000, 'u', 1, 130, 100}},
       "drag_begin drag_move drag_end"},
      {"moving on the up alone still drags",
       {{0, 'd', 1, 100, 100}, {300, 'u', 1, 120, 100}},
       "drag_begin drag_end"},
      {"a fast straight flick to the right swipes",
       {{0, 'd', 1, 100, 100}, {20, 'm', 1, 130, 102}, {40, 'm', 1, 160, 104}, {60, 'u', 1, 160, 104}},
       "drag_begin drag_move drag_end swipe:right"},
      {"a fast flick upwards swipes up",
       {{0, 'd', 1, 100, 200}, {20, 'm', 1, 100, 160}, {40, 'u', 1, 100, 140}},
       "drag_begin drag_end swipe:up"},
      {"a diagonal flick does not swipe",
       {{0, 'd', 1, 100, 100}, {20, 'm', 1, 130, 120}, {40, 'm', 1, 160, 140}, {60, 'u', 1, 160, 140}},
       "drag_begin drag_move drag_end"},
      {"a slow straight drag does not swipe",
       {{0, 'd', 1, 100, 100}, {400, 'm', 1, 130, 100}, {800, 'm', 1, 160, 100}, {1200, 'u', 1, 160, 100}},
       "drag_begin drag_move drag_end"},
      {"a fast flick shorter than 8 mm does not swipe",
       {{0, 'd', 1, 100, 100}, {10, 'm', 1, 120, 100}, {20, 'u', 1, 140, 100}},
       "drag_begin drag_end"},
      {"two fingers within 200 ms, up within 450 ms",
       {{0, 'd', 1, 100, 100}, {150, 'd', 2, 200, 100}, {300, 'u', 1, 100, 100}, {440, 'u', 2, 200, 100}},
       "two_finger_tap:2"},
      {"a second finger after 250 ms gives nothing",
       {{0, 'd', 1, 100, 100}, {250, 'd', 2, 200, 100}, {300, 'u', 1, 100, 100}, {400, 'u', 2, 200, 100}},
       ""},
      {"the last finger up after 450 ms gives nothing",
       {{0, 'd', 1, 100, 100}, {100, 'd', 2, 200, 100}, {300, 'u', 1, 100, 100}, {451, 'u', 2, 200, 100}},
       ""},
      {"a finger that moves spoils the two-finger tap",
       {{0, 'd', 1, 100, 100},
        {100, 'd', 2, 200, 100},
        {200, 'm', 2, 230, 100},
        {300, 'u', 1, 100, 100},
        {400, 'u', 2, 230, 100}},
       ""},
      {"three fingers tap",
       {{0, 'd', 1, 100, 100},
        {50, 'd', 2, 150, 100},
        {100, 'd', 3, 200, 100},
        {200, 'u', 3, 200, 100},
        {210, 'u', 1, 100, 100},
        {220, 'u', 2, 150, 100}},
       "three_finger_tap:3"},
      {"a second finger cancels a running drag",
       {{0, 'd', 1, 100, 100},
        {50, 'm', 1, 130, 100},
        {100, 'd', 2, 300, 100},
        {150, 'm', 1, 160, 100},
        {200, 'u', 1, 160, 100},
        {250, 'u', 2, 300, 100}},
       "drag_begin cancel"},
      {"a multi-finger sequence holds no long press",
       {{0, 'd', 1, 100, 100},
        {50, 'd', 2, 200, 100},
        {800, 't', 0, 0, 0},
        {900, 'u', 1, 100, 100},
        {950, 'u', 2, 200, 100}},
       ""},
      {"cancel ends a drag with cancel, a still finger silently",
       {{0, 'd', 1, 100, 100},
        {50, 'm', 1, 130, 100},
        {60, 'c', 1, 130, 100},
        {100, 'd', 2, 100, 100},
        {150, 'c', 2, 100, 100},
        {160, 'u', 2, 100, 100}},
       "drag_begin cancel"},
      {"moves and ups of unknown pointers are ignored",
       {{0, 'm', 7, 100, 100}, {10, 'u', 7, 100, 100}, {20, 'c', 7, 100, 100}},
       ""},
  };
  for (const Case& c : cases) {
    // A new recogniser for each case, so no finger or timer carries over from the one before.
    GestureRecogniser r;
    EXPECT_EQ(names(run(r, c.steps)), c.gestures) << c.name;
    // Each sequence lifts or cancels every finger it put down, so a slot still in use means that
    // an ending was missed.
    EXPECT_EQ(r.active_pointers(), 0u) << c.name;
  }
}

TEST(GestureRecogniser, GesturesCarryPositionsTimesAndVelocities) {
  GestureRecogniser r;
  r.tuning().view_scale = 0.25f;
  // The move of 30 px passes the slop and begins the drag; the up then gives the drag's end
  // followed by the swipe, hence three gestures in this order.
  const auto flick = run(r, {{1000, 'd', 4, 100, 100}, {1020, 'm', 4, 130, 100}, {1050, 'u', 4, 160, 100}});
  ASSERT_EQ(flick.size(), 3u);
  const Gesture& end = flick[1];
  EXPECT_EQ(end.kind, GestureKind::DragEnd);
  EXPECT_EQ(end.pointer, 4);
  EXPECT_EQ(end.t_ms, 1050u);
  // Counted from the finger going down at 1000, not from the drag's beginning at 1020.
  EXPECT_EQ(end.duration_ms, 50u);
  // The start is where the finger went down, 100 / 4 = 25, not where it crossed the slop, 130 / 4
  // = 32.5.
  EXPECT_FLOAT_EQ(end.start_x, 25);
  EXPECT_FLOAT_EQ(end.x, 40);
  // 60 px in 50 ms = 1200 px/s, a quarter of that in view pixels.
  EXPECT_FLOAT_EQ(end.velocity_x, 300);
  EXPECT_FLOAT_EQ(end.velocity_y, 0);
  EXPECT_EQ(flick[2].kind, GestureKind::Swipe);
  EXPECT_FLOAT_EQ(flick[2].velocity_x, 300);

  // Samples older than 100 ms do not count: a finger that stops before it
  // lifts has no release speed.
  const auto stopped = run(r, {{0, 'd', 1, 100, 100}, {20, 'm', 1, 200, 100}, {200, 'u', 1, 200, 100}});
  // The finger travelled 100 px, yet no swipe follows the drag's end, because the samples at 0 and
  // 20 ms are too old by the up at 200.
  ASSERT_EQ(stopped.size(), 2u);
  EXPECT_FLOAT_EQ(stopped[1].velocity_x, 0);

  const auto two = run(r, {{5000, 'd', 1, 100, 100},
                           {5100, 'd', 2, 200, 100},
                           {5300, 'u', 1, 100, 100},
                           {5400, 'u', 2, 200, 108}});
  ASSERT_EQ(two.size(), 1u);
  // From the first finger down at 5000 to the last one up at 5400.
  EXPECT_EQ(two[0].duration_ms, 400u);
  EXPECT_EQ(two[0].pointer, 2);
  // The position is where pointer 2 lifted, 108 / 4 = 27. Its 8 px of drift stays within the slop
  // and so does not spoil the tap.
  EXPECT_FLOAT_EQ(two[0].y, 27);
}

TEST(GestureRecogniser, MillimetreThresholdsFollowTheDensity) {
  // At 12 px/mm the 18 px that drag at 6 px/mm stay a tap.
  GestureRecogniser dense;
  // The slop of 15 px at 6 px/mm is 2.5 mm, which makes 30 px at this density.
  dense.tuning().px_per_mm = 12;
  EXPECT_EQ(names(run(dense, {{0, 'd', 1, 100, 100}, {50, 'm', 1, 118, 100}, {100, 'u', 1, 118, 100}})),
            "tap");
  // The same steps at the default density, so only px_per_mm can account for the different
  // outcome.
  GestureRecogniser normal;
  EXPECT_EQ(names(run(normal, {{0, 'd', 1, 100, 100}, {50, 'm', 1, 118, 100}, {100, 'u', 1, 118, 100}})),
            "drag_begin drag_end");
}

TEST(GestureRecogniser, TenSlotsAndCancelAll) {
  GestureRecogniser r;
  std::vector<Step> steps;
  // Eleven fingers for ten slots: the last one down finds none free and is not tracked.
  for (int i = 0; i < 11; ++i) {
    steps.push_back({0, 'd', i, 10.0f * i, 0});
  }
  run(r, steps);
  EXPECT_EQ(r.active_pointers(), 10u);
  std::vector<Gesture> out;
  r.cancel_all(100, out);
  EXPECT_EQ(r.active_pointers(), 0u);
  EXPECT_TRUE(out.empty()); // nothing was dragging or long-pressed

  // The drag's beginning goes into the list returned here and is dropped, so `out` holds only what
  // cancel_all adds.
  run(r, {{200, 'd', 1, 100, 100}, {250, 'm', 1, 140, 100}});
  r.cancel_all(300, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, GestureKind::Cancel);
  // The cancel carries the time passed to cancel_all, not that of the last move at 250.
  EXPECT_EQ(out[0].t_ms, 300u);
}

} // namespace
} // namespace velmora
