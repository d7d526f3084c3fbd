// The touch layer on an injected clock: recording, the pages of its
// rings, the queue of timed steps played frame by frame, and the status.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "touch/touch_layer.hpp"

namespace velmora {
namespace {

// Runs a TouchLayer on a clock that is the plain field now, so a test sets the time before it
// submits or plays anything. Pointer events enter through submit, submit_at or queued steps, the
// layer derives gestures from them, and the tests read both back as JSON pages or counts. Long
// presses and cancels take their time as an argument instead of from the clock. The clock lambda
// holds the struct's address, so a ClockedLayer must stay where it was built.
struct ClockedLayer {
  std::uint32_t now = 0;
  TouchLayer layer{[this] { return now; }};
};

TEST(TouchLayer, RecordsEventsAndTheirGesturesInThePageFormat) {
  ClockedLayer c;
  c.now = 40;
  // The last argument false gives the position in view units: 10 x 960 / 240 makes dx 40 and 20 x
  // 640 / 160 makes dy 80.
  ASSERT_TRUE(c.layer.submit_at(PointerPhase::Down, 3, PointerSource::Tcp, 10, 20, false));
  c.now = 90;
  ASSERT_TRUE(c.layer.submit_at(PointerPhase::Up, 3, PointerSource::Tcp, 10, 20, false));
  // The default geometry shows the 240 x 160 view on 960 x 640 pixels.
  EXPECT_EQ(
      c.layer.events_json(1, 0),
      R"({"ok":true,"total":2,"oldest":1,"newest":2,"events":[{"seq":2,"t_ms":90,"frame":0,"pointer":3,)"
      R"("phase":"up","source":"tcp","dx":40.0,"dy":80.0,"vx":10.00,"vy":20.00,"in_view":true}]})");
  // The tap is stamped with the time of the up event, and its duration is 90 - 40 = 50 ms.
  EXPECT_EQ(
      c.layer.gestures_json(0, 0),
      R"({"ok":true,"total":1,"oldest":1,"newest":1,"gestures":[{"seq":1,"kind":"tap","t_ms":90,"frame":0,)"
      R"("pointer":3,"x":10.00,"y":20.00,"start_x":10.00,"start_y":20.00,"velocity_x":0.0,)"
      R"("velocity_y":0.0,"duration_ms":50,"swipe":"none","fingers":1,"start_in_view":true,)"
      R"("source":"tcp"}]})");
  EXPECT_EQ(c.layer.key_synth_json(0, 0), R"({"ok":true,"total":0,"samples":[]})");
}

TEST(TouchLayer, PagesStartAfterSinceAndNeverWrap) {
  ClockedLayer c;
  const std::string empty_page = R"({"ok":true,"total":0,"oldest":0,"newest":0,"events":[]})";
  EXPECT_EQ(c.layer.events_json(0, 0), empty_page);
  // Ten more events than the ring holds, so numbers 1 to 10 are overwritten and the oldest left is
  // 11, while total still counts all 8202.
  for (int i = 0; i < 8192 + 10; ++i) {
    c.layer.submit_at(PointerPhase::Move, 1, PointerSource::Tcp, static_cast<float>(i % 200), 0, false);
  }
  const std::string head = R"({"ok":true,"total":8202,"oldest":11,"newest":8202,"events":[)";
  struct Case {
    std::uint64_t since, limit;
    std::uint64_t first, count;
  };
  // A page begins at since + 1, or at the oldest kept event if that is later. For UINT64_MAX the
  // sum would wrap to 0, which must not bring back the first page.
  const Case cases[] = {
      {0, 0, 11, 512},           // from the oldest kept, 512 by default
      {8200, 0, 8201, 2},        // the newest two
      {8202, 0, 0, 0},           // nothing newer
      {UINT64_MAX - 1, 5, 0, 0}, // far beyond: empty, not the start again
      {UINT64_MAX, 5, 0, 0},     {100, 3, 101, 3},
  };
  for (const Case& k : cases) {
    const std::string page = c.layer.events_json(k.since, k.limit);
    // Total, oldest and newest describe the ring and not the page, so even an empty page opens
    // with the same head.
    ASSERT_EQ(page.substr(0, head.size()), head) << k.since;
    std::size_t items = 0;
    for (std::size_t at = page.find("\"seq\":"); at != std::string::npos;
         at = page.find("\"seq\":", at + 1)) {
      if (items == 0) {
        // Skipping the six characters of "seq": lands on the number itself.
        EXPECT_EQ(std::stoull(page.substr(at + 6)), k.first) << k.since;
      }
      ++items;
    }
    EXPECT_EQ(items, k.count) << k.since;
  }
}

TEST(TouchLayer, RefusesPositionsThatAreNoNumbers) {
  ClockedLayer c;
  PointerEvent e;
  e.dx = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(c.layer.submit(e));
  e.dx = 0;
  e.vy = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(c.layer.submit(e));
  // The product 1e40 is beyond the float range of about 3.4e38, so y arrives as infinity.
  EXPECT_FALSE(c.layer.submit_at(PointerPhase::Down, 0, PointerSource::Tcp, 1e30f, 1e30f * 1e10f, true));
  EXPECT_EQ(c.layer.event_count(), 0u);
}

TEST(TouchLayer, PlaysQueuedStepsFrameByFrame) {
  ClockedLayer c;
  // A step's first number is its delay in play_frame calls, not milliseconds: 0 plays on the next
  // call and 2 on the third. Pointer 6 is queued first yet plays last, so its down becomes event
  // 3. True marks drawable pixels, hence 400 / 4 = 100 for vx.
  ASSERT_TRUE(c.layer.queue_steps(
      {{2, PointerPhase::Down, 6, 400, 40, true}, {2, PointerPhase::Up, 6, 400, 40, true}}));
  ASSERT_TRUE(c.layer.queue_steps(
      {{0, PointerPhase::Down, 5, 50, 50, false}, {1, PointerPhase::Up, 5, 50, 50, false}}));
  EXPECT_EQ(c.layer.pending_steps(), 4u);
  c.now = 10;
  EXPECT_EQ(c.layer.play_frame(), 1u); // 5 down
  c.now = 26;
  EXPECT_EQ(c.layer.play_frame(), 1u); // 5 up
  c.now = 43;
  EXPECT_EQ(c.layer.play_frame(), 2u); // 6 down and up, in queuing order
  EXPECT_EQ(c.layer.play_frame(), 0u);
  EXPECT_EQ(c.layer.pending_steps(), 0u);
  const std::string events = c.layer.events_json(0, 0);
  EXPECT_NE(events.find(R"("seq":3,"t_ms":43,"frame":0,"pointer":6,"phase":"down","source":"tcp","dx":400.0,)"
                        R"("dy":40.0,"vx":100.00,"vy":10.00,"in_view":true)"),
            std::string::npos)
      << events;
  const std::string gestures = c.layer.gestures_json(0, 0);
  EXPECT_NE(gestures.find(R"("seq":1,"kind":"tap","t_ms":26,"frame":0,"pointer":5)"), std::string::npos)
      << gestures;
  EXPECT_NE(gestures.find(R"("seq":2,"kind":"tap","t_ms":43,"frame":0,"pointer":6)"), std::string::npos)
      << gestures;
}

TEST(TouchLayer, TheStepQueueIsBounded) {
  ClockedLayer c;
  const std::vector<TouchStep> half(TouchLayer::kMaxPendingSteps / 2, TouchStep{});
  EXPECT_TRUE(c.layer.queue_steps(half));
  EXPECT_TRUE(c.layer.queue_steps(half));
  // The two halves fill the queue exactly, so a single further step is refused and the pending
  // count stays as it was.
  EXPECT_FALSE(c.layer.queue_steps({TouchStep{}}));
  EXPECT_EQ(c.layer.pending_steps(), TouchLayer::kMaxPendingSteps);
  // A default TouchStep has no delay, so one frame drains the full queue and makes room again.
  c.layer.play_frame();
  EXPECT_EQ(c.layer.pending_steps(), 0u);
  EXPECT_TRUE(c.layer.queue_steps({TouchStep{}}));
}

TEST(TouchLayer, StatusReportsGeometryAndTicksLongPresses) {
  ClockedLayer c;
  TouchGeometry g;
  g.drawable_w = 1280;
  g.drawable_h = 720;
  g.layout_x = 100;
  g.layout_y = 0;
  g.layout_w = 1080;
  g.layout_h = 720;
  g.view_w = 240;
  g.view_h = 160;
  g.margin_left = 40;
  g.px_per_mm = 0.1f; // raised to 0.5 for the thresholds
  g.inset_bottom = 24;
  c.layer.set_geometry(g);
  c.layer.set_policy(0, 650);
  // The clock still reads 0, so the times given to tick below equal how long the finger has been
  // held.
  c.layer.submit_at(PointerPhase::Down, 1, PointerSource::Finger, 300, 300, true);
  EXPECT_EQ(
      c.layer.status_json(),
      R"({"ok":true,"claims":0,"active_pointers":1,"script_pending":0,"script_clock":false,"events":1,)"
      R"("gestures":0,"synth_frames":0,"drawable":[1280,720],"layout":[100,0,1080,720],"view":[240,160],)"
      R"("margins":[40,0,0,0],"px_per_mm":0.100,"insets":[0,0,0,24]})");
  // One millisecond short of the 650 ms set above gives nothing; 650 gives the long press, and 700
  // must not report it twice.
  c.layer.tick(649);
  EXPECT_EQ(c.layer.gesture_count(), 0u);
  c.layer.tick(650);
  c.layer.tick(700);
  EXPECT_EQ(c.layer.gesture_count(), 1u);
  c.layer.cancel_all(800);
  const std::string gestures = c.layer.gestures_json(0, 0);
  EXPECT_NE(gestures.find(R"("kind":"long_press","t_ms":650)"), std::string::npos) << gestures;
  EXPECT_NE(gestures.find(R"("kind":"cancel","t_ms":800)"), std::string::npos) << gestures;
  // 1 px at 0.5 px/mm stays inside the 2.5 mm slop (at 0.1 px/mm it would drag).
  c.layer.submit_at(PointerPhase::Down, 2, PointerSource::Finger, 300, 300, true);
  // The slop is 2.5 x 0.5 = 1.25 px here, against 0.25 px at the unraised scale.
  c.layer.submit_at(PointerPhase::Up, 2, PointerSource::Finger, 301, 300, true);
  // Gestures 1 and 2 are the long press and the cancel, so paging after 2 shows just what this
  // second finger made.
  EXPECT_NE(c.layer.gestures_json(2, 0).find(R"("kind":"tap")"), std::string::npos);
}

} // namespace
} // namespace velmora
