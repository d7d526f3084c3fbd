/*
 * Runs one session from the command line to the exit status. Settings are layered first, then the
 * BIOS and ROM are located, loaded and checked, and then the machine, savestates, scripted input
 * and game layer are built on top of them. From there control goes to the TCP debug mode, the
 * windowed loop or the headless loop; the last two meet again to write the final output. The parts
 * hold pointers and references to one another, so the order in which the locals are declared is
 * also the order that keeps them valid.
 */
#include "launch/main_run.hpp"
#include "launch/touch_setup.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "game/game_layer.hpp"
#include "game/intro_skip.hpp"
#include "game/portrait_signature.hpp"
#include "game/ui_font.hpp"
#include "gba/gba_ppu.hpp"
#include "launch/bios_image.hpp"
#include "launch/command_line.hpp"
#include "launch/frame_loop.hpp"
#include "launch/game_config.hpp"
#include "launch/host_environment.hpp"
#include "launch/input_automation.hpp"
#include "launch/launch_options.hpp"
#include "launch/observe_server.hpp"
#include "launch/player_settings.hpp"
#include "launch/portrait_setup.hpp"
#include "launch/rom_header.hpp"
#include "launch/session.hpp"
#include "launch/startup_environment.hpp"
#include "launch/tcp_debug_mode.hpp"
#include "launch/usage_text.hpp"
#include "persist/save_path.hpp"
#include "persist/savestate_services.hpp"
#include "platform/environment.hpp"
#include "support/digest.hpp"
#include "support/text.hpp"
#include "support/utf8_path.hpp"
#include "ui/hd_panel_layers.hpp"
#include "ui/osd_messages.hpp"
#include "ui/pause_menu.hpp"
#include "ui/portrait_layer.hpp"
#include "ui/touch_pad_layer.hpp"

namespace velmora {

namespace {

constexpr int kExitFailure = 1;

void report(const std::string& error) { std::fprintf(stderr, "[velmora:runtime] %s\n", error.c_str()); }

// Everything the start-up has established so far.
struct Startup {
  // A reference, so the caller's profile must outlive this object; program_entry keeps it as a
  // local until main_run returns.
  const LaunchProfile& profile;
  std::string program_path;
  LaunchOptions options;
  BiosImage bios;
  std::vector<std::uint8_t> rom;
  std::string rom_sha1;
  RomHeaderInfo header;
};

// A ROM named without --rom would be read as the configuration.
bool names_a_rom(const std::string& path) {
  // Lowercasing first makes "GAME.GBA" count as well as "game.gba".
  const std::string extension = to_lower_ascii(path_to_utf8(path_from_utf8(path).extension()));
  return extension == ".gba" || extension == ".agb" || extension == ".bin";
}

// Goes over the arguments twice: a first scan finds the configuration path, and the full parse
// comes after the file is read so that command line values override the file's.
bool read_configuration(int argc, const char* const* argv, Startup& s) {
  pre_scan_config(argc, argv, s.options);
  if (names_a_rom(s.options.config_path)) {
    report(s.options.config_path +
           " is a ROM or BIOS, not a configuration file: give it with --rom or --bios");
    return false;
  }
  std::string error;
  if (!load_game_config(s.options, error)) {
    // A missing file was already reported by the error text alone; only a
    // file that exists but cannot be used stops the start-up.
    if (std::filesystem::exists(path_from_utf8(s.options.config_path))) {
      report(error);
      return false;
    }
  }
  if (!parse_command_line(argc, argv, s.options, error)) {
    report(error);
    return false;
  }
  return true;
}

// Gives a factor that is fit to multiply by: zero, negative, infinite and NaN calibrations all
// become 1, which leaves the user's sensitivity unchanged.
float gyro_calibration(const Startup& s) {
  const float raw = s.profile.descriptor.gyro_calibration;
  return std::isfinite(raw) && raw > 0.0f ? raw : 1.0f;
}

void report_gyro_calibration(const Startup& s) {
  const float calibration = gyro_calibration(s);
  if (s.profile.descriptor.report_gyro_sensitivity && calibration != 1.0f) {
    const double user = s.options.gyro_sensitivity;
    // With a user value of 0.25 and a calibration of 2 this prints an effective 0.50x, the same
    // product the frame loop is given.
    std::fprintf(stderr, "gyro_sensitivity: user=%.2fx calibration=%.2f effective=%.2fx\n", user,
                 static_cast<double>(calibration), user * calibration);
  }
}

// Settles the BIOS first and then the ROM, and writes each accepted path back into the options,
// where the loading steps pick it up. The ROM request carries the descriptor's digest, while
// load_rom compares with the digest in the options, so a ROM has to satisfy both.
bool resolve_inputs(Startup& s) {
  const FileRequest bios_request =
      bios_file_request(s.profile.expected_bios_sha1, s.options.expected_bios_crc32);
  const FileResolution bios =
      resolve_file(bios_request, s.options.bios_path, s.program_path, s.profile.chooser);
  if (!bios.accepted) {
    std::fprintf(stderr, "[velmora:runtime] BIOS resolution failed: %s\n", bios.error.c_str());
    return false;
  }
  s.options.bios_path = bios.path;

  if (s.options.expected_rom_sha1.empty()) {
    std::fputs("[velmora:runtime] missing expected ROM SHA-1; refusing to launch (per-game TOML must set "
               "[rom].sha1)\n",
               stderr);
    return false;
  }

  const FileRequest rom_request =
      rom_file_request(s.options.short_name, s.profile.rom_file_size,
                       to_lower_ascii(s.profile.descriptor.expected_rom_sha1), s.options.expected_rom_crc32);
  const FileResolution rom = resolve_file(rom_request, s.options.rom_path, s.program_path, s.profile.chooser);
  if (!rom.accepted) {
    std::fprintf(stderr, "[velmora:runtime] ROM resolution failed: %s\n", rom.error.c_str());
    return false;
  }
  s.options.rom_path = rom.path;
  return true;
}

// Picks a mode when the arguments leave it open. An explicit step count, frame count or TCP port
// is left alone. With no window choice the run becomes a quiet windowed one; with a window
// declined it becomes a headless run of 1 frame, marked as given so that the frame count applies.
void choose_run_mode(LaunchOptions& o) {
  if (o.steps_given || o.frames_given || o.tcp_port >= 1) {
    return;
  }
  if (!o.window_chosen) {
    o.windowed = true;
    o.quiet = true;
  } else if (!o.windowed) {
    o.frames = 1;
    o.frames_given = true;
  }
}

bool load_rom(Startup& s) {
  const std::string& path = s.options.rom_path;
  if (std::string error; !read_rom_file(path, s.rom, error)) {
    report(error);
    return false;
  }
  s.rom_sha1 = sha1_hex(s.rom);
  // The hash is taken from the bytes in memory, the same ones the machine later runs, and is
  // checked before the header is interpreted.
  if (!equals_ignoring_case(s.rom_sha1, s.options.expected_rom_sha1)) {
    std::fprintf(stderr, "[velmora:runtime] ROM SHA-1 mismatch: got %s expected %s\n", s.rom_sha1.c_str(),
                 s.options.expected_rom_sha1.c_str());
    return false;
  }
  s.header = validate_rom_header(s.rom.data(), s.rom.size());
  if (!s.header.valid) {
    std::fprintf(stderr, "[velmora:runtime] invalid ROM header: %s\n", s.header.error.c_str());
    return false;
  }
  return true;
}

void print_loaded(const Startup& s) {
  if (s.options.quiet) {
    return;
  }
  std::printf("bios_loaded sha1=%s size=%zu\n", s.bios.sha1.c_str(), kBiosSize);
  std::printf("rom_loaded sha1=%s size=%zu title=\"%s\" code=%s entry=0x%08x save=%s signature=%s\n",
              s.rom_sha1.c_str(), s.rom.size(), s.header.title.c_str(), s.header.game_code.c_str(),
              s.header.entry_target, gba::save_type_display_name(s.header.save_type),
              s.header.signature.c_str());
}

// Only the supported release runs with this program's game layer.
void check_release(const Startup& s) {
  // Tests against the built-in digest, since the one load_rom used can come from the configuration
  // file. An exception reports the failure because the caller handles it together with the
  // portrait and font steps.
  if (s.rom_sha1 != to_lower_ascii(s.profile.descriptor.expected_rom_sha1)) {
    throw std::runtime_error("Unsupported release ROM revision");
  }
}

// Opens the window and audio device, then applies what needs an open window: touch, presentation
// settings and window mode. The machine must already exist, because its frame size gives the
// window its shape.
bool open_host(const Startup& s, const Machine& machine, const SettingsRecord& settings,
               const HostSwitchSet& switches, HostDevices& host) {
  const LaunchOptions& o = s.options;
  const GameDescriptor& game = s.profile.descriptor;
  HostWindowOptions shape;
  shape.scale = settings.scale;
  shape.width = static_cast<int>(machine.ppu().frame_width());
  shape.height = static_cast<int>(machine.ppu().frame_height());
  shape.title = game.title.empty() ? "velmora" : game.title;
  if (!o.screen.empty()) {
    shape.screen = o.screen;
  }
  shape.linear_filter = o.linear_filter;
  shape.sharp_filter = o.sharp_filter;
  shape.adaptive = o.resize_view;
  shape.resizable = game.resizable_window;
  shape.switches = switches.presentation;
  host.audio.set_channels(settings.stereo ? 2 : 1); // opens the device as the settings say
  if (!host.open(shape, switches.audio)) {
    return false;
  }
  set_up_touch(host.window, o.touch_emulation, s.program_path);
  apply_presentation(host, settings);
  // Mode 0 keeps the window as it was opened.
  if (const int mode = start_window_mode(o, settings); mode != 0) {
    host.window.set_window_mode(mode);
  }
  host.window.set_fps_in_title(game.fps_in_title);
  return true;
}

InputConfig load_window_input_config(const Startup& s) {
  const GameDescriptor& game = s.profile.descriptor;
  return load_input_config(bindings_directory(s.program_path), game.assist_default != 0,
                           game.fast_forward_default);
}

// Every early return before the run gives the failure status, except an answered information
// request, which brings its own.
int run_session(int argc, const char* const* argv, const LaunchProfile& profile,
                const StartupEnvironment& env) {
  // Answered before a file is read, so help works without a configuration, BIOS or ROM.
  if (const auto answered = answer_info_request(argc, argv, is_cli_value_flag, "tessaly", tessaly_usage())) {
    return *answered;
  }
  Startup s{profile,
            argc > 0 ? argv[0] : "",
            default_launch_options(profile.descriptor, kRetailBiosSha1),
            {},
            {},
            {},
            {}};

  if (!read_configuration(argc, argv, s)) {
    return kExitFailure;
  }
  report_gyro_calibration(s);
  gba::set_affine_filter(s.options.affine_filter);
  if (!resolve_inputs(s)) {
    return kExitFailure;
  }
  // Has to come before print_loaded and the input set-up, because it can change both quiet and
  // windowed.
  choose_run_mode(s.options);

  std::string error;
  if (!load_bios(s.bios, s.options.bios_path, "", error)) {
    report(error);
    return kExitFailure;
  }
  if (!load_rom(s)) {
    return kExitFailure;
  }
  print_loaded(s);
  // Standard output is usually buffered when redirected; flushing keeps these lines ahead of the
  // later messages on standard error.
  std::fflush(stdout);

  // Called for headless runs too, since reading the switches also sets the clock heartbeat.
  const HostSwitchSet host_switches = read_host_switches();
  UiFont ui_font;
  std::vector<PortraitSignature> portraits;
  try {
    check_release(s);
    std::string portrait_error;
    if (profile.descriptor.portraits_in_rom && !decode_all_portraits(s.rom, portraits, portrait_error)) {
      throw std::runtime_error(portrait_error);
    }
    ui_font = find_ui_font(s.program_path, env.game.font);
    // A std::filesystem::filesystem_error is a std::runtime_error too, so one thrown inside this
    // block is reported below as a release set-up failure and does not reach main_run's handler.
    std::fprintf(stderr, "UI font: %s\n", ui_font.path.c_str());
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "Release setup failed: %s\n", e.what());
    return kExitFailure;
  }

  // A save path that was already chosen skips the default and the preparation that goes with it.
  if (s.options.save_path.empty() &&
      !prepare_default_save_path(program_directory(s.program_path), s.options.save_path, error)) {
    report(error);
    return kExitFailure;
  }

  // The environment is the last layer of settings, so it must be applied before the machine is
  // created from the options.
  apply_bios_environment(env, s.options);
  apply_view_environment(env, s.options);
  Machine machine;
  const GameDescriptor& game = profile.descriptor;
  if (!machine.create({s.options, env, s.bios, s.rom, s.header, game.validated_max_view_width,
                       game.solar_sensor_present || env.solar, game.light_level})) {
    return kExitFailure;
  }
  SavestateSetup setup;
  // These pointers lead into the machine. It is declared before the savestate services, so it is
  // destroyed after them.
  setup.bus = &machine.bus();
  setup.ppu = &machine.ppu();
  setup.rom_sha1 = s.rom_sha1;
  setup.rom_path = s.options.rom_path;
  setup.kept_files = run_files(s.options, machine);
  setup.rewind_seconds = s.options.rewind_seconds;
  setup.rewind_interval = s.options.rewind_interval;
  setup.rewind_off_hint =
      "set seconds (1 to 600) under [rewind] in " + s.options.config_path + " to keep a history";
  SavestateServices savestates(std::move(setup));
  InputAutomation input;
  if (!input.set_up(input_automation_request(env, !s.options.windowed, s.options.quiet))) {
    return kExitFailure;
  }
  // A state named in the options takes precedence over a suspended session, and failing to load it
  // ends the run.
  if (!s.options.load_state_path.empty()) {
    if (!load_state_at_start(savestates, s.options.load_state_path)) {
      return kExitFailure;
    }
  } else if (game.suspend_on_start) {
    savestates.resume_suspend();
  }
  // The game layer: the release check above has made this the supported game.
  GameLayer game_layer(GuestMemory{machine.bus().iwram(), machine.bus().ewram(), s.rom.data(),
                                   static_cast<std::uint32_t>(s.rom.size())},
                       machine.ppu(), GameStateProfile::open(env.game.profile, true), env.game.view);
  // The local font is moved from here on; later code must ask the game layer for it.
  game_layer.set_ui_font(std::move(ui_font));
  give_portraits(game_layer, std::move(portraits), s.program_path, env.game.portraits);
  // One mutable record is shared by reference with the menu, the panels, the portrait layer, the
  // messages and the loop hooks, so a change made in the menu reaches them without copying. It has
  // to outlive them all.
  SettingsRecord settings = start_settings(s.options, env, program_directory(s.program_path));
  std::fprintf(stderr, "tessaly_settings=F10/Escape mouse=%s middle=Select\n", settings.mouse ? "ON" : "OFF");
  // Headless runs keep the expanded view off, whatever the settings or the environment say.
  game_layer.set_expanded_view(s.options.windowed && (settings.expanded_view || env.expanded_view));
  game_layer.set_panel_switches(panel_switches_from(settings));
  game_layer.set_combat_switches(combat_switches_from(settings));
  game_layer.view().set_capture_settings(capture_setting_bits(settings));
  game_layer.view().set_marker_switches(marker_switches_from(settings));
  game_layer.fast_paths().set_switches(fast_path_switches_from(settings));
  game_layer.fast_paths().print_startup_lines(stderr);
  // The debug mode returns its own status, so the loops and the closing steps further down do not
  // run for it.
  if (s.options.tcp_port >= 1) {
    return run_tcp_debug_mode(machine, s.options.tcp_port, savestates, env.memory_trace);
  }
  RunCounters counters;
  if (s.options.windowed) {
    // Declared ahead of the menu and the layers because they refer to its window and must be
    // destroyed first.
    HostDevices host;
    if (!open_host(s, machine, settings, host_switches, host)) {
      return kExitFailure;
    }
    FrameLoopSettings loop = frame_loop_settings(env);
    // This game always runs under the interpreter, which paces by completed images.
    loop.completed_image_pacing = env.tessaly_pacing;
    if (loop.completed_image_pacing) {
      std::fputs("tessaly_pacing=completed-images pre-present-deadline\n", stderr);
    }
    loop.throttle_host_services = true;
    loop.gyro_sensitivity = s.options.gyro_sensitivity * gyro_calibration(s);
    loop.fullscreen_mode = s.options.fullscreen_mode;
    FrameLoopHooks hooks;
    hooks.savestates = &savestates;
    hooks.input = &input;
    // The pause and settings menu: each change is saved and applied at once.
    PauseMenu menu(
        settings, game_layer.ui_font().face,
        [&] {
          // Repeats what the start-up applied, so a new switch has to be added both here and in
          // the start-up code above. The callback captures locals by reference and must not be
          // called after this block ends.
          apply_presentation(host, settings);
          // The environment flag is combined with the setting, so while it is set, turning the
          // setting off leaves the view on.
          game_layer.set_expanded_view(settings.expanded_view || env.expanded_view);
          game_layer.set_panel_switches(panel_switches_from(settings));
          game_layer.set_combat_switches(combat_switches_from(settings));
          game_layer.view().set_capture_settings(capture_setting_bits(settings));
          game_layer.view().set_marker_switches(marker_switches_from(settings));
          game_layer.fast_paths().set_switches(fast_path_switches_from(settings));
        },
        window_display_control(host.window));
    // Copies the host's current state into the record first, so the menu opens on what is in
    // effect and does not apply stale values.
    menu.set_before_open([&] { sync_settings_from_host(settings, host); });
    menu.set_limits({env.game.portraits.original, kFeaturesNotBuilt});
    hooks.menu = &menu;
    HdPanelLayers panels(host.window, settings, game_layer.ui_font().face);
    panels.set_portraits(&game_layer.hd_portraits());
    const TouchPadLayer touch_pad(host.window, &game_layer.ui_font().face);
    hooks.panels = &panels;
    PortraitLayer portrait_layer(host.window, settings, game_layer.portrait_index(),
                                 game_layer.hd_portraits());
    OsdMessages messages(&settings, &game_layer.ui_font().face);
    hooks.messages = &messages;
    hooks.expanded_view = &game_layer.view(); // the menu can switch it on and off
    hooks.game_layer = &game_layer;
    hooks.settings = &settings; // mouse control and the edge camera
    // Receives true when no state file was named, and false when the run begins from a loaded
    // state.
    IntroSkipAssistant intro_skip(s.options.load_state_path.empty());
    hooks.intro_skip = &intro_skip;
    ObserveServer observe(machine);
    // With a port below 1 the server is never started and both remote hooks keep their defaults.
    if (s.options.tcp_observe_port >= 1) {
      observe.start(s.options.tcp_observe_port);
      hooks.remote_savestates = &observe.savestates();
      hooks.guest_calls = &observe.guest_calls();
    }
    InputConfig keys = load_window_input_config(s);
    keys.capture_hotkey = game_layer.view().capture().configured();
    counters = run_frame_loop(machine, s.options, host, keys, loop, hooks);
    // Reached whether or not the server was started, so stop() has to accept one that never ran.
    observe.stop();
    portrait_layer.report();
  } else {
    HeadlessHooks hooks;
    // The count comes from the savestate services, which may have loaded a state by now, so it is
    // read after that step and not assumed to be 0.
    hooks.start_steps = savestates.steps();
    hooks.input = &input;
    counters = run_headless(machine, s.options, env, hooks);
  }
  game_layer.finish();
  FinalImage image;
  // Without the expanded view the image stays default-constructed. Otherwise it points into the
  // game layer's canvas, so it must be used while the layer is alive.
  if (game_layer.view().enabled()) {
    image = {game_layer.view().canvas().data(), kCanvasWidth, kCanvasHeight};
  }
  // The inner call is evaluated first: the run's output is finished before the exit status is
  // worked out from its result and the counters.
  return run_exit_status(counters, finish_run(machine, s.options, counters, image));
}

} // namespace

// Turns an escaped file-system exception into a printed error and a failure status; other
// exception types pass through to the caller.
int main_run(int argc, const char* const* argv, const LaunchProfile& profile, const StartupEnvironment& env) {
  try {
    return run_session(argc, argv, profile, env);
  } catch (const std::filesystem::filesystem_error& e) {
    // A file-system lookup that failed for another reason than a missing
    // file (a folder without permission, say).
    report(e.what());
    return kExitFailure;
  }
}

int program_entry(int argc, const char* const* argv) {
  // The self-healing recompiler has no place in an interpreter build.
  platform::set_environment("VELMORA_SELFHEAL_RECOMPILE", "0");
  // Both variables must be set before read_startup_environment is called below, or the start-up
  // would read the caller's values.
  platform::set_environment("VELMORA_RAM_OVERLAY_HEAL", "0");
  // Help and the version are answered alone, without the banner.
  if (info_request(argc, argv, is_cli_value_flag) == InfoRequest::None) {
    std::fputs("Tessaly PC \xE2\x80\x94 review build. Select your owned ROM and BIOS when prompted.\n",
               stderr);
  }
  LaunchProfile profile;
  profile.descriptor = tessaly_descriptor();
  // The temporary environment object lives until main_run returns, so references to it stay valid
  // for the whole session.
  return main_run(argc, argv, profile, read_startup_environment());
}

} // namespace velmora
