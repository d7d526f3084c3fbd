/*
 * Builds the start-up settings in layers and translates the resulting record into the smaller
 * structures that the window, the audio and the game layer take. start_settings produces the
 * record and the other functions read from it, except sync_settings_from_host, which copies the
 * window's present state back into it. None of them keeps state of its own.
 */
#include "launch/player_settings.hpp"

#include <algorithm>

#include "runtime/clock.hpp"
#include "support/presentation_rate.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

SettingsRecord start_settings(const LaunchOptions& options, const StartupEnvironment& env,
                              const std::string& program_directory) {
  SettingsRecord s = starting_settings(env.game.settings);
  // The command line is brought into range here: a scale of 12 becomes 8 and 0 becomes 1. The
  // volume is compared as unsigned, so only its upper limit of 100 needs a check.
  s.scale = std::clamp<std::int32_t>(options.scale, 1, 8);
  s.volume = static_cast<std::int32_t>(std::min<std::uint32_t>(options.volume, 100));
  s.fullscreen = options.fullscreen_mode != 0;
  s.smooth = options.linear_filter;
  // The file is read after the command line, so a value it holds replaces the option, and before
  // the switches below, which replace the file's value in turn.
  load_settings(s, path_to_utf8(path_from_utf8(program_directory) / kSettingsFileName));
  if (env.mouse) {
    s.mouse = *env.mouse;
  }
  if (env.frame_blend) {
    s.blend = *env.frame_blend;
  }
  if (env.skip_combat) {
    s.skip_combat = *env.skip_combat;
  }
  apply_fast_path_environment(env, s);
  return s;
}

void apply_fast_path_environment(const StartupEnvironment& env, SettingsRecord& s) {
  // An unset switch falls back to the record's own value, so applying the environment a second
  // time changes nothing.
  s.fast_path = env.fast_path.value_or(s.fast_path);
  s.native_graphics = env.native_graphics.value_or(s.native_graphics);
  s.native_ai = env.native_ai.value_or(s.native_ai);
}

FastPathSwitches fast_path_switches_from(const SettingsRecord& settings) {
  return FastPathSwitches{settings.fast_path, settings.native_graphics, settings.native_ai};
}

PresentationSettings presentation_from(const SettingsRecord& s) {
  PresentationSettings p;
  p.camera_smoothing = s.camera_smoothing;
  p.presentation_hz = s.presentation_hz;
  p.smooth = s.smooth;
  p.blend = s.blend;
  p.volume = s.volume;
  p.mute = s.mute;
  p.stereo = s.stereo;
  p.fps = s.fps;
  return p;
}

void apply_presentation(HostDevices& host, const SettingsRecord& settings) {
  apply_player_settings(host, presentation_from(settings));
  // With smoothing off, or with a rate that is_presentation_rate rejects, the heartbeat stays as
  // it was configured before.
  if (settings.camera_smoothing && is_presentation_rate(settings.presentation_hz)) {
    runtime_configure_heartbeat(settings.presentation_hz);
  }
}

PanelSwitches panel_switches_from(const SettingsRecord& settings) {
  return PanelSwitches{settings.hd_unit_panel, settings.hd_command_panel, settings.hd_battle_menus};
}

CombatSwitches combat_switches_from(const SettingsRecord& settings) {
  return CombatSwitches{settings.skip_combat, settings.combat_skip_button, settings.fast_combat_skip,
                        settings.damage_numbers};
}

MarkerSwitches marker_switches_from(const SettingsRecord& settings) {
  return MarkerSwitches{settings.blend, settings.sprite_cache};
}

std::uint64_t capture_setting_bits(const SettingsRecord& settings) {
  std::uint64_t bits = 0;
  bits |= settings.expanded_view ? kCaptureExpandedView : 0;
  bits |= settings.blend ? kCaptureBlend : 0;
  bits |= settings.hd_unit_panel ? kCaptureUnitPanel : 0;
  bits |= settings.hd_command_panel ? kCaptureCommandPanel : 0;
  bits |= settings.hd_battle_menus ? kCaptureBattleMenus : 0;
  bits |= settings.hd_portraits ? kCapturePortraits : 0;
  return bits;
}

int start_window_mode(const LaunchOptions& options, const SettingsRecord& settings) {
  // A nonzero mode from the command line passes through unchanged, so 2 stays 2 whatever the
  // settings say. A 0 means no choice was made, not a window: with settings.fullscreen on, the
  // result is 1.
  return options.fullscreen_mode != 0 ? options.fullscreen_mode : (settings.fullscreen ? 1 : 0);
}

void sync_settings_from_host(SettingsRecord& s, const HostDevices& host) {
  s.fullscreen = host.window.window_mode() != 0;
  s.scale = host.window.window_scale();
  s.smooth = host.window.linear_filtering();
  s.fps = host.window.fps_in_title();
  if (!s.mute) {
    s.volume = host.audio.volume();
  }
}

} // namespace velmora
