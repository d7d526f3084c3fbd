/*
 * Drives HostInput with hand-built SDL events, faked held keys and a virtual controller, and
 * checks the HostInputFrame that comes out. One-off events go in through handle_event, which
 * raises requests and pointer positions, while sample turns held keys and pad state into the
 * guest's key bits, turbo and rewind. HostInput remembers things between calls, such as menu,
 * focus and background state, so the order of calls inside a test matters. Most tests need no
 * window. The last group opens a real one, because pointer positions depend on the layout that a
 * present leaves behind, and its final test goes through SDL's own queue with poll_input.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "host/host_input.hpp"
#include "host/host_window.hpp"
#include "host/input_devices.hpp"

namespace velmora {
namespace {

// The scancode is looked up from the keycode through SDL's current keymap, so the event names the
// same key both ways. A non-zero repeat stands for the auto-repeat of a key held down.
SDL_Event key_down(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

// Everything but the type is zero. A test that needs a sub-event, button, position or window ID
// sets it afterwards.
SDL_Event of_type(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

// Held keys as SDL_GetKeyboardState would report them.
struct Keyboard {
  std::array<Uint8, SDL_NUM_SCANCODES> state{};
  // The result points into state and copies nothing, so the Keyboard has to outlive it. Tests that
  // leave ticks out sample at time 0 again and again, which matters only for timed things such as
  // the rewind pulses.
  HeldControls held(Uint16 modifiers = 0, std::uint32_t ticks = 0) const {
    HeldControls h;
    h.keys = state.data();
    h.key_count = SDL_NUM_SCANCODES;
    h.modifiers = modifiers;
    h.ticks_ms = ticks;
    return h;
  }
};

class HostInputTest : public ::testing::Test {
protected:
  HostWindow window;    // never opened: the mapping stays empty
  InputDevices devices; // opened only by the controller tests
  // Declared after window and devices because it is built from both, and members are initialised
  // in the order of declaration.
  HostInput input{default_input_config(true, 4), window, &devices};

  // The frame is new for each event, so a flag seen in it came from that event alone. The input
  // behind it is the fixture's, so what it remembers carries over from one press to the next.
  HostInputFrame press(const SDL_Event& event) {
    HostInputFrame frame;
    input.handle_event(event, frame);
    return frame;
  }
};

TEST(PointerMapping, WindowToGuestPixels) {
  struct Case {
    // The point in window pixels, the window's size and the drawable's size. The layout is in
    // drawable pixels, so the two sizes have to be told apart on a high-density display.
    int wx, wy, ww, wh, dw, dh;
    PresentLayout layout;
    int x, y;
    bool inside;
  };
  const Case cases[] = {
      {360, 240, 720, 480, 720, 480, {0, 0, 720, 480, 0}, 120, 80, true},      // scale 3
      {719, 479, 720, 480, 720, 480, {0, 0, 720, 480, 0}, 239, 159, true},     // last pixel
      {99, 10, 1280, 720, 1280, 720, {100, 0, 1080, 720, 0}, 0, 2, false},     // left letterbox bar
      {1200, 10, 1280, 720, 1280, 720, {100, 0, 1080, 720, 0}, 239, 2, false}, // right bar clamps
      {320, 180, 640, 360, 1280, 720, {100, 0, 1080, 720, 0}, 120, 80, true},  // high-density drawable
  };
  for (const Case& c : cases) {
    // With the 1080 pixel wide picture at x 100, one guest pixel is 1080 / 240 = 4.5 drawable
    // pixels. Window point (320, 180) doubles to (640, 360) in the drawable, and (640 - 100) / 4.5
    // = 120 and 360 / 4.5 = 80. Points on the bars are still clamped to the nearest column, 0 or
    // 239, and differ from real hits by the inside flag.
    const GuestPoint p = window_to_guest(c.wx, c.wy, c.ww, c.wh, c.dw, c.dh, c.layout, 240, 160);
    EXPECT_EQ(p.x, c.x) << c.wx << "," << c.wy;
    EXPECT_EQ(p.y, c.y) << c.wx << "," << c.wy;
    EXPECT_EQ(p.inside, c.inside) << c.wx << "," << c.wy;
  }
}

TEST_F(HostInputTest, KeyPressesBecomeRequests) {
  struct Case {
    SDL_Keycode key;
    Uint16 mod;
    // A pointer to the member that the key should raise, so one loop can check a different flag in
    // each row.
    bool HostInputFrame::*flag;
  };
  const Case cases[] = {
      {SDLK_RETURN, KMOD_LALT, &HostInputFrame::fullscreen_toggle},
      {SDLK_RETURN, KMOD_RALT, &HostInputFrame::fullscreen_toggle},
      {SDLK_p, KMOD_LSHIFT, &HostInputFrame::pause_toggle},
      {SDLK_f, KMOD_NONE, &HostInputFrame::display_perf_toggle},
      {SDLK_ESCAPE, KMOD_NONE, &HostInputFrame::quit_requested},
      {SDLK_F12, KMOD_NONE, &HostInputFrame::screenshot},
      {SDLK_F12, KMOD_RSHIFT, &HostInputFrame::window_screenshot},
  };
  for (const Case& c : cases) {
    const HostInputFrame frame = press(key_down(c.key, c.mod));
    EXPECT_TRUE(frame.*c.flag) << SDL_GetKeyName(c.key) << " mod " << c.mod;
  }
  // Wrong modifiers, repeats and the sampled Turbo key raise nothing.
  for (const SDL_Event& e :
       {key_down(SDLK_RETURN), key_down(SDLK_p), key_down(SDLK_p, KMOD_LSHIFT | KMOD_LCTRL),
        key_down(SDLK_f, KMOD_NONE, 1), key_down(SDLK_TAB), key_down(SDLK_F12, KMOD_LCTRL)}) {
    // The modifiers have to match exactly: Shift+P pauses, but P alone and Ctrl+Shift+P do not.
    // Tab is bound to Turbo, yet its key event leaves turbo_held alone, since that is read from
    // the held keys in sample.
    const HostInputFrame frame = press(e);
    EXPECT_FALSE(frame.fullscreen_toggle || frame.pause_toggle || frame.display_perf_toggle ||
                 frame.turbo_held || frame.screenshot || frame.window_screenshot);
  }
}

TEST_F(HostInputTest, FunctionKeysPickSlotsShiftSaves) {
  // Slot 0 means no request, so F3 alone fills load_slot and leaves save_slot at 0, and Shift
  // turns the two round. F10 lies past the last slot key and asks for nothing.
  EXPECT_EQ(press(key_down(SDLK_F3)).load_slot, 3);
  EXPECT_EQ(press(key_down(SDLK_F3)).save_slot, 0);
  EXPECT_EQ(press(key_down(SDLK_F9, KMOD_RSHIFT)).save_slot, 9);
  EXPECT_EQ(press(key_down(SDLK_F1, KMOD_LSHIFT)).load_slot, 0);
  EXPECT_EQ(press(key_down(SDLK_F10)).load_slot, 0);
}

TEST_F(HostInputTest, BoundHotkeysFromTheConfiguration) {
  // Starts from the defaults, so the standard Shift+P pause binding is still there to compete with
  // the new Ctrl+Shift+P.
  InputConfig config = default_input_config(true, 4);
  config.hotkeys[kHotkeyWindowBigger] = parse_hotkey("Ctrl+Shift+P");
  config.hotkeys[kHotkeySolarLive] = parse_hotkey("L");
  config.hotkeys[kHotkeyFrameAdvance] = parse_hotkey("\\");
  config.hotkeys[kHotkeyTurboToggle] = parse_hotkey("T");
  config.hotkeys[kHotkeyTurboFaster] = parse_hotkey("=");
  config.hotkeys[kHotkeyTurboSlower] = parse_hotkey("-");
  HostInput custom(config, window);
  // One frame collects all six key presses. handle_event adds its flag and leaves earlier ones
  // standing, so they can be checked together at the end.
  HostInputFrame frame;
  // The binding names no side, so right Ctrl with left Shift has to match it.
  custom.handle_event(key_down(SDLK_p, KMOD_RCTRL | KMOD_LSHIFT), frame);
  custom.handle_event(key_down(SDLK_l), frame);
  for (const SDL_Keycode key : {SDLK_BACKSLASH, SDLK_t, SDLK_EQUALS, SDLK_MINUS}) {
    custom.handle_event(key_down(key), frame);
  }
  EXPECT_TRUE(frame.window_bigger);
  EXPECT_TRUE(frame.solar_live);
  EXPECT_TRUE(frame.frame_advance && frame.turbo_toggle && frame.turbo_faster && frame.turbo_slower);
  EXPECT_FALSE(frame.pause_toggle); // Shift+P needs Ctrl up
}

TEST_F(HostInputTest, WindowAndApplicationEvents) {
  EXPECT_TRUE(press(of_type(SDL_QUIT)).quit_requested);
  SDL_Event close = of_type(SDL_WINDOWEVENT);
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  EXPECT_TRUE(press(close).quit_requested);

  const HostInputFrame terminating = press(of_type(SDL_APP_TERMINATING));
  EXPECT_TRUE(terminating.terminating && terminating.quit_requested);

  // Background is requested once until the program returns to the foreground.
  EXPECT_TRUE(press(of_type(SDL_APP_WILLENTERBACKGROUND)).background_requested);
  // SDL announces one move to the background with two events, WILLENTER and DIDENTER. The second
  // must not ask again; the foreground event below arms the request for the next time.
  EXPECT_FALSE(press(of_type(SDL_APP_DIDENTERBACKGROUND)).background_requested);
  press(of_type(SDL_APP_DIDENTERFOREGROUND));
  EXPECT_TRUE(press(of_type(SDL_APP_DIDENTERBACKGROUND)).background_requested);
}

TEST_F(HostInputTest, WheelClicksAtTheCentreHonouringFlippedDirection) {
  SDL_Event wheel = of_type(SDL_MOUSEWHEEL);
  wheel.wheel.y = 1;
  EXPECT_EQ(press(wheel).click_button, 4);
  // The wheel's y stays 1 and only the direction changes, which swaps button 4 for button 5. No
  // motion came before, and the click lands in the middle of the 240 x 160 picture, at (120, 80).
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  const HostInputFrame flipped = press(wheel);
  EXPECT_EQ(flipped.click_button, 5);
  EXPECT_EQ(flipped.click_x, 120);
  EXPECT_EQ(flipped.click_y, 80);
}

TEST_F(HostInputTest, HeldKeysTurboAndRewind) {
  Keyboard kb;
  kb.state[SDL_SCANCODE_X] = 1;  // A
  kb.state[SDL_SCANCODE_UP] = 1; // Up
  HostInputFrame frame;
  input.sample(kb.held(), nullptr, frame);
  // Key bits are active low, as in the guest's register: 0x3FF means none of the ten keys is down,
  // and a held key clears its bit.
  EXPECT_EQ(frame.keyinput, 0x3FF & ~(1u << kKeyA) & ~(1u << kKeyUp));
  EXPECT_FALSE(frame.turbo_held);

  kb.state[SDL_SCANCODE_TAB] = 1;
  input.sample(kb.held(), nullptr, frame);
  EXPECT_TRUE(frame.turbo_held);
  // The same frame is sampled again, so turbo_held has to be written back to false and not just
  // left unset.
  input.sample(kb.held(KMOD_LSHIFT), nullptr, frame); // Turbo is bound without Shift
  EXPECT_FALSE(frame.turbo_held);
  kb.state[SDL_SCANCODE_TAB] = 0;
  kb.state[SDL_SCANCODE_2] = 1; // assist fast-forward key
  input.sample(kb.held(), nullptr, frame);
  EXPECT_TRUE(frame.turbo_held);

  // The rewind key ("1") held for 1.2 s pulses at 0, 500 and 1000 ms.
  std::vector<std::uint32_t> pulses;
  kb.state[SDL_SCANCODE_1] = 1;
  // Thirteen samples 100 ms apart, all into one frame. The pulse has to be cleared by the samples
  // in between, or every later time would be collected too.
  for (std::uint32_t t = 0; t <= 1200; t += 100) {
    input.sample(kb.held(0, t), nullptr, frame);
    if (frame.rewind_pulse) {
      pulses.push_back(t);
    }
  }
  EXPECT_EQ(pulses, (std::vector<std::uint32_t>{0, 500, 1000}));
}

// Space asks for the intro skip while it is offered, for the combat skip
// while a fight is on with the button's setting, and otherwise reaches the
// game (here bound to A); with Ctrl, Alt or GUI it asks for nothing.
TEST_F(HostInputTest, SpaceSkipsTheOpeningOrTheFightOrPlays) {
  InputConfig config = default_input_config(true, 4);
  // With Space bound to A, a Space that is not taken for a skip shows up as a cleared A bit.
  config.keys[kKeyA] = SDL_SCANCODE_SPACE;
  HostInput custom(config, window);
  struct Case {
    bool offer, fight;
    Uint16 mod;
    bool intro, combat, key_reaches_game;
  };
  const Case cases[] = {
      {false, false, KMOD_NONE, false, false, true},
      {true, false, KMOD_NONE, true, false, false},
      {false, true, KMOD_NONE, false, true, false},
      {true, true, KMOD_NONE, true, false, false}, // the opening's offer comes first
      {false, true, KMOD_LCTRL, false, false, false},
      {false, true, KMOD_LALT, false, false, false},
  };
  Keyboard kb;
  kb.state[SDL_SCANCODE_SPACE] = 1;
  for (const Case& c : cases) {
    custom.set_skip_offer(c.offer);
    custom.set_combat_skip_context(c.fight);
    HostInputFrame frame;
    // The event goes first, because the key press is what asks for a skip; the sample then decides
    // whether the still held key also reaches the game.
    custom.handle_event(key_down(SDLK_SPACE, c.mod), frame);
    custom.sample(kb.held(c.mod), nullptr, frame);
    EXPECT_EQ(frame.skip_intro, c.intro) << c.offer << c.fight << c.mod;
    EXPECT_EQ(frame.skip_combat, c.combat) << c.offer << c.fight << c.mod;
    // The Ctrl and Alt rows expect neither a skip nor the A button: with those modifiers down,
    // Space is kept from the game as well.
    EXPECT_EQ((frame.keyinput & (1u << kKeyA)) == 0, c.key_reaches_game) << c.offer << c.fight << c.mod;
    // Space is released between rows, since one HostInput serves them all and the next row has to
    // start with a new press. The separate frame keeps the release out of the checks.
    HostInputFrame released;
    SDL_Event up = key_down(SDLK_SPACE);
    up.type = SDL_KEYUP;
    custom.handle_event(up, released);
  }
}

TEST_F(HostInputTest, MenuGivesTheGameANeutralFrameUntilEverythingIsReleased) {
  Keyboard kb;
  kb.state[SDL_SCANCODE_X] = 1;
  input.set_menu_open(true);
  HostInputFrame frame;
  // The quit comes from an event before the sample, so the neutral frame has to blank the game's
  // keys without wiping requests already raised.
  input.handle_event(of_type(SDL_QUIT), frame);
  input.sample(kb.held(), nullptr, frame);
  EXPECT_EQ(frame.keyinput, 0x3FF);
  EXPECT_TRUE(frame.unfocused);
  EXPECT_TRUE(frame.quit_requested); // quit survives the neutral frame

  input.set_menu_open(false);
  // Cleared so that nothing from the menu's frame, the quit request included, carries into the
  // next checks.
  frame = {};
  input.sample(kb.held(), nullptr, frame); // the key that closed the menu is still down
  EXPECT_EQ(frame.keyinput, 0x3FF);
  kb.state[SDL_SCANCODE_X] = 0;
  // This sample with nothing held is what ends the neutral period. Only after it does a new press
  // of X get through as A.
  input.sample(kb.held(), nullptr, frame);
  kb.state[SDL_SCANCODE_X] = 1;
  input.sample(kb.held(), nullptr, frame);
  EXPECT_EQ(frame.keyinput, 0x3FF & ~(1u << kKeyA));
}

// A virtual controller stands in for a plugged-in pad.
class ControllerTest : public HostInputTest {
protected:
  // The device is attached first and then announced by a hand-made event through press, which
  // makes InputDevices open it without SDL's queue being pumped.
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    device_index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device_index, 0) << SDL_GetError();
    SDL_Event added = of_type(SDL_CONTROLLERDEVICEADDED);
    // For an added device, which is a device index; for a removed one it is the joystick's
    // instance ID, as the unplugging test uses.
    added.cdevice.which = device_index;
    press(added);
    ASSERT_NE(devices.controller(), nullptr);
    joystick = SDL_GameControllerGetJoystick(devices.controller());
    // Triggers rest at the bottom of the joystick range.
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    // A raw value of 0 would already read as 16384, a trigger pulled half way, so both are put at
    // -32768, which reads as 0.
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  }
  // The controller is closed before its virtual device is detached, so no open handle is left on a
  // device that has gone.
  void TearDown() override {
    devices.close();
    SDL_JoystickDetachVirtual(device_index);
  }

  // The virtual joystick only stores the new value. The update call carries it into the controller
  // state that sample reads, since these tests pump no events.
  void set(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
    SDL_GameControllerUpdate();
  }
  // The joystick's raw value; triggers read (raw + 32768) / 2.
  void set_axis(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick, axis, value);
    SDL_GameControllerUpdate();
  }

  int device_index = -1;
  // Borrowed from the open controller, so it is not closed here and is of no use once devices has
  // closed.
  SDL_Joystick* joystick = nullptr;
};

TEST_F(ControllerTest, ButtonsClearKeyBitsAndTriggersAreAssistPads) {
  Keyboard kb;
  HostInputFrame frame;
  set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  set(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  set(SDL_CONTROLLER_BUTTON_BACK, true);
  input.sample(kb.held(), &devices, frame);
  EXPECT_EQ(frame.keyinput, 0x3FF & ~(1u << kKeyLeft) & ~(1u << kKeyL) & ~(1u << kKeySelect));

  set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767); // sticks do not drive the D-pad
  input.sample(kb.held(), &devices, frame);
  // The bit is still set, so Right is not pressed although the stick is pushed all the way over.
  EXPECT_EQ(frame.keyinput & (1u << kKeyRight), 1u << kKeyRight);
  EXPECT_FALSE(frame.turbo_held);
  EXPECT_FALSE(frame.rewind_pulse);
  // Full travel reads (32767 + 32768) / 2 = 32767. The first sample with the left trigger down
  // gives a rewind pulse at once, like the rewind key.
  set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  input.sample(kb.held(), &devices, frame);
  EXPECT_TRUE(frame.turbo_held);
  EXPECT_TRUE(frame.rewind_pulse);
}

TEST_F(ControllerTest, AssistPadCodeOnANegativeAxis) {
  InputConfig config = default_input_config(true, 4);
  config.assist_fast_pad = 104; // right stick X, pushed left
  HostInput custom(config, window, &devices);
  Keyboard kb;
  HostInputFrame frame;
  // The two values lie on either side of the threshold: -15000 is not yet a push and -16000 is.
  set_axis(SDL_CONTROLLER_AXIS_RIGHTX, -15000);
  custom.sample(kb.held(), &devices, frame);
  EXPECT_FALSE(frame.turbo_held);
  set_axis(SDL_CONTROLLER_AXIS_RIGHTX, -16000);
  custom.sample(kb.held(), &devices, frame);
  EXPECT_TRUE(frame.turbo_held);
}

TEST_F(ControllerTest, UnpluggingTheOpenControllerClosesIt) {
  SDL_Event removed = of_type(SDL_CONTROLLERDEVICEREMOVED);
  // An instance ID that is not the open pad's, so the removal has to leave the controller open.
  removed.cdevice.which = SDL_JoystickInstanceID(joystick) + 1; // some other pad
  press(removed);
  EXPECT_NE(devices.controller(), nullptr);
  removed.cdevice.which = SDL_JoystickInstanceID(joystick);
  press(removed);
  EXPECT_EQ(devices.controller(), nullptr);
}

// A real window under the X server, in the software renderer.
class HostInputWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // The skip ends the test before its body runs, so a machine without a display reports it as
    // skipped, not failed.
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no X display";
    }
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
  }

  bool open(int scale, const char* title) {
    HostWindowOptions options;
    options.scale = scale;
    options.title = title;
    return window.create(options);
  }

  HostWindow window;
};

// Pointer events against a real window's layout.
TEST_F(HostInputWindow, MotionAndClicksInGuestPixels) {
  ASSERT_TRUE(open(3, "input test"));
  // A black picture of three bytes per pixel. Its content does not matter here, only that
  // presenting it sets the layout.
  const std::vector<std::uint8_t> frame(240 * 160 * 3, 0);
  window.present(frame.data(), 0); // lays the picture out
  HostInput input(default_input_config(true, 4), window);

  HostInputFrame out;
  SDL_Event motion = of_type(SDL_MOUSEMOTION);
  // At scale 3, 361 / 3 and 242 / 3 round down to (120, 80). The click further on, at (5, 476),
  // comes out as (1, 158) in the same way.
  motion.motion.x = 361;
  motion.motion.y = 242;
  input.handle_event(motion, out);
  EXPECT_TRUE(out.mouse_moved);
  EXPECT_EQ(out.mouse_x, 120);
  EXPECT_EQ(out.mouse_y, 80);

  SDL_Event click = of_type(SDL_MOUSEBUTTONDOWN);
  click.button.button = SDL_BUTTON_RIGHT;
  click.button.clicks = 2;
  click.button.x = 5;
  click.button.y = 476;
  input.handle_event(click, out);
  EXPECT_EQ(out.click_button, 3);
  EXPECT_EQ(out.clicks, 2);
  EXPECT_EQ(out.click_x, 1);
  EXPECT_EQ(out.click_y, 158);

  SDL_Event leave = of_type(SDL_WINDOWEVENT);
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  // Cleared so that the pointer position below can only come from the leave event.
  out = {};
  input.handle_event(leave, out);
  EXPECT_EQ(out.mouse_x, kPointerOutside);
  EXPECT_EQ(out.mouse_y, kPointerOutside);
}

// Leaving the window: with outside_scroll on and the window focused the
// pointer stays on the view edge nearest its last position (edge panning
// goes on); otherwise, or once the window loses focus, it is outside.
TEST_F(HostInputWindow, LeavingTheWindowPinsThePointerToTheNearestEdge) {
  ASSERT_TRUE(open(3, "outside scroll test"));
  const std::vector<std::uint8_t> picture(240 * 160 * 3, 0);
  window.present(picture.data(), 0);
  // The nearest edge is the one with the smallest distance. From (120, 80) it is 120 pixels to the
  // left, 119 to the right, 80 to the top and 79 to the bottom, so y becomes 159 and x stays. From
  // (236, 150) the right edge is 3 away and the bottom 9, so x becomes 239.
  const struct {
    bool outside_scroll, focused;
    int x, y;           // the last position, guest pixels
    int left_x, left_y; // after leaving
  } cases[] = {
      {true, true, 3, 100, 0, 100},
      {true, true, 236, 150, 239, 150},
      {true, true, 230, 5, 230, 0},
      {true, true, 120, 80, 120, 159},
      {true, true, 40, 157, 40, 159},
      {false, true, 3, 100, kPointerOutside, kPointerOutside},
      {true, false, 3, 100, kPointerOutside, kPointerOutside},
  };
  // Shared by all the cases, which change its sub-event as they go, so it has to be set again
  // before a different one is sent.
  SDL_Event window_event = of_type(SDL_WINDOWEVENT);
  for (const auto& c : cases) {
    // A new input for each case, so no focus loss or pinned pointer is left from the one before.
    // It counts as focused from the start: the focused rows send no focus event.
    HostInput input(default_input_config(true, 4), window);
    input.set_outside_scroll(c.outside_scroll);
    HostInputFrame out;
    if (!c.focused) {
      window_event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
      input.handle_event(window_event, out);
    }
    SDL_Event motion = of_type(SDL_MOUSEMOTION);
    // Each guest pixel covers three window pixels, and the + 1 aims at the middle one: guest x 3
    // is sent as 10, and 10 / 3 gives 3 again.
    motion.motion.x = 3 * c.x + 1;
    motion.motion.y = 3 * c.y + 1;
    input.handle_event(motion, out);
    ASSERT_EQ(out.mouse_x, c.x);
    ASSERT_EQ(out.mouse_y, c.y);
    out = {};
    window_event.window.event = SDL_WINDOWEVENT_LEAVE;
    input.handle_event(window_event, out);
    EXPECT_TRUE(out.mouse_moved);
    EXPECT_EQ(out.mouse_x, c.left_x) << c.x << "," << c.y;
    EXPECT_EQ(out.mouse_y, c.left_y) << c.x << "," << c.y;
    out = {};
    // The same leave event a second time: the pointer has already left, so no new movement is
    // reported.
    input.handle_event(window_event, out);
    EXPECT_FALSE(out.mouse_moved) << "left once";
    // Focus going away ends the panning of a pinned pointer.
    window_event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    input.handle_event(window_event, out);
    // A pinned pointer still has to move outside, which counts as a movement. One that was already
    // outside has nowhere to go, so nothing is reported.
    EXPECT_EQ(out.mouse_moved, c.left_x != kPointerOutside);
    if (out.mouse_moved) {
      EXPECT_EQ(out.mouse_x, kPointerOutside);
      EXPECT_EQ(out.mouse_y, kPointerOutside);
    }
  }
}

// Through SDL's queue, which hands the native view's mouse events over in
// the renderer's logical pixels: the same guest pixels come out, for the
// expanded view (no logical size) too.
TEST_F(HostInputWindow, QueuedPointerEventsLandOnTheSameGuestPixels) {
  ASSERT_TRUE(open(2, "queued input test"));
  HostInput input(default_input_config(true, 4), window);
  // The window is 480 x 320. In the native view 129 / 2 = 64 and 101 / 2 = 50. In the expanded
  // view 129 / 1.5 = 86, and (101 - 25) / 1.5 rounds down to 50.
  const struct {
    bool expanded;
    int wx, wy; // window pixels
    int gx, gy; // frame pixels (320 x 180 at 1.5 from y 25 when expanded)
  } cases[] = {{false, 129, 101, 64, 50}, {false, 479, 0, 239, 0}, {true, 129, 101, 86, 50}};
  for (const auto& c : cases) {
    ASSERT_TRUE(window.set_expanded_view(c.expanded, 40, 10, 0));
    // Sized after the switch of view, because the frame grows from 240 x 160 to 320 x 180 and
    // present reads a whole frame from the buffer.
    const std::vector<std::uint8_t> frame(
        static_cast<std::size_t>(window.frame_width() * window.frame_height() * 3), 0);
    window.present(frame.data(), 0);
    input.poll_input(); // whatever the window's start left queued
    SDL_Event motion = of_type(SDL_MOUSEMOTION);
    // SDL's renderer rescales mouse events to logical pixels only when they carry its own window's
    // ID, so without this the native view would be tested on unscaled positions.
    motion.motion.windowID = SDL_GetWindowID(window.window());
    motion.motion.x = c.wx;
    motion.motion.y = c.wy;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    SDL_Event click = of_type(SDL_MOUSEBUTTONDOWN);
    click.button.windowID = motion.motion.windowID;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.clicks = 1;
    click.button.x = c.wx;
    click.button.y = c.wy;
    ASSERT_EQ(SDL_PushEvent(&click), 1);
    // One poll takes both events off the queue, so the motion and the click are reported in the
    // same frame.
    const HostInputFrame out = input.poll_input();
    EXPECT_EQ(out.mouse_x, c.gx) << c.expanded << " " << c.wx;
    EXPECT_EQ(out.mouse_y, c.gy) << c.expanded << " " << c.wx;
    EXPECT_EQ(out.click_x, c.gx);
    EXPECT_EQ(out.click_y, c.gy);
  }
}

} // namespace
} // namespace velmora
