// Touch input in a real window: SDL finger events pushed into its queue
// and polled reach the pad or the touch layer; touch emulation's mouse
// buttons and Backspace become gestures; the background lets every touch go.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "captured_output.hpp"
#include "host/host_devices.hpp"
#include "host/host_input.hpp"
#include "host/host_window.hpp"
#include "touch/touch_layer.hpp"

namespace velmora {
namespace {

// Each test opens a software-rendered window with open(), records the layer's event or gesture
// count where it needs one, pushes synthetic SDL events, and calls poll() to have them handled.
// The results are then read back from keyinput, from the log captured while opening, and from the
// layer's JSON. Counts are compared with the recorded start, not with zero, because touch_layer()
// hands out a reference to a layer that this fixture neither creates nor resets.
class HostTouchWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no X display";
    }
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
  }
  // Googletest runs this after a skipped SetUp too, so shutdown() is also called on a window that
  // was never opened.
  void TearDown() override { host.window.shutdown(); }

  // A 720 x 480 window at 4 px/mm (101.6 DPI), touch controls on.
  void open(bool emulation, const std::string& config, std::optional<std::pair<int, int>> forced = {}) {
    HostWindowOptions options;
    options.switches.forced_drawable = forced;
    options.scale = 3;
    options.title = "touch test";
    options.switches.touch.controls = true;
    options.switches.touch.dpi = 101.6f;
    ASSERT_TRUE(host.open(options, AudioSwitches{}));
    // The capture spans both set_up() and the first present(), so log holds what either writes to
    // stderr.
    log = test::capture_output([&] {
            host.window.touch().set_up(emulation, config);
            const std::vector<std::uint8_t> frame(240 * 160 * 3, 0);
            host.window.present(frame.data(), 0); // lays the picture out
            return 0;
          }).err;
    // Events caused by opening the window are collected and dropped here, so the first poll()
    // starts from the events a test pushes.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  // Takes window pixels and divides by the fixed 720 x 480 size, because SDL finger coordinates
  // run from 0 to 1: x = 180 becomes 0.25.
  static void push_finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x / 720.0f;
    e.tfinger.y = y / 480.0f;
    // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a negative
    // value on error.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  HostInputFrame poll() { return input.poll_input(); }

  HostDevices host;
  // Must stay declared after host: members are initialised in declaration order, and this one is
  // given host.window.
  HostInput input{default_input_config(true, 4), host.window};
  std::string log;
  TouchLayer& layer = touch_layer();
};

// The pad at 720 x 480 and 4 px/mm: D-pad at (62, 394), A at (678, 370.6),
// B at (618.2, 417.4).
TEST_F(HostTouchWindow, FingersPressThePadOrReachTheLayer) {
  open(false, "[Touch]\npad_visible = 1\n");
  EXPECT_NE(log.find("host_window: touch policy=none claims=0x0 pad=visible(saved) emulation=off "
                     "px_per_mm=4.00 insets=0,0,0,0\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("host_window: pad insets=0,0,0,0 dpad=62,394 r=46 a=678,371 b=618,417 r=26 "
                     "select=326,455 start=394,455\n"),
            std::string::npos)
      << log;
  const std::uint64_t events = layer.event_count();

  push_finger(SDL_FINGERDOWN, 11, 678, 371);
  // A held button clears its bit: 0x3FF means nothing is pressed, and A alone gives 0x3FE.
  EXPECT_EQ(poll().keyinput, 0x3FF & ~0x001); // A held
  push_finger(SDL_FINGERMOTION, 11, 618, 417);
  EXPECT_EQ(poll().keyinput, 0x3FF & ~0x002); // slid onto B
  // 20 px right and 20 px down of the D-pad's centre; the equal offsets must give Down (0x080)
  // without Right.
  push_finger(SDL_FINGERDOWN, 12, 62 + 20, 394 + 20);
  EXPECT_EQ(poll().keyinput, 0x3FF & ~(0x002 | 0x080)); // and Down, from a tie between the arms
  push_finger(SDL_FINGERUP, 11, 618, 417);
  push_finger(SDL_FINGERUP, 12, 82, 414);
  EXPECT_EQ(poll().keyinput, 0x3FF);
  EXPECT_EQ(layer.event_count(), events); // pad fingers never reach the layer

  // A finger on the picture goes to the layer, in drawable and view pixels.
  const std::uint64_t gestures = layer.gesture_count();
  // The id needs more than 32 bits, yet the layer is expected to report it as pointer 5.
  push_finger(SDL_FINGERDOWN, (SDL_FingerID{1} << 40) | 5, 360, 240);
  push_finger(SDL_FINGERUP, (SDL_FingerID{1} << 40) | 5, 360, 240);
  EXPECT_EQ(poll().keyinput, 0x3FF);
  EXPECT_EQ(layer.event_count(), events + 2);
  // The page starts at the count taken earlier. View pixels are drawable pixels divided by the
  // scale of 3: 360 becomes 120 and 240 becomes 80.
  const std::string page = layer.events_json(events, 0);
  EXPECT_NE(page.find(R"("pointer":5,"phase":"down","source":"finger","dx":360.0,"dy":240.0,"vx":120.00,)"
                      R"("vy":80.00,"in_view":true})"),
            std::string::npos)
      << page;
  EXPECT_NE(layer.gestures_json(gestures, 0).find(R"("kind":"tap")"), std::string::npos);
  EXPECT_NE(layer.status_json().find(R"("drawable":[720,480],"layout":[0,0,720,480],"view":[240,160])"),
            std::string::npos)
      << layer.status_json();
}

TEST_F(HostTouchWindow, AHiddenPadForwardsEveryFinger) {
  open(false, "");
  EXPECT_NE(log.find("pad=hidden(default)"), std::string::npos) << log;
  // The trailing space matters: it matches the line listing the pad's positions, not the "pad="
  // field of the touch line.
  EXPECT_EQ(log.find("host_window: pad "), std::string::npos) << log;
  const std::uint64_t events = layer.event_count();
  // The same point pressed A while the pad was visible.
  push_finger(SDL_FINGERDOWN, 3, 678, 371);
  EXPECT_EQ(poll().keyinput, 0x3FF);
  EXPECT_EQ(layer.event_count(), events + 1);
  push_finger(SDL_FINGERUP, 3, 678, 371);
  poll();
}

// A forced drawable size is what fingers are measured in.
TEST_F(HostTouchWindow, AForcedDrawableScalesFingers) {
  open(false, "", std::pair{1440, 960});
  const std::uint64_t events = layer.event_count();
  // 180 / 720 is 0.25, and 0.25 x 1440 gives dx 360; likewise 120 / 480 x 960 gives dy 240.
  push_finger(SDL_FINGERDOWN, 2, 180, 120); // a quarter of the way in
  poll();
  EXPECT_NE(layer.events_json(events, 0).find(R"("dx":360.0,"dy":240.0)"), std::string::npos)
      << layer.events_json(events, 0);
  EXPECT_NE(layer.status_json().find(R"("drawable":[1440,960])"), std::string::npos) << layer.status_json();
  push_finger(SDL_FINGERUP, 2, 180, 120);
  poll();
}

TEST_F(HostTouchWindow, EmulationTurnsMouseButtonsAndBackspaceIntoGestures) {
  // The lower-case section name and missing spaces must still be read: the log says hidden(saved),
  // not hidden(default).
  open(true, "[touch]\npad_visible=0\n");
  EXPECT_NE(log.find("pad=hidden(saved) emulation=on"), std::string::npos) << log;
  // With this hint set, SDL generates touch events from the mouse, which lets the left button act
  // as a finger.
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_TOUCH_EVENTS), "1");
  const std::uint64_t gestures = layer.gesture_count();
  SDL_Event e{};
  // No button release is pushed, so the gesture has to come from the press itself, with a duration
  // of 0.
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 360;
  e.button.y = 240;
  SDL_PushEvent(&e);
  e.button.button = SDL_BUTTON_MIDDLE;
  SDL_PushEvent(&e);
  e.button.which = SDL_TOUCH_MOUSEID; // what SDL makes of fingers: skipped
  SDL_PushEvent(&e);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 10;
  motion.motion.y = 10;
  SDL_PushEvent(&motion);
  SDL_Event backspace{};
  backspace.type = SDL_KEYDOWN;
  backspace.key.keysym.sym = SDLK_BACKSPACE;
  SDL_PushEvent(&backspace);
  const HostInputFrame frame = poll();
  EXPECT_FALSE(frame.mouse_moved); // the mouse is a finger now
  EXPECT_EQ(frame.click_button, 0);
  const std::string page = layer.gestures_json(gestures, 0);
  EXPECT_NE(page.find(R"("kind":"two_finger_tap","t_ms":)"), std::string::npos) << page;
  EXPECT_NE(page.find(R"("x":120.00,"y":80.00,"start_x":120.00,"start_y":80.00,"velocity_x":0.0,)"
                      R"("velocity_y":0.0,"duration_ms":0,"swipe":"none","fingers":2,"start_in_view":true,)"
                      R"("source":"mouse"})"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(R"("kind":"three_finger_tap")"), std::string::npos) << page;
  EXPECT_NE(page.find(R"("kind":"back")"), std::string::npos) << page;
  // Right button, middle button and Backspace make three; a fourth would mean the
  // SDL_TOUCH_MOUSEID press had been counted.
  EXPECT_EQ(layer.gesture_count(), gestures + 3);
}

TEST_F(HostTouchWindow, TheBackgroundLetsEveryTouchGo) {
  open(false, "[Touch]\npad_visible = 1\n");
  const std::uint64_t gestures = layer.gesture_count();
  // Finger 1 holds A on the pad while finger 2 lands on the picture, so both destinations have a
  // touch to let go.
  push_finger(SDL_FINGERDOWN, 1, 678, 371);
  push_finger(SDL_FINGERDOWN, 2, 300, 200);
  poll();
  push_finger(SDL_FINGERMOTION, 2, 300, 200);
  poll();
  // The layer's long press needs 650 ms of its clock; a drag does not.
  push_finger(SDL_FINGERMOTION, 2, 340, 200);
  // Finger 2 has now moved 40 px, which is 10 mm at 4 px/mm, and A is still held by finger 1.
  EXPECT_EQ(poll().keyinput, 0x3FF & ~0x001);
  // Queued before the call because the suspension lasts until a foreground or quit event arrives.
  SDL_Event foreground{};
  foreground.type = SDL_APP_DIDENTERFOREGROUND;
  SDL_PushEvent(&foreground);
  test::capture_output([&] { return suspend_in_background(host.audio, &host.window.touch()) ? 1 : 0; });
  // No finger-up was pushed, so A can only have been released by the suspension.
  EXPECT_EQ(poll().keyinput, 0x3FF);
  // The unfinished drag ends as a cancel.
  EXPECT_NE(layer.gestures_json(gestures, 0).find(R"("kind":"cancel")"), std::string::npos);
  EXPECT_NE(layer.status_json().find(R"("active_pointers":0)"), std::string::npos);
}

} // namespace
} // namespace velmora
