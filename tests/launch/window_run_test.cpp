/*
 * Checks two parts of the window loop without opening a window: which emulated frames get
 * presented, and how queued SDL events turn into requests. The presentation tests run a fixed
 * range of frame numbers through the predicate and compare those that pass. The event tests push
 * made-up events into SDL's queue and let one poll turn them into a single result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "launch/window_run.hpp"

namespace velmora {
namespace {

// Twelve frames are enough to tell the clamped factors apart: a factor of 10 leaves one frame in
// the range, a factor of 2 leaves six.
std::vector<std::uint64_t> shown(bool fast_forward, int factor) {
  std::vector<std::uint64_t> frames;
  for (std::uint64_t f = 1; f <= 12; ++f) {
    if (presents_frame(f, fast_forward, factor)) {
      frames.push_back(f);
    }
  }
  return frames;
}

TEST(WindowRun, FastForwardShowsEveryFactorthFrame) {
  EXPECT_EQ(shown(true, 4), (std::vector<std::uint64_t>{4, 8, 12}));
  EXPECT_EQ(shown(true, 1), (std::vector<std::uint64_t>{2, 4, 6, 8, 10, 12})); // clamped up to 2
  EXPECT_EQ(shown(true, 50), (std::vector<std::uint64_t>{10}));                // clamped down to 10
  // Without fast-forward the factor has no effect and each of the twelve frames is shown.
  EXPECT_EQ(shown(false, 4).size(), 12u);
}

class WindowEvents : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

  // ASSERT_EQ returns only from this helper, so a failed push marks the test as failed but the
  // test body goes on.
  static void key(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }

  const InputConfig input = default_input_config(true, 4);
};

TEST_F(WindowEvents, HotkeysBecomeRequests) {
  key(SDL_KEYDOWN, SDLK_p, KMOD_LSHIFT);       // pause
  key(SDL_KEYDOWN, SDLK_TAB);                  // fast-forward on
  key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);    // fullscreen
  key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, 1); // auto-repeat: ignored
  auto r = poll_window_events(input);
  EXPECT_TRUE(r.toggle_pause);
  EXPECT_TRUE(r.toggle_fullscreen);
  EXPECT_EQ(r.fast_forward, std::optional<bool>(true));
  EXPECT_FALSE(r.quit);

  key(SDL_KEYUP, SDLK_TAB, KMOD_LSHIFT); // released with a modifier held
  key(SDL_KEYDOWN, SDLK_p);              // P without Shift is not the pause key
  r = poll_window_events(input);
  // The release must count whatever modifier is held, or fast-forward would stay on after Tab is
  // let go.
  EXPECT_EQ(r.fast_forward, std::optional<bool>(false));
  EXPECT_FALSE(r.toggle_pause);
}

TEST_F(WindowEvents, ClosingTheWindowQuits) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_TRUE(poll_window_events(input).quit);
  // The first poll took the event off the queue, so one close request is reported once.
  EXPECT_FALSE(poll_window_events(input).quit);
}

} // namespace
} // namespace velmora
