// Continuous scrolling: each step of the camera's target is shown over three
// guest frames (a quarter after one, three quarters after two), steps add
// up, and gaps, jumps and a full queue start afresh. The presenter hands
// over to a one-frame glide when the pan ends.

#include <gtest/gtest.h>

#include "host/camera_presenter.hpp"
#include "host/scroll_smoother.hpp"

namespace velmora {
namespace {

constexpr double kT = kGuestFrameSeconds;
// A nanosecond over one guest frame, so whole frames have surely passed.
constexpr std::int64_t kTns = 16742707;

TEST(ScrollSmoother, SpreadsAStepOverThreeGuestFrames) {
  struct Case {
    double age; // guest frames
    double progress, speed_times_t;
  };
  const Case cases[] = {{-1, 0, 0},     {0.5, 1.0 / 16, 0.25},  {1, 0.25, 0.5}, {1.5, 0.5, 0.5},
                        {2, 0.75, 0.5}, {2.5, 15.0 / 16, 0.25}, {3, 1, 0},      {5, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    EXPECT_NEAR(ScrollSmoother::progress(c.age * kT), c.progress, 1e-12);
    EXPECT_NEAR(ScrollSmoother::speed(c.age * kT) * kT, c.speed_times_t, 1e-9);
  }

  ScrollSmoother s;
  s.start(0, 0, 0);
  s.update(8, 0, 0, 0);    // the target moved 8 pixels
  s.update(8, 0, kTns, 0); // one guest frame on
  EXPECT_NEAR(s.displayed_x(), 2, 1e-3);
  s.update(16, 0, 2 * kTns, 0); // the next step overlaps the first
  EXPECT_NEAR(s.displayed_x(), 6 + 0, 1e-3);
  s.update(16, 0, 3 * kTns, 0);
  EXPECT_NEAR(s.displayed_x(), 8 + 2, 1e-3);
  EXPECT_EQ(s.queue_depth(), 1u); // the first step was folded in
  s.update(16, 0, 5 * kTns, 0);
  EXPECT_NEAR(s.displayed_x(), 16, 1e-3);
  EXPECT_EQ(s.velocity_x(), 0);
}

TEST(ScrollSmoother, AGuestSlowerThanItsRateStretchesTheSteps) {
  ScrollSmoother s;
  s.start(0, 0, 0);
  s.update(8, 0, 0, 2 * kT); // the guest draws every other host frame period
  s.update(8, 0, 2 * kTns, 2 * kT);
  EXPECT_NEAR(s.displayed_x(), 2, 1e-3); // two host periods are one guest frame
}

TEST(ScrollSmoother, GapsJumpsAndAFullQueueStartAfresh) {
  struct Case {
    const char* what;
    std::int64_t second_at;
    int second_target;
  };
  const Case cases[] = {
      {"a present after 0.15 s", 160'000'000, 12},
      {"the clock went back", -1, 12},
      {"a jump of 33 pixels", kTns, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScrollSmoother s;
    s.start(8, 0, 0);
    s.update(10, 0, 0, 0);
    s.update(c.second_target, 0, c.second_at, 0);
    EXPECT_EQ(s.displayed_x(), c.second_target);
    EXPECT_EQ(s.queue_depth(), 0u);
  }
  ScrollSmoother s;
  s.start(0, 0, 0);
  for (int i = 1; i <= 32; ++i) {
    s.update(i % 2, 0, i, 0); // 32 steps within a few nanoseconds
  }
  EXPECT_EQ(s.queue_depth(), 32u);
  s.update(5, 0, 40, 0);
  EXPECT_EQ(s.queue_depth(), 0u);
  EXPECT_EQ(s.displayed_x(), 5);
}

TEST(CameraPresenter, PanningScrollsContinuouslyAndEndsWithAGlide) {
  CameraPresenter p;
  p.prepare({1, 1, 100, 50, true}, 0);
  p.set_continuous_scroll(true, 0);
  p.prepare({2, 1, 104, 50, true}, kTns);
  p.advance(kTns);
  EXPECT_NEAR(p.lag_x(kTns), 4, 1e-3); // the step has only begun
  p.advance(2 * kTns);
  EXPECT_NEAR(p.lag_x(2 * kTns), 3, 1e-3); // a quarter of it shown
  p.set_continuous_scroll(false, 2 * kTns);
  EXPECT_NEAR(p.lag_x(2 * kTns), 3, 1e-3); // no jump when the pan ends
  EXPECT_NEAR(p.lag_x(2 * kTns + kTns / 2), 1.5, 1e-3);
  EXPECT_NEAR(p.lag_x(3 * kTns), 0, 1e-3);
}

} // namespace
} // namespace velmora
