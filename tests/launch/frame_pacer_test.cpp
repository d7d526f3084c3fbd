#include <gtest/gtest.h>

#include <vector>

#include "launch/frame_pacer.hpp"

namespace velmora {
namespace {

// A clock that only moves when the pacer sleeps or yields (or a test says
// so), with an optional oversleep on every sleep.
struct FakeClock {
  std::int64_t now = 1'000'000'000;
  std::int64_t oversleep = 0;
  std::vector<std::int64_t> sleeps;
  int yields = 0;

  PacerClock pacer_clock() {
    return {[this] { return now; },
            [this](std::int64_t ns) {
              sleeps.push_back(ns);
              now += ns + oversleep;
            },
            [this] {
              ++yields;
              now += 10'000;
            }};
  }
};

constexpr std::int64_t kPeriod = 16'742'706; // round(1e9 * 280896 / 16777216)

TEST(FramePacer, GbaRateByDefault) {
  FakeClock clock;
  FramePacer pacer(0, clock.pacer_clock());
  EXPECT_EQ(pacer.period_ns(), kPeriod);
  EXPECT_EQ(pacer.deadline_ns(), clock.now + kPeriod);
  EXPECT_EQ(FramePacer(60, clock.pacer_clock()).period_ns(), 16'666'667);
}

TEST(FramePacer, ReleasesAtTheDeadlineAndKeepsTheCadence) {
  FakeClock clock;
  clock.oversleep = 200'000; // the system sleeps a little long
  FramePacer pacer(0, clock.pacer_clock());
  const std::int64_t first = pacer.deadline_ns();
  clock.now += 4'000'000; // the frame took 4 ms
  pacer.wait();
  EXPECT_GE(clock.now, first);
  EXPECT_LT(clock.now, first + 50'000); // the spin ends right at the deadline
  EXPECT_EQ(pacer.deadline_ns(), first + kPeriod);
}

TEST(FramePacer, SlightlyLateFramesKeepTheSchedule) {
  FakeClock clock;
  FramePacer pacer(0, clock.pacer_clock());
  const std::int64_t deadline = pacer.deadline_ns();
  clock.now = deadline + 1'400'000; // 1.4 ms late: still on the schedule
  pacer.wait();
  EXPECT_EQ(pacer.deadline_ns(), deadline + kPeriod);
  clock.now = pacer.deadline_ns() + 1'600'000; // 1.6 ms late: restart from now
  pacer.wait();
  EXPECT_EQ(pacer.deadline_ns(), clock.now + kPeriod);
}

TEST(FramePacer, FallingBehindDropsTheBacklog) {
  FakeClock clock;
  FramePacer pacer(0, clock.pacer_clock());
  clock.now += 40'000'000 + kPeriod; // 40 ms behind
  pacer.wait();
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(pacer.deadline_ns(), clock.now + kPeriod);
  pacer.wait(); // the next frame waits a whole period: no burst
  EXPECT_GE(clock.now, pacer.deadline_ns() - kPeriod);
}

TEST(FramePacer, ResetAndUnthrottled) {
  FakeClock clock;
  FramePacer pacer(0, clock.pacer_clock());
  clock.now += 5'000'000'000; // paused for five seconds
  pacer.reset_deadline();
  EXPECT_EQ(pacer.deadline_ns(), clock.now + kPeriod);
  pacer.set_unthrottled(true);
  pacer.wait();
  EXPECT_EQ(pacer.deadline_ns(), clock.now);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST(FramePacer, IdleCallbackRunsInShortSleeps) {
  FakeClock clock;
  FramePacer pacer(0, clock.pacer_clock());
  int idle_calls = 0;
  pacer.set_idle_callback([&] {
    ++idle_calls;
    clock.now += 50'000; // the idle work takes a little time
  });
  pacer.wait();
  EXPECT_GT(idle_calls, 10);
  for (const std::int64_t ns : clock.sleeps) {
    EXPECT_LE(ns, 250'000);
  }
}

} // namespace
} // namespace velmora
