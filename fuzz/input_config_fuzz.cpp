// keybinds.ini and config.ini as a player may edit them: the same bytes
// serve as both files, so every section is read. Whatever they say, a key
// binding stays a keyboard scancode, a pad binding a code the controller
// poll knows, and a hotkey matches its own key with its own modifiers.

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "host/input_config.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
  static const fs::path dir = [] {
    const fs::path d = "/tmp/tessaly-input-config-fuzz-" + std::to_string(::getpid());
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

bool scancode(int code) { return code >= 0 && code < SDL_NUM_SCANCODES; }

bool pad_code(int code) {
  if (code == 0) {
    return true; // unbound
  }
  const velmora::PadBinding pad = velmora::decode_pad_code(code);
  switch (pad.kind) {
  case velmora::PadBinding::Button:
    return pad.index >= 0 && pad.index < SDL_CONTROLLER_BUTTON_MAX;
  case velmora::PadBinding::Axis:
    return pad.index >= 0 && pad.index < SDL_CONTROLLER_AXIS_MAX;
  case velmora::PadBinding::None:
    break;
  }
  return false;
}

void write(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write(scratch() / "keybinds.ini", data, size);
  write(scratch() / "config.ini", data, size);
  const velmora::InputConfig c = velmora::load_input_config(scratch().string(), true, 4);

  for (const SDL_Scancode key : c.keys) {
    if (!scancode(key)) {
      std::abort();
    }
  }
  if (!scancode(c.assist_rewind_key) || !scancode(c.assist_fast_key) || !pad_code(c.assist_rewind_pad) ||
      !pad_code(c.assist_fast_pad) || c.fast_forward_multiplier < 2 || c.fast_forward_multiplier > 10) {
    std::abort();
  }
  for (const velmora::HotkeyBinding& h : c.hotkeys) {
    if (h.key == 0) {
      if (h.ctrl || h.alt || h.shift) {
        std::abort(); // an unbound hotkey keeps no modifiers
      }
      continue;
    }
    const Uint16 held = static_cast<Uint16>((h.ctrl ? KMOD_LCTRL : 0) | (h.alt ? KMOD_LALT : 0) |
                                            (h.shift ? KMOD_LSHIFT : 0));
    if (!velmora::hotkey_matches(h, h.key, held)) {
      std::abort();
    }
  }
  return 0;
}
