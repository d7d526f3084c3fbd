/*
 * Turns SDL's event queue and the momentary state of keyboard, mouse, controllers and touch into
 * one HostInputFrame per poll. Events pass the capture hotkey and the filter before handle_event
 * turns them into one-shot requests; sample then adds whatever is held down at that moment. The
 * order matters, because sample ends by replacing the whole frame with a neutral one while the
 * menu holds the input, and that must also wipe requests raised by events. Pointer position,
 * focus, Space ownership and the menu state live in HostInput and carry over from one poll to the
 * next.
 */
#include "host/host_input.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "host/host_window.hpp"
#include "host/input_devices.hpp"
#include "host/keyboard_keys.hpp"
#include "support/capture_request.hpp"

namespace velmora {
namespace {

// The fixed controller map, in KEYINPUT bit order.
constexpr std::array<SDL_GameControllerButton, kGbaKeyCount> kPadButtons = {
    SDL_CONTROLLER_BUTTON_A,           SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,       SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_UP,     SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER};

// The request each hotkey raises; the Turbo entry is sampled, not pressed.
bool HostInputFrame::*const kHotkeyRequests[kHotkeyCount] = {
    &HostInputFrame::fullscreen_toggle, &HostInputFrame::pause_toggle,        nullptr,
    &HostInputFrame::window_bigger,     &HostInputFrame::window_smaller,      &HostInputFrame::volume_up,
    &HostInputFrame::volume_down,       &HostInputFrame::display_perf_toggle, &HostInputFrame::solar_brighter,
    &HostInputFrame::solar_dimmer,      &HostInputFrame::solar_live,          &HostInputFrame::screenshot,
    &HostInputFrame::window_screenshot, &HostInputFrame::frame_advance,       &HostInputFrame::turbo_toggle,
    &HostInputFrame::turbo_faster,      &HostInputFrame::turbo_slower};

// Scancode 0 is SDL's unknown key, so an unbound entry never counts as held. The upper bound keeps
// a configured code from reading past the key array.
bool key_held(const HeldControls& held, int scancode) {
  return scancode > 0 && scancode < held.key_count && held.keys[scancode] != 0;
}

// SDL's reverse key lookup needs the video subsystem's keymap; the names
// table answers without it.
SDL_Scancode scancode_of_key(SDL_Keycode key) {
  const SDL_Scancode code = SDL_GetScancodeFromKey(key);
  return code != SDL_SCANCODE_UNKNOWN ? code : SDL_GetScancodeFromName(SDL_GetKeyName(key));
}

// Drops game keys, clicks and hotkey requests by starting from a default frame, whose keyinput
// 0x03FF means all ten keys are up. Quit, background and terminating are copied because the
// program must still react to them with the menu open.
HostInputFrame neutral_keeping_events(const HostInputFrame& frame) {
  HostInputFrame neutral;
  neutral.quit_requested = frame.quit_requested;
  neutral.background_requested = frame.background_requested;
  neutral.terminating = frame.terminating;
  neutral.unfocused = true;
  return neutral;
}

// While the renderer has a logical size (the native view), SDL delivers
// the mouse events of its window in its logical pixels; the mapping takes
// window pixels.
SDL_Event in_window_pixels(const SDL_Event& event, SDL_Renderer* renderer, SDL_Window* window) {
  // The size stays 0 by 0 without a renderer or a logical size, and the event is then returned
  // unchanged. Wheel events also pass unchanged, since handle_mouse reads no position from them.
  int lw = 0, lh = 0;
  if (renderer != nullptr) {
    SDL_RenderGetLogicalSize(renderer, &lw, &lh);
  }
  const bool motion = event.type == SDL_MOUSEMOTION;
  const bool button = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP;
  if (lw <= 0 || lh <= 0 || window == nullptr || !(motion || button) ||
      SDL_GetWindowFromID(motion ? event.motion.windowID : event.button.windowID) != window) {
    return event;
  }
  SDL_Event e = event;
  if (motion) {
    SDL_RenderLogicalToWindow(renderer, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y),
                              &e.motion.x, &e.motion.y);
  } else {
    SDL_RenderLogicalToWindow(renderer, static_cast<float>(e.button.x), static_cast<float>(e.button.y),
                              &e.button.x, &e.button.y);
  }
  return e;
}

} // namespace

// Converts in two steps, window to drawable, then drawable to frame. With a 480x320 window, a
// 960x640 drawable filled by the layout and a 240x160 frame, wx 100 becomes 200 drawable pixels
// and guest x 50. Any size below 1 returns the default point, which is not inside, and so avoids
// dividing by zero.
GuestPoint window_to_guest(int wx, int wy, int window_w, int window_h, int drawable_w, int drawable_h,
                           const PresentLayout& layout, int frame_w, int frame_h) {
  GuestPoint p;
  if (window_w < 1 || window_h < 1 || layout.w < 1 || layout.h < 1 || frame_w < 1 || frame_h < 1) {
    return p;
  }
  const double dx = static_cast<double>(wx) * drawable_w / window_w - layout.x;
  const double dy = static_cast<double>(wy) * drawable_h / window_h - layout.y;
  // Floor rather than a plain cast: a point just left of the view gives -0.5, which floors to -1
  // and counts as outside, while a cast would give 0 and count as inside.
  const auto gx = static_cast<int>(std::floor(dx * frame_w / layout.w));
  const auto gy = static_cast<int>(std::floor(dy * frame_h / layout.h));
  p.inside = gx >= 0 && gx < frame_w && gy >= 0 && gy < frame_h;
  p.x = std::clamp(gx, 0, frame_w - 1);
  p.y = std::clamp(gy, 0, frame_h - 1);
  return p;
}

HeldControls current_held_controls() {
  HeldControls held;
  held.keys = SDL_GetKeyboardState(&held.key_count);
  held.modifiers = static_cast<Uint16>(SDL_GetModState());
  held.ticks_ms = SDL_GetTicks();
  // SDL returns the movement since the previous call and resets it, so a second call within the
  // same frame would take motion away from the drag.
  held.mouse_buttons = SDL_GetRelativeMouseState(&held.mouse_dx, nullptr);
  return held;
}

HostInput::HostInput(const InputConfig& config, HostWindow& window, InputDevices* devices)
    : config_(config), window_(window), devices_(devices) {}

HostInputFrame HostInput::poll_input() {
  HostInputFrame frame;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (take_capture_hotkey(event)) {
      continue;
    }
    // Runs before the filter, so a filter that consumes the key release cannot leave space_held_
    // set.
    note_space_release(event);
    if (!(filter_ && filter_(event))) {
      handle_event(in_window_pixels(event, window_.renderer(), window_.window()), frame);
    }
  }
  // Touch state advances after the finger events are in and before sample reads pad_keys() from
  // it.
  window_.touch().tick();
  HeldControls held = current_held_controls();
  SDL_Window* sdl_window = window_.window();
  // Asked of the window directly; focused_ follows the focus events instead and serves only the
  // edge pinning. Without a window the frame counts as unfocused.
  held.focused = sdl_window != nullptr && (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  sample(held, devices_, frame);
  return frame;
}

// F11 comes before everything else, the menu included, while a capture
// folder is set; the press goes no further.
bool HostInput::take_capture_hotkey(const SDL_Event& event) const {
  if (!config_.capture_hotkey || event.type != SDL_KEYDOWN || event.key.keysym.sym != SDLK_F11) {
    return false;
  }
  // Key repeats are swallowed too, but only the first press toggles, so holding F11 does not flip
  // the capture on and off.
  if (event.key.repeat == 0) {
    request_capture_toggle();
  }
  return true;
}

// Space stops belonging to skipping once it is let go or the window loses
// the keyboard, whoever takes the event.
void HostInput::note_space_release(const SDL_Event& event) {
  if ((event.type == SDL_KEYUP && event.key.keysym.sym == SDLK_SPACE) ||
      (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)) {
    space_held_ = false;
  }
}

void HostInput::handle_event(const SDL_Event& event, HostInputFrame& frame) {
  switch (event.type) {
  case SDL_KEYDOWN:
    if (event.key.repeat == 0) {
      handle_key_press(event.key, frame);
    }
    break;
  case SDL_MOUSEMOTION:
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEWHEEL:
    handle_mouse(event, frame);
    break;
  case SDL_FINGERDOWN:
  case SDL_FINGERMOTION:
  case SDL_FINGERUP: {
    // SDL gives finger positions as fractions of the window, so the drawable size goes along with
    // them.
    const auto [dw, dh] = window_.drawable_size();
    window_.touch().on_finger(event.tfinger, dw, dh);
    break;
  }
  case SDL_WINDOWEVENT:
    if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
      frame.quit_requested = true;
    } else if (event.window.event == SDL_WINDOWEVENT_LEAVE && pointer_inside_) {
      pointer_inside_ = false;
      frame.mouse_moved = true;
      pointer_pinned_ = outside_scroll_ && focused_;
      if (pointer_pinned_) {
        pin_to_nearest_edge(frame);
      } else {
        frame.mouse_x = frame.mouse_y = kPointerOutside;
      }
    } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
      focused_ = true;
    } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
      focused_ = false;
      if (pointer_pinned_) { // outside an unfocused window: no more panning
        pointer_pinned_ = false;
        frame.mouse_moved = true;
        frame.mouse_x = frame.mouse_y = kPointerOutside;
      }
    }
    break;
  case SDL_QUIT:
    frame.quit_requested = true;
    break;
  case SDL_APP_WILLENTERBACKGROUND:
  case SDL_APP_DIDENTERBACKGROUND:
    if (!background_latched_) {
      background_latched_ = true;
      frame.background_requested = true;
    }
    break;
  case SDL_APP_WILLENTERFOREGROUND:
  case SDL_APP_DIDENTERFOREGROUND:
    background_latched_ = false;
    break;
  case SDL_APP_TERMINATING:
    frame.terminating = true;
    frame.quit_requested = true;
    break;
  case SDL_CONTROLLERDEVICEADDED:
    if (devices_ != nullptr) {
      devices_->on_added(event.cdevice.which);
    }
    break;
  case SDL_CONTROLLERDEVICEREMOVED:
    if (devices_ != nullptr) {
      devices_->on_removed(event.cdevice.which);
    }
    break;
  default:
    break;
  }
}

// Checks run from most to least specific and most of them return, so Escape and F1 to F9 never
// reach the configurable hotkeys. Key repeats were filtered out by handle_event.
void HostInput::handle_key_press(const SDL_KeyboardEvent& key, HostInputFrame& frame) {
  const SDL_Keycode code = key.keysym.sym;
  const Uint16 mod = key.keysym.mod;
  // Shift is not in the mask, so Shift+Space skips as well. space_held_ keeps Space away from the
  // game even if the offer ends before the key is released.
  if (code == SDLK_SPACE && skip_offer_ && (mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0) {
    frame.skip_intro = true; // the intro-skip offer is up
    space_held_ = true;
    return;
  }
  if (code == SDLK_SPACE && combat_skip_context_ && (mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0) {
    frame.skip_combat = true; // and the key goes on to the hotkeys
  }
  // The back key, and Backspace when the mouse plays a finger, go back.
  if (code == SDLK_AC_BACK || (code == SDLK_BACKSPACE && window_.touch().emulation())) {
    window_.touch().back();
    return;
  }
  if (code == SDLK_ESCAPE) {
    frame.quit_requested = true; // no settings menu to open
    return;
  }
  if (code >= SDLK_F1 && code <= SDLK_F9) {
    // SDL numbers F1 to F9 consecutively: F3 gives slot 3, which Shift+F3 saves and F3 alone
    // loads, whatever other modifiers are down.
    const int slot = static_cast<int>(code - SDLK_F1) + 1;
    ((mod & KMOD_SHIFT) != 0 ? frame.save_slot : frame.load_slot) = slot;
    return;
  }
  // There is no break, so two hotkeys with the same binding both raise their requests. The null
  // test skips the Turbo entry, which has no member to write through.
  for (int i = 0; i < kHotkeyCount; ++i) {
    if (kHotkeyRequests[i] != nullptr &&
        hotkey_matches(config_.hotkeys[static_cast<std::size_t>(i)], code, mod)) {
      frame.*kHotkeyRequests[i] = true;
    }
  }
}

// Without a window the size stays 0 and window_to_guest answers with a point that is not inside.
// The drawable size must be the one the layout was computed for, hence layout_drawable() here and
// not drawable_size().
GuestPoint HostInput::map_pointer(int wx, int wy) const {
  int ww = 0, wh = 0;
  if (window_.window() != nullptr) {
    SDL_GetWindowSize(window_.window(), &ww, &wh);
  }
  const auto [dw, dh] = window_.layout_drawable();
  return window_to_guest(wx, wy, ww, wh, dw, dh, window_.layout(), window_.frame_width(),
                         window_.frame_height());
}

void HostInput::handle_mouse(const SDL_Event& event, HostInputFrame& frame) {
  if (window_.touch().emulation()) {
    // The mouse is a finger: its left button comes back as touches, the
    // right and middle ones tap with two and three fingers.
    if (event.type == SDL_MOUSEBUTTONDOWN) {
      int ww = 0, wh = 0;
      if (window_.window() != nullptr) {
        SDL_GetWindowSize(window_.window(), &ww, &wh);
      }
      const auto [dw, dh] = window_.drawable_size();
      const float x =
          ww > 0 ? static_cast<float>(event.button.x) * static_cast<float>(dw) / static_cast<float>(ww) : 0;
      const float y =
          wh > 0 ? static_cast<float>(event.button.y) * static_cast<float>(dh) / static_cast<float>(wh) : 0;
      window_.touch().on_mouse_button(event.button, x, y);
    }
    return;
  }
  if (event.type == SDL_MOUSEMOTION) {
    // SDL can synthesize mouse events from touches; the fingers already arrive as finger events,
    // so handling both would count them twice.
    if (event.motion.which == SDL_TOUCH_MOUSEID) {
      return;
    }
    // Motion ignores the inside flag: over the border around the view the pointer takes the
    // clamped position at its edge. A real motion also ends any pinning.
    const GuestPoint p = map_pointer(event.motion.x, event.motion.y);
    pointer_inside_ = true;
    pointer_pinned_ = false;
    last_x_ = p.x;
    last_y_ = p.y;
    frame.mouse_moved = true;
    frame.mouse_x = p.x;
    frame.mouse_y = p.y;
  } else if (event.type == SDL_MOUSEBUTTONDOWN) {
    if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button < 1 || event.button.button > 3) {
      return;
    }
    const GuestPoint p = map_pointer(event.button.x, event.button.y);
    // Clicks on the border are dropped, unlike motion. The frame holds a single click, so the last
    // click or wheel step in a poll replaces earlier ones.
    if (p.inside) {
      frame.click_x = p.x;
      frame.click_y = p.y;
      frame.click_button = event.button.button;
      frame.clicks = std::max<int>(event.button.clicks, 1);
    }
  } else if (event.wheel.which != SDL_TOUCH_MOUSEID) {
    // Flipped scrolling reports the opposite sign, so it is turned back first. Each wheel event
    // becomes one click of button 4 or 5 at a fixed point, however far it scrolled and wherever
    // the pointer is.
    const int y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
    if (y != 0) {
      frame.click_x = 120;
      frame.click_y = 80;
      frame.click_button = y > 0 ? 4 : 5;
      frame.clicks = 1;
    }
  }
}

// The view edge nearest the pointer's last position takes it; along that
// edge it stays where it was.
void HostInput::pin_to_nearest_edge(HostInputFrame& frame) const {
  const int right = std::max(window_.frame_width() - 1, 0);
  const int bottom = std::max(window_.frame_height() - 1, 0);
  const int x = std::clamp(last_x_, 0, right), y = std::clamp(last_y_, 0, bottom);
  const int to_left = x, to_right = right - x, to_top = y, to_bottom = bottom - y;
  frame.mouse_x = x;
  frame.mouse_y = y;
  // In a 240x160 frame a last position of (200, 70) is 39 from the right edge and 70 from the top,
  // so the result is (239, 70). Ties prefer left or right over top or bottom, then left over right
  // and top over bottom.
  if (std::min(to_left, to_right) <= std::min(to_top, to_bottom)) {
    frame.mouse_x = to_left <= to_right ? 0 : right;
  } else {
    frame.mouse_y = to_top <= to_bottom ? 0 : bottom;
  }
}

bool HostInput::pad_active(int code, InputDevices* devices) const {
  if (devices == nullptr) {
    return false;
  }
  const PadBinding pad = decode_pad_code(code);
  switch (pad.kind) {
  case PadBinding::Button:
    return devices->button_down(static_cast<SDL_GameControllerButton>(pad.index));
  case PadBinding::Axis: {
    const int value = devices->axis(pad.index);
    // A stick counts only when pushed at least 16000 in the bound direction, so small drift does
    // nothing and the opposite direction needs its own binding.
    return pad.positive ? value >= 16000 : value <= -16000;
  }
  case PadBinding::None:
    break;
  }
  return false;
}

// Keyinput bits are active low: 0 means pressed. The keyboard gives the starting value, and
// controllers and touch then clear bits, so a key is down if any source holds it. The menu check
// comes last because it overrides everything gathered before.
void HostInput::sample(const HeldControls& held, InputDevices* devices, HostInputFrame& frame) {
  frame.keyinput = keyinput_from_keyboard(held.keys, held.key_count, config_);
  // Setting the bit releases the key. This happens before controllers and touch are merged, so a
  // button pressed there still reaches the game while Space is reserved.
  if (skip_offer_ || space_held_ || combat_skip_context_) {
    // Space belongs to skipping: a GBA key bound to it stays up.
    for (int key = 0; key < kGbaKeyCount; ++key) {
      if (config_.keys[static_cast<std::size_t>(key)] == SDL_SCANCODE_SPACE) {
        frame.keyinput = static_cast<std::uint16_t>(frame.keyinput | (1u << key));
      }
    }
  }
  if (devices != nullptr) {
    for (int key = 0; key < kGbaKeyCount; ++key) {
      if (devices->button_down(kPadButtons[static_cast<std::size_t>(key)])) {
        frame.keyinput = static_cast<std::uint16_t>(frame.keyinput & ~(1u << key));
      }
    }
  }
  // pad_keys() has a 1 for each pressed key, the reverse of keyinput, so its complement is used to
  // clear those bits.
  frame.keyinput = static_cast<std::uint16_t>(frame.keyinput & ~window_.touch().pad_keys());
  frame.unfocused = !held.focused;
  frame.left_drag = (held.mouse_buttons & SDL_BUTTON_LMASK) != 0 && !window_.touch().emulation();
  frame.relative_mouse_x = frame.left_drag ? held.mouse_dx : 0;
  frame.gyro_z = devices != nullptr ? devices->gyro_z() : 0.0f;

  const HotkeyBinding& turbo = config_.hotkeys[kHotkeyTurbo];
  // The hotkey is stored as a keycode but the held array is indexed by scancode, hence the
  // conversion; its modifiers must be held too. The assist key is already a scancode and ignores
  // modifiers.
  frame.turbo_held = (turbo.key != 0 && key_held(held, scancode_of_key(turbo.key)) &&
                      hotkey_matches(turbo, turbo.key, held.modifiers)) ||
                     key_held(held, config_.assist_fast_key) || pad_active(config_.assist_fast_pad, devices);
  // Updated on every sample, even with the menu open, so the pulse state keeps following the
  // control; the neutral frame then discards the result.
  frame.rewind_pulse = rewind_.update(key_held(held, config_.assist_rewind_key) ||
                                          pad_active(config_.assist_rewind_pad, devices),
                                      held.ticks_ms);

  // Cleared before the test below, so the first sample with nothing held already passes its frame
  // to the game. Until then, the press that closed the menu cannot act in the game.
  if (releasing_after_menu_ && !anything_held(held, devices)) {
    releasing_after_menu_ = false;
  }
  if (menu_open_ || releasing_after_menu_) {
    frame = neutral_keeping_events(frame);
  }
}

// Looks at every key, not just bound ones, so one unrelated key held down keeps the game on
// neutral input after the menu closes.
bool HostInput::anything_held(const HeldControls& held, InputDevices* devices) const {
  for (int i = 0; i < held.key_count; ++i) {
    if (held.keys[i] != 0) {
      return true;
    }
  }
  return held.mouse_buttons != 0 || (devices != nullptr && devices->any_control_active());
}

// Only a change from open to closed starts the wait for release; repeated calls with false leave a
// running game's input alone.
void HostInput::set_menu_open(bool open) {
  if (menu_open_ && !open) {
    releasing_after_menu_ = true;
  }
  menu_open_ = open;
}

} // namespace velmora
