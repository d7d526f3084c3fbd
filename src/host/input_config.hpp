#pragma once
// Key bindings: the built-in defaults, "keybinds.ini" [player1] and
// "config.ini" [KeyMap] and [Launcher] next to the program; hotkey matching,
// controller pad codes and the rewind key's repeat.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// KEYINPUT bit order.
enum GbaKey : int {
  kKeyA,
  kKeyB,
  kKeySelect,
  kKeyStart,
  kKeyRight,
  kKeyLeft,
  kKeyUp,
  kKeyDown,
  kKeyR,
  kKeyL
};
inline constexpr int kGbaKeyCount = 10;

enum Hotkey : int {
  kHotkeyFullscreen,
  kHotkeyPause,
  kHotkeyTurbo,
  kHotkeyWindowBigger,
  kHotkeyWindowSmaller,
  kHotkeyVolumeUp,
  kHotkeyVolumeDown,
  kHotkeyDisplayPerf,
  kHotkeySolarBrighter,
  kHotkeySolarDimmer,
  kHotkeySolarLive,
  // The player's additions after the eleven above.
  kHotkeyScreenshot,       // the guest picture at its own size
  kHotkeyWindowScreenshot, // the window as shown
  kHotkeyFrameAdvance,     // one guest frame while paused
  kHotkeyTurboToggle,      // fast-forward on until pressed again
  kHotkeyTurboFaster,      // fast-forward multiplier + 1
  kHotkeyTurboSlower,      // fast-forward multiplier - 1
};
inline constexpr int kHotkeyCount = 17;

struct HotkeyBinding {
  SDL_Keycode key = 0; // 0: unbound
  bool ctrl = false, alt = false, shift = false;
};

struct InputConfig {
  std::array<SDL_Scancode, kGbaKeyCount> keys{};
  std::array<HotkeyBinding, kHotkeyCount> hotkeys{};
  bool assist_tools = true;
  int fast_forward_multiplier = 4;
  SDL_Scancode assist_rewind_key = static_cast<SDL_Scancode>(30); // the "1" key
  SDL_Scancode assist_fast_key = static_cast<SDL_Scancode>(31);   // the "2" key
  int assist_rewind_pad = 109;
  int assist_fast_pad = 111;
  // F11 starts and stops a video capture clip (a capture folder is set).
  bool capture_hotkey = false;
  // One line per key name the files gave that no key has (the binding it
  // was meant for is left unbound); printed when the files are read.
  std::vector<std::string> warnings;
};

InputConfig default_input_config(bool assist_default, int fast_forward_default);

// Defaults, then the two files in `directory` (missing files are skipped);
// unknown key names are reported on standard error.
InputConfig load_input_config(const std::string& directory, bool assist_default, int fast_forward_default);

// A [KeyMap] value such as "Ctrl+Shift+P"; unknown names unbind.
HotkeyBinding parse_hotkey(std::string_view text);

// Whether a key press matches: same key, and each modifier class held
// exactly when the binding has it.
bool hotkey_matches(const HotkeyBinding& binding, SDL_Keycode pressed, Uint16 modifiers);

// Pad codes: 1-21 a controller button (code - 1); 100 and above an axis
// (code - 100) / 2, odd codes pushed positive (>= 16000), even negative.
struct PadBinding {
  enum Kind { None, Button, Axis } kind = None;
  int index = 0;
  bool positive = false;
};
PadBinding decode_pad_code(int code);

// The rewind key repeats every 500 ms while held.
class RewindPulse {
public:
  // True on the frames that pulse.
  bool update(bool held, std::uint32_t ticks_ms);

private:
  bool holding_ = false;
  std::uint32_t next_ms_ = 0;
};

} // namespace velmora
