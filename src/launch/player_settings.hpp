#pragma once
// The supported game's settings at start-up: the defaults with the
// environment, the command line's scale, volume, fullscreen and filter,
// "tessaly-settings.ini" from the program's folder, and last the
// environment switches that override the file. And what the window takes
// from them.

#include <string>

#include "game/combat_skip.hpp"
#include "game/marker_blending.hpp"
#include "game/native_fast_paths.hpp"
#include "game/panel_model_builder.hpp"
#include "host/host_devices.hpp"
#include "launch/launch_options.hpp"
#include "launch/startup_environment.hpp"
#include "ui/settings_file.hpp"

namespace velmora {

inline constexpr char kSettingsFileName[] = "tessaly-settings.ini";

SettingsRecord start_settings(const LaunchOptions& options, const StartupEnvironment& env,
                              const std::string& program_directory);

// VELMORA_FAST_PATH, VELMORA_NATIVE_GRAPHICS and VELMORA_NATIVE_AI, when
// set, over the settings (start_settings applies them too).
void apply_fast_path_environment(const StartupEnvironment& env, SettingsRecord& settings);
// The native fast paths the settings switch on.
FastPathSwitches fast_path_switches_from(const SettingsRecord& settings);

PresentationSettings presentation_from(const SettingsRecord& settings);

// The settings to the window and the audio output. The rate camera
// smoothing presents at becomes the process's presentation rate, which
// also sets how often the machine looks at the clock.
void apply_presentation(HostDevices& host, const SettingsRecord& settings);

// The HD panels the game layer builds models for.
PanelSwitches panel_switches_from(const SettingsRecord& settings);
// The combat skip's settings.
CombatSwitches combat_switches_from(const SettingsRecord& settings);
// The marker blending's settings (blend, sprite_cache).
MarkerSwitches marker_switches_from(const SettingsRecord& settings);
// The settings a video capture clip records with each frame.
std::uint64_t capture_setting_bits(const SettingsRecord& settings);

// The window mode to open with: the command line's, else borderless when
// the player chose fullscreen; 0 for a window.
int start_window_mode(const LaunchOptions& options, const SettingsRecord& settings);

// What the player changed with the window's own keys goes into the
// settings as the menu opens: mode, scale, filtering, fps, and the volume
// unless muted.
void sync_settings_from_host(SettingsRecord& settings, const HostDevices& host);

} // namespace velmora
