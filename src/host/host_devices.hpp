#pragma once
// What the player sees, hears and holds: the window and, beside it, the
// audio output and the game controllers. The window opens first (it starts
// SDL's video, audio and controller subsystems); the others follow and may
// fail without stopping the program. They close in reverse.

#include "host/host_audio.hpp"
#include "host/host_window.hpp"
#include "host/input_devices.hpp"

namespace velmora {

class HostTouch;

struct HostDevices {
  HostWindow window;
  InputDevices input;
  HostAudio audio;

  HostDevices() = default;
  HostDevices(const HostDevices&) = delete;
  HostDevices& operator=(const HostDevices&) = delete;
  ~HostDevices() { close(); }

  bool open(const HostWindowOptions& window_options, const AudioSwitches& audio_switches = {});
  void close();
};

// The player's settings: presentation to the window, volume to the audio.
void apply_player_settings(HostDevices& host, const PresentationSettings& settings);

// Blocks while the program is in the background, the audio paused and
// every touch (with `touch`) ended; false when it was told to end meanwhile.
bool suspend_in_background(HostAudio& audio, HostTouch* touch = nullptr);

} // namespace velmora
