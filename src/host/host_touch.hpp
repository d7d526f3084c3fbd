#pragma once
// The window's half of touch input: SDL's finger events, split between the
// on-screen pad (a finger whose down lands on a button holds its keys,
// sliding from button to button) and the touch layer (every other finger);
// touch emulation's mouse buttons and the back key as gestures; the pad's
// geometry for its hit test, its drawing and its log line.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/host_switches.hpp"
#include "host/present_layout.hpp"
#include "touch/touch_layer.hpp"
#include "touch/touch_pad.hpp"

namespace velmora {

// Where the window shows the picture, as the pad and the layer need it.
struct TouchPresentation {
  int drawable_w = 0, drawable_h = 0; // the pointer mapping's drawable
  PresentLayout layout;
  int frame_w = 240, frame_h = 160;
  std::array<unsigned, 4> margins{}; // left, top, right, bottom
};

class HostTouch {
public:
  explicit HostTouch(TouchLayer& layer = touch_layer()) : layer_(layer) {}

  // At the window's creation: the switches and the display's pixels per
  // millimetre (the touch DPI switch wins).
  void configure(const TouchSwitches& switches, float display_px_per_mm);
  // At start-up, after the window exists: touch emulation on or off, and
  // the text of config.ini (empty when there is none). Logs the settings.
  void set_up(bool emulation, std::string_view config_text);

  // Finger events are taken while touch controls or emulation are on.
  bool active() const { return controls_ || emulation_; }
  bool emulation() const { return emulation_; }
  bool controls() const { return controls_; }
  bool pad_shown() const { return controls_ && pad_visible_; }
  bool visibility_saved() const { return visibility_saved_; }
  float px_per_mm() const { return px_per_mm_; }
  const std::array<int, 4>& insets() const { return insets_; }

  // A new presentation: the layer gets its geometry.
  void present_at(const TouchPresentation& presentation);
  const TouchPresentation& presentation() const { return presentation_; }
  TouchPadGeometry pad_geometry() const;
  // The pad's log line, when it is shown.
  void log_pad() const;

  // SDL_FINGERDOWN, SDL_FINGERMOTION and SDL_FINGERUP; `drawable_w` x
  // `drawable_h` is what the normalised position scales to.
  void on_finger(const SDL_TouchFingerEvent& finger, int drawable_w, int drawable_h);
  // Under touch emulation: the right button taps with two fingers, the
  // middle one with three, at (x, y) in drawable pixels.
  void on_mouse_button(const SDL_MouseButtonEvent& button, float x, float y);
  // The back key, and Backspace under emulation.
  void back();
  void tick();
  // The window goes to the background: every pointer ends, every pad
  // button lets go.
  void cancel_all();

  // The keys the pad's fingers hold (KEYINPUT bits, set when held).
  std::uint16_t pad_keys() const { return fingers_.held(); }
  TouchLayer& layer() { return layer_; }

private:
  TouchLayer& layer_;
  bool controls_ = false, emulation_ = false;
  bool pad_visible_ = false, visibility_saved_ = false;
  std::optional<std::pair<float, float>> toggle_;
  float px_per_mm_ = 96.0f / 25.4f;
  std::array<int, 4> insets_{};
  TouchPresentation presentation_;
  TouchPadFingers fingers_;
};

} // namespace velmora
