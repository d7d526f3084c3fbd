// The debug mode's core thread: frames run only when asked, a park waits
// for the frame in progress, reads happen with the core parked, and a core
// that does not park is reported rather than read.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "debug/core_runner.hpp"

namespace velmora {
namespace {

struct FakeGuest {
  std::atomic<std::uint64_t> frames{0};
  std::atomic<bool> busy{false};   // inside a frame
  std::atomic<bool> wedged{false}; // the next frame does not end until released
  std::atomic<bool> can_go_on{true};

  bool run_frame() {
    busy = true;
    while (wedged) {
      std::this_thread::yield();
    }
    ++frames;
    busy = false;
    return can_go_on;
  }
};

class CoreRunnerTest : public ::testing::Test {
protected:
  FakeGuest guest_;
  CoreRunner core_{[this] { return guest_.run_frame(); },
                   [this] {
                     return CoreSample{0x08000000, 0x1F, guest_.frames.load(), guest_.frames.load()};
                   }};
};

TEST_F(CoreRunnerTest, StepsOneFrameAtATimeAndStaysParked) {
  EXPECT_TRUE(core_.step_frame());
  EXPECT_TRUE(core_.step_frame());
  EXPECT_TRUE(core_.park());
  EXPECT_EQ(guest_.frames, 2u);
  EXPECT_EQ(core_.frames(), 2u);
  EXPECT_EQ(core_.state(), CoreRunState::Parked);
  EXPECT_EQ(core_.run_status(),
            R"({"ok":true,"run":"paused","parked":true,"pc":"0x08000000","cpsr":"0x0000001F",)"
            R"("frame":2,"vblank_starts":2})");
  guest_.can_go_on = false;
  EXPECT_FALSE(core_.step_frame());
}

TEST_F(CoreRunnerTest, RunsUntilParkedAndReadsOnlyWhileParked) {
  core_.resume();
  while (guest_.frames < 3) {
    std::this_thread::yield();
  }
  bool read_while_busy = true;
  std::string error;
  EXPECT_TRUE(core_.with_parked([&] { read_while_busy = guest_.busy; }, error));
  EXPECT_FALSE(read_while_busy);
  EXPECT_EQ(core_.state(), CoreRunState::Run); // a running core goes on after the read
  EXPECT_TRUE(core_.park());
  const std::uint64_t parked_at = guest_.frames;
  EXPECT_TRUE(core_.park());
  EXPECT_EQ(guest_.frames, parked_at);
}

TEST_F(CoreRunnerTest, ACoreThatDoesNotParkIsReportedAfterTheLimit) {
  guest_.wedged = true;
  core_.resume();
  while (!guest_.busy) {
    std::this_thread::yield();
  }
  bool read = false;
  std::string error;
  EXPECT_FALSE(core_.with_parked([&] { read = true; }, error));
  EXPECT_FALSE(read);
  EXPECT_EQ(error, "core not parked (running/wedged) \xE2\x80\x94 pause first");
  EXPECT_EQ(core_.state(), CoreRunState::Run); // the failed read did not pause it
  guest_.wedged = false;
  EXPECT_TRUE(core_.park());
}

TEST_F(CoreRunnerTest, StopsWhileRunning) {
  core_.resume();
  while (guest_.frames < 1) {
    std::this_thread::yield();
  }
  core_.quit();
  EXPECT_EQ(core_.state(), CoreRunState::Quit);
  EXPECT_FALSE(core_.step_frame());
}

} // namespace
} // namespace velmora
