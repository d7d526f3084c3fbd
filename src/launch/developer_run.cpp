/*
 * Runs a ROM from the command line, in a window, without one or under the TCP debug mode, and
 * reports the result on stdout and in the exit status. parse collects the options and refuses bad
 * combinations before the BIOS or ROM is loaded. developer_run then creates the machine and
 * attaches savestates, input automation and the optional game layer to it. The frame loop and the
 * headless run both reach these through hooks that point at developer_run's locals, so those must
 * outlive the run. Afterwards the requested outputs are written, and a failure among them is
 * carried to the exit status.
 */
#include "launch/developer_run.hpp"
#include "launch/touch_setup.hpp"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "armv4t/cpu_state.hpp"
#include "game/fixture_menu_texts.hpp"
#include "game/game_layer.hpp"
#include "game/intro_skip.hpp"
#include "game/portrait_signature.hpp"
#include "launch/command_line.hpp"
#include "launch/file_resolution.hpp"
#include "launch/frame_loop.hpp"
#include "launch/game_config.hpp"
#include "launch/host_environment.hpp"
#include "launch/input_automation.hpp"
#include "launch/number_text.hpp"
#include "launch/observe_server.hpp"
#include "launch/player_settings.hpp"
#include "launch/portrait_setup.hpp"
#include "launch/session.hpp"
#include "launch/tcp_debug_mode.hpp"
#include "launch/usage_text.hpp"
#include "launch/wav_writer.hpp"
#include "persist/savestate_services.hpp"
#include "runtime/clock.hpp"
#include "runtime/machine_step.hpp"
#include "runtime/minimal_bios.hpp"
#include "support/digest.hpp"
#include "support/output_file.hpp"
#include "support/utf8_path.hpp"
#include "ui/hd_panel_layers.hpp"
#include "ui/osd_messages.hpp"
#include "ui/pause_menu.hpp"
#include "ui/portrait_layer.hpp"
#include "ui/settings_file.hpp"
#include "ui/touch_pad_layer.hpp"

namespace velmora {

namespace {

// launch holds what the shared start-up code reads; the other fields are used by this runner
// itself. record_path and replay_path are optional so that a path from the environment is replaced
// only when the option was given.
struct DeveloperOptions {
  LaunchOptions launch;
  std::string dump_ewram_path;
  std::string audio_out_path;
  std::optional<std::string> record_path, replay_path;
  std::uint64_t save_state_frame = 0; // 0: none
  std::string save_state_path;
  std::uint32_t rewind_seconds = 0; // no history
  bool window = false;
  bool game_layer = false;
  int scale = 3;
  int tcp_port = 0;     // the debug mode
  int observe_port = 0; // the observe server beside the window
};

// Returns false so that a bool function can report and leave in one statement. developer_run must
// not return its result directly: false would become exit status 0.
bool fail(const std::string& message) {
  std::fprintf(stderr, "velmora-run: %s\n", message.c_str());
  return false;
}

// Each option listed here needs its own branch in parse. One without a branch would fall through
// to the last else there and be stored as --steps.
bool takes_value(std::string_view arg) {
  return arg == "--rom" || arg == "--bios" || arg == "--frames" || arg == "--steps" || arg == "--dump-png" ||
         arg == "--dump-bmp" || arg == "--dump-ewram" || arg == "--save" || arg == "--scale" ||
         arg == "--audio-out" || arg == "--load-state" || arg == "--save-state-at" || arg == "--record" ||
         arg == "--replay" || arg == "--tcp" || arg == "--tcp-observe" || arg == "--rewind";
}

bool parse(int argc, const char* const* argv, DeveloperOptions& out) {
  LaunchOptions& o = out.launch;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (takes_value(arg)) {
      if (i + 1 >= argc) {
        return fail("missing value for " + std::string(arg));
      }
      // The next argument is taken whatever it looks like: "--rom --quiet" makes "--quiet" the ROM
      // path.
      const std::string value = argv[++i];
      if (arg == "--rom") {
        o.rom_path = value;
      } else if (arg == "--bios") {
        o.bios_path = value;
      } else if (arg == "--dump-png") {
        o.dump_png_path = value;
      } else if (arg == "--dump-bmp") {
        o.dump_bmp_path = value;
      } else if (arg == "--dump-ewram") {
        out.dump_ewram_path = value;
      } else if (arg == "--save") {
        o.save_path = value;
      } else if (arg == "--audio-out") {
        out.audio_out_path = value;
      } else if (arg == "--record") {
        out.record_path = value;
      } else if (arg == "--replay") {
        out.replay_path = value;
      } else if (arg == "--load-state") {
        o.load_state_path = value;
      } else if (arg == "--save-state-at") {
        // Split at the first colon, so the path may hold more of them: "120:C:\a.sav" is frame 120
        // and path "C:\a.sav". Without a colon the whole value is read as the number, and the npos
        // test then refuses it.
        const std::size_t colon = value.find(':');
        const IntResult frame = read_int(value.substr(0, colon));
        if (colon == std::string::npos || colon + 1 == value.size() || !frame.ok || frame.value < 1) {
          return fail("invalid --save-state-at value (FRAME:PATH, FRAME from 1)");
        }
        out.save_state_frame = static_cast<std::uint64_t>(frame.value);
        out.save_state_path = value.substr(colon + 1);
      } else if (arg == "--rewind") {
        const auto seconds = read_rewind_setting(value);
        if (!seconds) {
          return fail("invalid --rewind value (seconds, 0 to 600)");
        }
        out.rewind_seconds = *seconds;
      } else if (arg == "--tcp" || arg == "--tcp-observe") {
        const IntResult n = read_int(value);
        if (!n.ok || n.value < 1 || n.value > 65535) {
          return fail("invalid " + std::string(arg) + " port (1 to 65535)");
        }
        (arg == "--tcp" ? out.tcp_port : out.observe_port) = n.value;
      } else if (arg == "--scale") {
        const IntResult n = read_int(value);
        if (!n.ok || n.value < 1 || n.value > 16) {
          return fail("invalid --scale value (1 to 16)");
        }
        out.scale = n.value;
      } else {
        // Only --frames and --steps are left here. Zero is accepted, so a separate flag records
        // that a limit was given.
        const IntResult n = read_int(value);
        if (!n.ok || n.value < 0) {
          return fail("invalid " + std::string(arg) + " value");
        }
        (arg == "--frames" ? o.frames : o.steps) = n.value;
        (arg == "--frames" ? o.frames_given : o.steps_given) = true;
      }
    } else if (arg == "--window") {
      out.window = true;
    } else if (arg == "--game-layer") {
      out.game_layer = true;
    } else if (arg == "--touch-emulation") {
      o.touch_emulation = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (!apply_bios_switch(arg, o)) {
      // apply_bios_switch has already applied the argument if it was one of its own. Bare
      // arguments end here too, as the ROM has to come with --rom.
      return fail("unknown argument " + std::string(arg));
    }
  }
  if (o.rom_path.empty()) {
    return fail("no ROM given (--rom PATH)");
  }
  // With --frames 100, frame 99 is accepted and frame 100 refused. Without --frames the run's
  // length is not known yet, and a frame never reached is reported after the run.
  if (out.save_state_frame != 0 && o.frames_given &&
      out.save_state_frame >= static_cast<std::uint64_t>(o.frames)) {
    return fail("--save-state-at FRAME must be before the last frame of the run");
  }
  if (out.tcp_port != 0 && (out.window || o.frames_given || o.steps_given || out.observe_port != 0)) {
    return fail("--tcp runs without a window or run limit");
  }
  if (out.observe_port != 0 && !out.window) {
    return fail("--tcp-observe needs --window");
  }
  // A headless run has no window to close, so it needs a limit to end.
  if (!out.window && !o.frames_given && !o.steps_given && out.tcp_port == 0) {
    return fail("give a run limit (--frames N or --steps N), --window or --tcp PORT");
  }
  return true;
}

bool load_rom_file(const std::string& path, std::vector<std::uint8_t>& rom, RomHeaderInfo& header) {
  if (std::string error; !read_rom_file(path, rom, error)) {
    return fail(error);
  }
  // header is filled even when the ROM is refused, so callers may rely on it only after a true
  // result.
  header = validate_rom_header(rom.data(), rom.size());
  if (!header.valid) {
    return fail("invalid ROM header: " + header.error);
  }
  return true;
}

bool write_ewram(const std::string& path, gba::GbaBus& bus) {
  if (!write_output_file(path, {bus.ewram(), gba::kEwramSize})) {
    std::fprintf(stderr, "[velmora:runtime] failed to write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Writes a savestate once the VBlank hand-off of the frame that just
// completed is behind (a restored machine starts without one), counting the
// steps that takes. False, with its line, when it could not be written.
bool save_state_now(SavestateServices& savestates, const std::string& path, std::uint64_t& steps) {
  // These steps really advance the machine, so they are added to the caller's count through the
  // reference. The services are told the new total before the save, not after it.
  steps += machine_run_past_vblank_hand_off(gba::kCyclesPerFrame);
  savestates.note_steps(steps);
  std::string error;
  if (!savestates.save_savestate(path, error)) {
    std::fprintf(stderr, "[velmora:runtime] --save-state-at failed: %s\n", error.c_str());
    return false;
  }
  std::printf("savestate_saved path=\"%s\" frame=%llu\n", path.c_str(),
              static_cast<unsigned long long>(savestates.completed_frames()));
  return true;
}

} // namespace

int developer_run(int argc, const char* const* argv, const StartupEnvironment& env) {
  // Comes before parse, which would refuse a plain request for information because it names no
  // ROM.
  if (const auto answered =
          answer_info_request(argc, argv, takes_value, "velmora-run", velmora_run_usage())) {
    return *answered;
  }
  DeveloperOptions options;
  if (!parse(argc, argv, options)) {
    return 1;
  }
  LaunchOptions& o = options.launch;
  // A value in the environment wins over --touch-emulation; the option counts only when the
  // environment has none.
  o.touch_emulation = env.touch_emulation.value_or(o.touch_emulation);
  const HostSwitchSet host_switches = read_host_switches();

  BiosImage bios;
  // Without --bios, the three settings in this branch replace whatever the BIOS switches chose,
  // and the environment's BIOS settings are not applied. With --bios, the environment is applied
  // after the switches.
  if (o.bios_path.empty()) {
    // Our own BIOS serves only the waiting services: the rest is high level.
    bios.image = minimal_bios_image();
    bios.sha1 = sha1_hex({bios.image.data, gba::kBiosBytes});
    o.bios_hle = true;
    o.hle_keep_intro = false;
    o.skip_intro = 1;
  } else {
    std::string error;
    if (!load_bios(bios, o.bios_path, "", error)) {
      fail(error);
      return 1;
    }
    apply_bios_environment(env, o);
  }

  std::vector<std::uint8_t> rom;
  RomHeaderInfo header;
  if (!load_rom_file(o.rom_path, rom, header)) {
    return 1;
  }
  if (!o.quiet) {
    std::printf("rom_loaded sha1=%s size=%zu title=\"%s\" code=%s entry=0x%08x save=%s signature=%s\n",
                sha1_hex(rom).c_str(), rom.size(), header.title.c_str(), header.game_code.c_str(),
                header.entry_target, gba::save_type_display_name(header.save_type), header.signature.c_str());
  }

  WavWriter wav;
  SampleSink sink;
  if (!options.audio_out_path.empty()) {
    std::string error;
    if (!wav.open(options.audio_out_path, error)) {
      fail(error);
      return 1;
    }
    // The lambda refers to wav, which is declared before the sink and therefore outlives it.
    // Without --audio-out the sink keeps its default state.
    sink = [&wav](const std::int16_t* samples, std::size_t count, std::uint32_t rate, int channels) {
      wav.append(samples, count, rate, channels);
    };
  }
  Machine machine;
  if (!machine.create({o, env, bios, rom, header, 240, env.solar, {}})) {
    return 1;
  }
  SavestateSetup setup;
  // These point into the machine, so create has to succeed first and the machine has to outlive
  // savestates, as the order of declaration ensures.
  setup.bus = &machine.bus();
  setup.ppu = &machine.ppu();
  setup.rom_sha1 = sha1_hex(rom);
  setup.rom_path = o.rom_path;
  setup.kept_files = run_files(o, machine);
  setup.rewind_seconds = options.rewind_seconds;
  setup.rewind_off_hint = "start velmora-run with --rewind SECONDS (1 to 600) to keep a history";
  SavestateServices savestates(std::move(setup));
  InputAutomationRequest input_request = input_automation_request(env, !options.window, o.quiet);
  // Paths from the command line replace those the environment put into the request.
  if (options.record_path) {
    input_request.record = options.record_path;
  }
  if (options.replay_path) {
    input_request.replay = options.replay_path;
  }
  InputAutomation input;
  if (!input.set_up(input_request)) {
    return 1;
  }
  // A state that cannot be loaded ends the program here with status 1, before a frame is run.
  if (!o.load_state_path.empty() && !load_state_at_start(savestates, o.load_state_path)) {
    return 1;
  }
  // The game layer reads the guest where the supported game keeps its state.
  std::optional<GameLayer> game;
  // The layer is given raw pointers to the guest's memory and to the ROM bytes, so rom must not be
  // resized or moved from while the layer exists.
  if (options.game_layer) {
    // The layer is opened for this ROM: it counts as the layer's game.
    game.emplace(GuestMemory{machine.bus().iwram(), machine.bus().ewram(), rom.data(),
                             static_cast<std::uint32_t>(rom.size())},
                 machine.ppu(), GameStateProfile::open(env.game.profile, true), env.game.view,
                 kFixtureTileDecoderDigest);
    // This holds for a headless run; with a window the player's settings replace it further down.
    game->set_expanded_view(true);
    // Without a window no settings file is read: blending as by default.
    game->view().set_marker_switches({true, env.game.settings.sprite_cache});
    // A missing font ends the program, unlike missing portraits, which only cost the HD pictures.
    try {
      game->set_ui_font(find_ui_font(argc > 0 ? argv[0] : "", env.game.font));
      std::fprintf(stderr, "UI font: %s\n", game->ui_font().path.c_str());
    } catch (const std::runtime_error& e) {
      fail(e.what());
      return 1;
    }
    // Any ROM may run with the layer: one without the game's portraits
    // runs without HD portraits.
    std::vector<PortraitSignature> portraits;
    std::string error;
    if (!decode_all_portraits(rom, portraits, error)) {
      std::fprintf(stderr, "[velmora:runtime] portraits: %s; no HD portraits\n", error.c_str());
      // Cleared so that nothing from a failed decode reaches the layer.
      portraits.clear();
    }
    give_portraits(*game, std::move(portraits), argc > 0 ? argv[0] : "", env.game.portraits);
    // The native fast paths from the environment (a window takes them from
    // the settings below); the tile decoder is the fixture game's.
    SettingsRecord fast_paths;
    // Starts from a default record, so only what the environment names differs from the defaults.
    apply_fast_path_environment(env, fast_paths);
    game->fast_paths().set_switches(fast_path_switches_from(fast_paths));
    // With a window the lines are printed once the settings have been applied, so they describe
    // the switches in use and appear only once.
    if (!options.window) {
      game->fast_paths().print_startup_lines(stderr);
    }
  }
  // The debug mode takes over the machine and its result becomes the program's status; nothing
  // below runs.
  if (options.tcp_port != 0) {
    return run_tcp_debug_mode(machine, options.tcp_port, savestates, env.memory_trace);
  }
  // "--save-state-at", the same in a window as without.
  std::function<void(std::uint64_t, std::uint64_t&)> save_state_at;
  // Two flags, because a frame never reached and a failed write end differently: the first is only
  // reported, the second fails the run.
  bool save_state_frame_reached = false;
  bool save_state_written = false;
  if (options.save_state_frame != 0) {
    save_state_at = [&](std::uint64_t frames, std::uint64_t& steps) {
      // Compared for equality, so the state is written at that one frame count. Steps taken by the
      // save go back to the loop through the reference.
      if (frames == options.save_state_frame) {
        save_state_frame_reached = true;
        save_state_written = save_state_now(savestates, options.save_state_path, steps);
      }
    };
  }
  // The sound's layout (the audio output's and --audio-out's) follows the
  // `stereo` setting of the settings file beside the program (read whole
  // below for a window with the game layer).
  const std::string program_dir = program_directory(argc > 0 ? argv[0] : "");
  SettingsRecord sound_settings;
  // A window without the game layer loads the file here, and a window with it leaves that to
  // start_settings. A headless run needs the layout only for --audio-out, so without that option
  // the file is not read.
  if (options.window ? !options.game_layer : !options.audio_out_path.empty()) {
    load_settings(sound_settings, path_to_utf8(path_from_utf8(program_dir) / kSettingsFileName));
  }
  // Taken before the window opens, so the seconds and fps printed at the end include the set-up
  // time.
  const auto start = std::chrono::steady_clock::now();
  RunCounters counters;
  if (options.window) {
    // With the game layer, the player's settings beside the program and the
    // pause menu, as for the supported game: the window opens at the
    // settings' scale and mode (--scale is where the scale starts), which
    // the menu writes back as the window has them.
    SettingsRecord settings;
    if (game) {
      o.scale = options.scale;
      settings = start_settings(o, env, program_dir);
    } else {
      // Without the game layer only the stereo setting is taken from the file; the rest of the
      // record keeps its defaults.
      settings.stereo = sound_settings.stereo;
    }
    HostDevices host;
    HostWindowOptions shape;
    shape.scale = game ? settings.scale : options.scale;
    shape.width = static_cast<int>(machine.ppu().frame_width());
    shape.height = static_cast<int>(machine.ppu().frame_height());
    shape.title = header.title.empty() ? "velmora-run" : "velmora-run: " + header.title;
    shape.switches = host_switches.presentation;
    // Set before host.open, so that the layout is known when the devices are opened.
    host.audio.set_channels(settings.stereo ? 2 : 1);
    if (!host.open(shape, host_switches.audio)) {
      return 1;
    }
    set_up_touch(host.window, o.touch_emulation, argc > 0 ? argv[0] : "");
    // This and the two layers below stay empty without the game layer. They are declared outside
    // the if because the hooks point at them while the loop runs.
    std::optional<PauseMenu> menu;
    // The developer runs are the fixture game's: its menu items have names.
    const FixtureMenuTexts fixture_texts;
    std::optional<HdPanelLayers> panels;
    std::optional<PortraitLayer> portrait_layer;
    if (game) {
      apply_presentation(host, settings);
      // Mode 0 leaves the window as it was opened.
      if (const int mode = start_window_mode(o, settings); mode != 0) {
        host.window.set_window_mode(mode);
      }
      // These calls are repeated in the menu's callback below. A setting added to only one of the
      // two lists would take effect at the start or after a change in the menu, but not both.
      game->set_expanded_view(settings.expanded_view);
      game->set_panel_switches(panel_switches_from(settings));
      game->set_combat_switches(combat_switches_from(settings));
      game->view().set_capture_settings(capture_setting_bits(settings));
      game->view().set_marker_switches(marker_switches_from(settings));
      game->fast_paths().set_switches(fast_path_switches_from(settings));
      game->fast_paths().print_startup_lines(stderr);
      menu.emplace(
          settings, game->ui_font().face,
          [&] {
            // Runs with references to settings, host and game, all declared before the menu and so
            // destroyed after it.
            apply_presentation(host, settings);
            game->set_expanded_view(settings.expanded_view);
            game->set_panel_switches(panel_switches_from(settings));
            game->set_combat_switches(combat_switches_from(settings));
            game->view().set_capture_settings(capture_setting_bits(settings));
            game->view().set_marker_switches(marker_switches_from(settings));
            game->fast_paths().set_switches(fast_path_switches_from(settings));
          },
          window_display_control(host.window));
      panels.emplace(host.window, settings, game->ui_font().face, &fixture_texts);
      panels->set_portraits(&game->hd_portraits());
      portrait_layer.emplace(host.window, settings, game->portrait_index(), game->hd_portraits());
      menu->set_limits({env.game.portraits.original, kFeaturesNotBuilt});
    }
    // Named so that it lives until the loop is over; an unnamed temporary would be destroyed at
    // the end of this statement.
    const TouchPadLayer touch_pad(host.window, game ? &game->ui_font().face : nullptr);
    FrameLoopSettings loop = frame_loop_settings(env);
    loop.gyro_sensitivity = o.gyro_sensitivity;
    loop.fullscreen_mode = o.fullscreen_mode;
    // A null pointer in the hooks stands for a part this run does not have, such as the menu
    // without the game layer.
    FrameLoopHooks hooks;
    hooks.sample_sink = sink;
    hooks.savestates = &savestates;
    hooks.input = &input;
    hooks.expanded_view = game ? &game->view() : nullptr;
    hooks.game_layer = game ? &*game : nullptr;
    hooks.settings = game ? &settings : nullptr; // mouse control and the edge camera
    // The fixture game has the supported game's opening scenes.
    IntroSkipAssistant intro_skip(o.load_state_path.empty());
    hooks.intro_skip = game ? &intro_skip : nullptr;
    if (menu) {
      // Takes over the window's present state first, so that the menu does not open on values the
      // player has since changed by other means.
      menu->set_before_open([&] { sync_settings_from_host(settings, host); });
    }
    hooks.menu = menu ? &*menu : nullptr;
    hooks.panels = panels ? &*panels : nullptr;
    std::optional<OsdMessages> messages;
    if (game) {
      messages.emplace(&settings, &game->ui_font().face);
      hooks.messages = &*messages;
    }
    // Left empty unless --save-state-at was given.
    hooks.after_frame = save_state_at;
    ObserveServer observe(machine);
    if (options.observe_port != 0) {
      observe.start(options.observe_port);
      // Both pointers lead into observe, which is declared before the loop starts and outlives it.
      hooks.remote_savestates = &observe.savestates();
      hooks.guest_calls = &observe.guest_calls();
    }
    // The program's keys, with the same files beside it as for the game.
    InputConfig keys = load_input_config(bindings_directory(argc > 0 ? argv[0] : ""), true, 4);
    keys.capture_hotkey = game && game->view().capture().configured();
    counters = run_frame_loop(machine, o, host, keys, loop, hooks);
    // Reached whether or not the server was started, and before the outputs below read the
    // machine.
    observe.stop();
    if (portrait_layer) {
      portrait_layer->report();
    }
  } else {
    HeadlessHooks hooks;
    hooks.sink = sink;
    hooks.stereo = sound_settings.stereo;
    // Read after any --load-state, so the headless run counts on from the total the services hold
    // by then.
    hooks.start_steps = savestates.steps();
    hooks.input = &input;
    hooks.after_frame = save_state_at;
    counters = run_headless(machine, o, env, hooks);
  }
  // A window closed at frame 300 never reaches a save asked for at 500. That prints this line but
  // does not fail the run: outputs_written starts false only when the save was tried and failed.
  if (options.save_state_frame != 0 && !save_state_frame_reached) {
    std::fprintf(stderr,
                 "[velmora:runtime] --save-state-at: the run ended after %llu frames, before frame %llu; "
                 "no savestate written\n",
                 static_cast<unsigned long long>(counters.guest_frames),
                 static_cast<unsigned long long>(options.save_state_frame));
  }
  // A requested output that cannot be written fails the run.
  bool outputs_written = !save_state_frame_reached || save_state_written;
  // Closed only when a path was given. fail both prints the message and supplies the false that is
  // stored.
  if (!options.audio_out_path.empty() && !wav.close()) {
    outputs_written = fail("failed to write " + options.audio_out_path);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  FinalImage image;
  // finish comes before the canvas is taken as the final image. The image points into the layer,
  // so the layer may be reset only after finish_run has used it.
  if (game) {
    game->finish();
    image = {game->view().canvas().data(), kCanvasWidth, kCanvasHeight};
  }
  // finish_run stands to the left of && so that it runs even after an earlier output failed;
  // swapped, it would be skipped.
  outputs_written = finish_run(machine, o, counters, image) && outputs_written;
  game.reset();

  if (!options.dump_ewram_path.empty() && !write_ewram(options.dump_ewram_path, machine.bus())) {
    outputs_written = false;
  }
  std::printf("cpu");
  for (int i = 0; i < 16; ++i) {
    std::printf(" r%d=0x%08x", i, armv4t::g_cpu.R[i]);
  }
  std::printf(" cpsr=0x%08x\n", armv4t::g_cpu.cpsr);
  // Hashes the PPU's own screen, not the game layer's canvas, which has been released by now.
  std::printf("frame_sha1=%s\n", sha1_hex(machine.ppu().screen_rgb()).c_str());
  const double frames = static_cast<double>(counters.guest_frames);
  // A run measured at zero seconds prints 0.0 fps instead of dividing by zero.
  std::printf("run_stats frames=%llu seconds=%.3f fps=%.1f\n",
              static_cast<unsigned long long>(counters.guest_frames), seconds,
              seconds > 0 ? frames / seconds : 0.0);
  std::fflush(stdout);
  return run_exit_status(counters, outputs_written);
}

// Reads the environment once and hands it down, so developer_run can also be called with an
// environment made by its caller.
int developer_entry(int argc, const char* const* argv) {
  return developer_run(argc, argv, read_startup_environment());
}

} // namespace velmora
