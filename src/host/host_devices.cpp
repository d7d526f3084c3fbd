/*
 * Starts and stops the window, controllers and audio together, hands them the player's settings
 * and holds the program while it is in the background. Only a window that fails to open makes the
 * start fail. Muting sends volume 0 and leaves the stored setting alone.
 */
#include "host/host_devices.hpp"

#include "host/host_log.hpp"
#include "host/host_touch.hpp"

namespace velmora {

using host_detail::log_line;

bool HostDevices::open(const HostWindowOptions& window_options, const AudioSwitches& audio_switches) {
  if (!window.create(window_options)) {
    return false;
  }
  input.open();
  audio.open(audio_switches);
  return true;
}

void HostDevices::close() {
  audio.close();
  input.close();
  window.shutdown();
}

void apply_player_settings(HostDevices& host, const PresentationSettings& settings) {
  host.window.apply_settings(settings);
  host.audio.set_volume(settings.mute ? 0 : settings.volume);
  host.audio.set_channels(settings.stereo ? 2 : 1);
}

bool suspend_in_background(HostAudio& audio, HostTouch* touch) {
  log_line("host_window: background \xE2\x80\x94 emulation suspended\n");
  audio.pause_audio(true);
  // The loop below discards the finger events that arrive meanwhile, so touches are ended before
  // it starts.
  if (touch != nullptr) {
    touch->cancel_all();
  }
  SDL_Event event;
  // SDL_WaitEvent returns 0 on an error; that ends the loop like a quit, with the audio still
  // paused.
  while (SDL_WaitEvent(&event) != 0) {
    if (event.type == SDL_APP_DIDENTERFOREGROUND) {
      // Queued audio would be stale; the bridge simply plays on.
      if (audio.direct_queue()) {
        audio.clear_audio();
      }
      audio.pause_audio(false);
      log_line("host_window: %s\n", "foreground \xE2\x80\x94 emulation resumed");
      return true;
    }
    if (event.type == SDL_QUIT || event.type == SDL_APP_TERMINATING) {
      break;
    }
  }
  log_line("host_window: %s\n", "terminated while suspended");
  return false;
}

} // namespace velmora
