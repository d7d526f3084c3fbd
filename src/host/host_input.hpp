#pragma once
// One poll of the host's input per frame: SDL events and the held keys,
// controller buttons, mouse and gyro become one HostInputFrame of GBA keys
// and requests for the frame loop.

#include <SDL.h>

#include <cstdint>
#include <functional>

#include "host/input_config.hpp"
#include "host/present_layout.hpp"

namespace velmora {

class HostWindow;
class InputDevices;

struct HostInputFrame {
  bool quit_requested = false;
  int click_x = -1, click_y = -1;
  int click_button = 0; // 1 left, 2 middle, 3 right, 4 wheel up, 5 wheel down
  int clicks = 1;
  bool unfocused = false;
  bool skip_combat = false, skip_intro = false;
  bool mouse_moved = false;
  int mouse_x = -1, mouse_y = -1; // -32768 once the pointer left the window
  std::uint16_t keyinput = 0x03FF;
  int save_slot = 0, load_slot = 0; // 1-9, 0 none
  bool solar_brighter = false, solar_dimmer = false, solar_live = false;
  bool turbo_held = false, rewind_pulse = false;
  bool fullscreen_toggle = false, pause_toggle = false;
  bool window_bigger = false, window_smaller = false;
  bool volume_up = false, volume_down = false;
  bool display_perf_toggle = false;
  bool screenshot = false, window_screenshot = false;
  bool frame_advance = false;
  bool turbo_toggle = false, turbo_faster = false, turbo_slower = false;
  int relative_mouse_x = 0;
  bool left_drag = false;
  float gyro_z = 0.0f;
  bool background_requested = false, terminating = false;
};

inline constexpr int kPointerOutside = -32768;

// Window coordinates to guest pixels: scaled to the drawable the layout was
// computed for, moved to the layout's origin and scaled to the frame.
struct GuestPoint {
  int x = 0, y = 0;
  bool inside = false; // before clamping into the view
};
GuestPoint window_to_guest(int wx, int wy, int window_w, int window_h, int drawable_w, int drawable_h,
                           const PresentLayout& layout, int frame_w, int frame_h);

// What the sampling reads besides the event queue; tests fill it in.
struct HeldControls {
  const Uint8* keys = nullptr; // SDL_GetKeyboardState
  int key_count = 0;
  Uint16 modifiers = 0;
  std::uint32_t ticks_ms = 0;
  std::uint32_t mouse_buttons = 0; // SDL_BUTTON masks
  int mouse_dx = 0;
  bool focused = true;
};
HeldControls current_held_controls();

class HostInput {
public:
  // `devices`: the controllers beside the window, null for none.
  HostInput(const InputConfig& config, HostWindow& window, InputDevices* devices = nullptr);

  // Drains the event queue and samples the held controls.
  HostInputFrame poll_input();

  // The two halves of a poll, separately for tests.
  void handle_event(const SDL_Event& event, HostInputFrame& frame);
  void sample(const HeldControls& held, InputDevices* devices, HostInputFrame& frame);

  // While the menu is open, and after it closes until every key, button
  // and stick is released, the game gets the neutral frame.
  void set_menu_open(bool open);
  // Sees every event first; an event it returns true for goes no further
  // (the pause menu takes the input while it is open).
  void set_event_filter(std::function<bool(const SDL_Event&)> filter) { filter_ = std::move(filter); }

  const InputConfig& config() const { return config_; }

  // The `outside_scroll` setting: a pointer that leaves the focused window
  // stays pinned to the nearest edge of the view, so edge panning goes on.
  void set_outside_scroll(bool on) { outside_scroll_ = on; }

  // While the intro skip is offered, Space (without Ctrl, Alt or GUI) asks
  // for it instead of reaching the game.
  void set_skip_offer(bool on) { skip_offer_ = on; }
  // While a fight is on with the combat_skip_button setting, Space (without
  // Ctrl, Alt or GUI) asks to skip it instead of reaching the game.
  void set_combat_skip_context(bool on) { combat_skip_context_ = on; }

private:
  std::function<bool(const SDL_Event&)> filter_;
  void handle_key_press(const SDL_KeyboardEvent& key, HostInputFrame& frame);
  bool take_capture_hotkey(const SDL_Event& event) const;
  void note_space_release(const SDL_Event& event);
  void handle_mouse(const SDL_Event& event, HostInputFrame& frame);
  bool pad_active(int code, InputDevices* devices) const;
  bool anything_held(const HeldControls& held, InputDevices* devices) const;
  GuestPoint map_pointer(int wx, int wy) const;
  void pin_to_nearest_edge(HostInputFrame& frame) const;

  InputConfig config_;
  HostWindow& window_;
  InputDevices* devices_;
  RewindPulse rewind_;
  bool pointer_inside_ = false;
  bool outside_scroll_ = false;
  bool focused_ = true;         // as the window's focus events last said
  bool pointer_pinned_ = false; // left the window, held at an edge
  int last_x_ = 0, last_y_ = 0; // the pointer's last position in frame pixels
  bool skip_offer_ = false;
  bool combat_skip_context_ = false;
  bool space_held_ = false; // pressed for skipping, not yet let go
  bool background_latched_ = false;
  bool menu_open_ = false;
  bool releasing_after_menu_ = false;
};

} // namespace velmora
