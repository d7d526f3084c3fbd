/*
 * Builds the key bindings in layers: the built-in defaults come first, then each recognised line
 * of the two INI files overwrites one entry, so a missing file or key leaves its default standing.
 * Both files go through one line reader, which hands trimmed key and value pairs to a callback for
 * the wanted section. The remaining functions interpret the results while the program runs:
 * matching a key press to a hotkey, decoding a pad code, and turning a held key into timed pulses.
 */
#include "host/input_config.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/file_bytes.hpp"
#include "support/text.hpp"

namespace velmora {

namespace {

// The order must follow GbaKey: the index of a matching name is also the slot written in
// InputConfig::keys.
constexpr const char* kKeyNames[kGbaKeyCount] = {"a",    "b",  "select", "start", "right",
                                                 "left", "up", "down",   "r",     "l"};
// Same order as the Hotkey enum, since the index found here selects the slot in
// InputConfig::hotkeys.
constexpr const char* kHotkeyNames[kHotkeyCount] = {
    "Fullscreen",       "Pause",        "Turbo",         "WindowBigger", "WindowSmaller", "VolumeUp",
    "VolumeDown",       "DisplayPerf",  "SolarBrighter", "SolarDimmer",  "SolarLive",     "Screenshot",
    "WindowScreenshot", "FrameAdvance", "TurboToggle",   "TurboFaster",  "TurboSlower"};

// Extra names a [player1] value may use when SDL does not know it.
SDL_Scancode fallback_scancode(std::string name) {
  // The value is lowered once, so the table's names must stay in lower case. The numbers are SDL
  // scancodes.
  name = to_lower_ascii(std::move(name));
  static constexpr std::pair<const char*, int> kNames[] = {
      {"enter", 40},     {"return", 40}, {"tab", 43},    {"space", 44},    {"lshift", 225},
      {"rshift", 229},   {"lctrl", 224}, {"rctrl", 228}, {"lalt", 226},    {"ralt", 230},
      {"backslash", 49}, {"escape", 41}, {"esc", 41},    {"backspace", 42}};
  for (const auto& [n, code] : kNames) {
    if (name == n) {
      return static_cast<SDL_Scancode>(code);
    }
  }
  return SDL_SCANCODE_UNKNOWN;
}

SDL_Scancode parse_scancode(const std::string& value) {
  const SDL_Scancode code = SDL_GetScancodeFromName(value.c_str());
  return code != SDL_SCANCODE_UNKNOWN ? code : fallback_scancode(value);
}

// Reads key=value lines of `section` (case-insensitive) from `text`.
template <typename Apply> void read_section(const std::string& text, std::string_view section, Apply apply) {
  std::istringstream in(text);
  std::string raw;
  bool inside = false;
  while (std::getline(in, raw)) {
    // Only the first 511 bytes of a line count; the rest is dropped, not read as another line.
    if (raw.size() > 511) {
      raw.resize(511);
    }
    std::string_view line = raw;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      line.remove_prefix(1);
    }
    while (!line.empty() &&
           (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n')) {
      line.remove_suffix(1);
    }
    if (line.empty() || line.front() == '#' || line.front() == ';') {
      continue;
    }
    if (line.front() == '[') {
      const auto close = line.find(']');
      // A header without its closing bracket still works: "[KeyMap" and "[KeyMap]" both give the
      // six characters "KeyMap".
      inside = equals_ignoring_case(
          line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1), section);
      continue;
    }
    const auto eq = line.find('=');
    if (!inside || eq == std::string_view::npos) {
      continue;
    }
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) {
      key.remove_suffix(1);
    }
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    // A '#' starts a comment inside a value too, so "Tab # fast" gives "Tab". The cut comes before
    // the trailing blanks are trimmed, or the blank before the '#' would stay in the key name. A
    // ';' is special only at the start of a line.
    if (const auto hash = value.find('#'); hash != std::string_view::npos) {
      value = value.substr(0, hash);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
      value.remove_suffix(1);
    }
    // Empty values and repeated keys are passed on as well, so the last line for a key wins.
    apply(key, std::string(value));
  }
}

} // namespace

HotkeyBinding parse_hotkey(std::string_view text) {
  HotkeyBinding b;
  // Passes repeat until one strips nothing, which lets the modifiers come in any order:
  // "Shift+Ctrl+P" loses "Shift+" in the first pass and "Ctrl+" in the second. The prefixes are
  // case-sensitive.
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const auto& [prefix, flag] :
         {std::pair<std::string_view, bool HotkeyBinding::*>{"Ctrl+", &HotkeyBinding::ctrl},
          {"Alt+", &HotkeyBinding::alt},
          {"Shift+", &HotkeyBinding::shift}}) {
      if (text.starts_with(prefix)) {
        b.*flag = true;
        text.remove_prefix(prefix.size());
        stripped = true;
      }
    }
  }
  b.key = text.empty() ? 0 : SDL_GetKeyFromName(std::string(text).c_str());
  // An unknown key drops the modifiers already read too, so an unbound result is always the plain
  // default.
  if (b.key == 0) {
    return HotkeyBinding{};
  }
  return b;
}

bool hotkey_matches(const HotkeyBinding& binding, SDL_Keycode pressed, Uint16 modifiers) {
  // The test for 0 comes first because an unbound hotkey would otherwise match a press SDL reports
  // as keycode 0.
  if (binding.key == 0 || binding.key != pressed) {
    return false;
  }
  // Either the left or the right key satisfies a modifier, and lock keys are ignored. Because a
  // modifier the binding lacks must be up, Shift+F12 does not also trigger the hotkey bound to
  // F12.
  return ((modifiers & KMOD_CTRL) != 0) == binding.ctrl && ((modifiers & KMOD_ALT) != 0) == binding.alt &&
         ((modifiers & KMOD_SHIFT) != 0) == binding.shift;
}

InputConfig default_input_config(bool assist_default, int fast_forward_default) {
  InputConfig c;
  // Listed in GbaKey order: A is X, B is Z, Select is right Shift, Start is Return, and so on to R
  // and L.
  c.keys = {SDL_SCANCODE_X,    SDL_SCANCODE_Z,  SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RETURN, SDL_SCANCODE_RIGHT,
            SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN,   SDL_SCANCODE_V,      SDL_SCANCODE_C};
  // Hotkeys not assigned here keep key 0 and stay unbound until the [KeyMap] section names them.
  c.hotkeys[kHotkeyFullscreen] = parse_hotkey("Alt+Return");
  c.hotkeys[kHotkeyPause] = parse_hotkey("Shift+P");
  c.hotkeys[kHotkeyTurbo] = parse_hotkey("Tab");
  c.hotkeys[kHotkeyDisplayPerf] = parse_hotkey("F");
  c.hotkeys[kHotkeyScreenshot] = parse_hotkey("F12");
  c.hotkeys[kHotkeyWindowScreenshot] = parse_hotkey("Shift+F12");
  c.assist_tools = assist_default;
  c.fast_forward_multiplier = std::clamp(fast_forward_default, 2, 10);
  return c;
}

InputConfig load_input_config(const std::string& directory, bool assist_default, int fast_forward_default) {
  InputConfig c = default_input_config(assist_default, fast_forward_default);
  const std::string base = directory.empty() ? "." : directory;
  const std::string keybinds = read_optional_text_file(base + "/keybinds.ini");
  const std::string config = read_optional_text_file(base + "/config.ini");
  // An empty value unbinds on purpose; any other name no key has is a typo.
  auto unknown = [&](const char* file, const std::string& value, const char* binding, const char* what) {
    if (!value.empty()) {
      c.warnings.push_back(std::string(file) + ": unknown key '" + value + "' for " + binding + "; that " +
                           what + " is unbound");
    }
  };
  read_section(keybinds, "player1", [&](std::string_view key, const std::string& value) {
    for (int i = 0; i < kGbaKeyCount; ++i) {
      if (equals_ignoring_case(key, kKeyNames[i])) {
        // The default is overwritten even when the name is unknown, so a typo leaves the key
        // unbound instead of falling back.
        c.keys[static_cast<std::size_t>(i)] = parse_scancode(value);
        if (c.keys[static_cast<std::size_t>(i)] == SDL_SCANCODE_UNKNOWN) {
          unknown("keybinds.ini", value, kKeyNames[i], "GBA key");
        }
      }
    }
  });
  read_section(config, "KeyMap", [&](std::string_view key, const std::string& value) {
    for (int i = 0; i < kHotkeyCount; ++i) {
      if (equals_ignoring_case(key, kHotkeyNames[i])) {
        c.hotkeys[static_cast<std::size_t>(i)] = parse_hotkey(value);
        if (c.hotkeys[static_cast<std::size_t>(i)].key == 0) {
          unknown("config.ini", value, kHotkeyNames[i], "hotkey");
        }
      }
    }
  });
  read_section(config, "Launcher", [&](std::string_view key, const std::string& value) {
    // A number that is malformed or outside its key's range leaves the
    // default: a key number indexes the keyboard state.
    long n = 0;
    if (!parse_decimal_int32(value, n)) {
      return;
    }
    const bool scancode = n >= 0 && n < SDL_NUM_SCANCODES;
    // Code 0 decodes to no control but is accepted, so the file can clear a pad binding; other
    // codes must name a button or axis.
    const bool pad_code = n == 0 || decode_pad_code(static_cast<int>(n)).kind != PadBinding::None;
    if (equals_ignoring_case(key, "assist_tools")) {
      c.assist_tools = n != 0;
    } else if (equals_ignoring_case(key, "assist_fast_forward_multiplier")) {
      // An out-of-range multiplier is pulled to the nearest limit, not ignored: 1 becomes 2 and 50
      // becomes 10.
      c.fast_forward_multiplier = static_cast<int>(std::clamp(n, 2L, 10L));
    } else if (equals_ignoring_case(key, "assist_rewind_key") && scancode) {
      c.assist_rewind_key = static_cast<SDL_Scancode>(n);
    } else if (equals_ignoring_case(key, "assist_fast_key") && scancode) {
      c.assist_fast_key = static_cast<SDL_Scancode>(n);
    } else if (equals_ignoring_case(key, "assist_rewind_pad") && pad_code) {
      c.assist_rewind_pad = static_cast<int>(n);
    } else if (equals_ignoring_case(key, "assist_fast_pad") && pad_code) {
      c.assist_fast_pad = static_cast<int>(n);
    }
  });
  for (const std::string& line : c.warnings) {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  return c;
}

PadBinding decode_pad_code(int code) {
  if (code >= 1 && code <= 21) {
    return {PadBinding::Button, code - 1, false};
  }
  // The index limit makes 111 the highest axis code: 109 is axis 4 positive, 111 is axis 5
  // positive, and 112 would be axis 6, so it decodes to None, as do 22 to 99.
  if (code >= 100 && (code - 100) / 2 <= 5) {
    return {PadBinding::Axis, (code - 100) / 2, (code % 2) == 1};
  }
  return {};
}

bool RewindPulse::update(bool held, std::uint32_t ticks_ms) {
  if (!held) {
    holding_ = false;
    return false;
  }
  // A new press pulses at once, and releasing the key clears the state so the next press does too.
  if (!holding_) {
    holding_ = true;
    next_ms_ = ticks_ms + 500;
    return true;
  }
  // The signed difference keeps the comparison right when the 32-bit millisecond counter wraps to
  // 0.
  if (static_cast<std::int32_t>(ticks_ms - next_ms_) >= 0) {
    // Stepping from the planned time, not from now, keeps lateness from adding up: pressed at
    // 1000, a pulse at 1510 still puts the next at 2000.
    next_ms_ += 500;
    return true;
  }
  return false;
}

} // namespace velmora
