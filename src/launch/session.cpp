/*
 * Takes one guest session from its inputs to its exit code. Machine::create wires the bus and
 * picture unit to the runtime, opens the battery save and boots; run_headless then steps the guest
 * and returns counters, which finish_run reports and run_exit_status turns into the process
 * status. The guest's clock, the VBlank callback and the fatal-exit hook are process-wide, so
 * whoever sets the callback or hook also clears it. run_headless and finish_run need a machine
 * whose create returned true.
 */
#include "launch/session.hpp"

#include "launch/input_automation.hpp"
#include "persist/savestate_services.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "armv4t/cpu_state.hpp"
#include "gba/mmio_capture.hpp"
#include "gba/mp2k_driver.hpp"
#include "gba/shadow_mixer.hpp"
#include "launch/image_writers.hpp"
#include "platform/stop_signals.hpp"
#include "runtime/bios_services.hpp"
#include "runtime/clock.hpp"
#include "runtime/fatal_exit.hpp"
#include "runtime/machine_step.hpp"
#include "runtime/sampling_profiler.hpp"

namespace velmora {

namespace {

// A value of 1 always skips. The value -1 leaves the choice to the BIOS: the intro is skipped
// under HLE unless hle_keep_intro is set, and plays under LLE. With 0 it plays.
bool skip_intro(const LaunchOptions& o) {
  return o.skip_intro == 1 || (o.skip_intro == -1 && o.bios_hle && !o.hle_keep_intro);
}

void report_view_geometry(const SessionInputs& in) {
  const LaunchOptions& o = in.options;
  if (o.resize_view && !o.quiet) {
    // This game has not opted in to the resize-driven view.
    std::fprintf(stderr,
                 "[velmora:runtime] resize-driven request: capability=no window=%s max=%u enabled=no\n",
                 o.windowed ? "yes" : "no", 240u);
    std::fputs("[velmora:runtime] resize-driven view requested, but this game has not opted in; rendering "
               "faithful/fixed view\n",
               stderr);
  }
  const std::int32_t requested = apply_view_width_environment(in.env, o.view_width, o.quiet);
  const std::uint32_t cap =
      in.env.ws_wip ? 896u : std::clamp<std::uint32_t>(in.validated_max_view_width, 240, 896);
  // The effective width only selects the message below; this function passes it to nobody. With a
  // validated maximum of 384, a request for 480 gives a cap and an effective width of 384, and the
  // clamping message appears. A request below 240 counts as 240 and prints neither message.
  const std::uint32_t effective =
      std::min<std::uint32_t>(cap, static_cast<std::uint32_t>(std::max(requested, 240)));
  if (o.quiet) {
    return;
  }
  if (effective == 240 && requested > 240 && !in.env.ws_wip && in.validated_max_view_width == 240) {
    std::fprintf(
        stderr,
        "[velmora:runtime] extended view requested at %dx160, but this game has not opted in; rendering "
        "faithful 240x160\n",
        requested);
  } else if (static_cast<std::int64_t>(effective) < requested) {
    std::fprintf(
        stderr,
        "[velmora:runtime] requested view %dx160 exceeds this game's validated maximum; clamping to %ux160\n",
        requested, effective);
  }
}

} // namespace

// The hook captures this, so it must be gone before the members it uses are destroyed. bus_ is
// null when create never ran, and is not active when create failed before runtime_attach; the
// runtime is detached only if this machine's bus is the active one.
Machine::~Machine() {
  sampling_profiler_finish(); // a run that ended early still stops its thread
  set_fatal_exit_hook(nullptr);
  if (bus_ != nullptr && bus_->is_active()) {
    runtime_attach(nullptr, nullptr);
  }
}

// Returns false on strict static mode or on a battery save that cannot be set up. Both happen
// before runtime_attach, so the guest has not run a step by then, and the destructor copes with
// the half-built machine.
bool Machine::create(const SessionInputs& in) {
  const LaunchOptions& o = in.options;
  bus_ = std::make_unique<gba::GbaBus>();
  ppu_ = std::make_unique<gba::GbaPpu>();
  bus_->set_bios(&in.bios.image);
  bus_->set_diagnostics(in.env.devices.bus);
  gba::MmioCapture::instance().set_enabled(in.env.devices.mmio_capture);
  exit_dumps_ = exit_dump_paths(in.env);
  game_code_ = in.header.game_code;
  configure_runtime(in.env.runtime);

  set_bios_backend(o.bios_hle ? kBiosHle : kBiosLle);
  if (!o.quiet) {
    std::printf("bios_backend=%s\n", bios_backend_name(bios_backend()));
  }
  std::fputs("cpu_backend=interpreter (VELMORA_FORCE_INTERP)\n", stderr);
  if (in.env.strict_static) {
    std::fputs("force_interp=REJECTED strict static mode requires the generated native backend\n", stderr);
    return false;
  }
  if (!o.quiet) {
    std::printf("force_interp=%s\n", "ENABLED");
    std::printf("force-interp: main-thread instructions interpreted (recomp backend disabled)\n");
  }
  report_view_geometry(in);

  bus_->set_rom(in.rom.data(), in.rom.size());
  bus_->attach_cartridge_devices(in.solar_sensor_requested, in.env.devices.cartridge);
  // The driver search reads the whole ROM; only the shadow mixer needs it
  // at start-up ("m4a_detect" searches when asked).
  if (gba::shadow_mode_on(in.env.devices.audio_shadow, o.audio_shadow)) {
    gba::arm_shadow(*bus_, gba::find_mp2k(in.rom.data(), in.rom.size()), true);
  }
  if (bus_->solar.present()) {
    solar_light_ = SolarLightControl(in.light_level_hook);
    // The provider reads solar_light_ through this, so the machine must stay at the same address
    // while its bus can ask for the light level.
    bus_->solar.set_light_provider([this] { return solar_light_.level(); });
  }
  if (bus_->mapper.active() && !o.quiet) {
    std::printf("matrix_mapper=active physical_size=%zu aperture=%zu page_size=%zu\n", in.rom.size(),
                std::size_t{gba::GbaMatrixMapper::kAperture}, std::size_t{gba::GbaMatrixMapper::kPageSize});
  }

  if (!open_battery_save(in)) {
    return false;
  }
  // Set only once the battery save is open, because the hook asks battery_ for unwritten data and
  // for its path.
  set_fatal_exit_hook([this] { flush_before_fatal_exit(); });

  runtime_attach(bus_.get(), ppu_.get());
  ppu_->set_scanline_timing(in.env.phase_prof);
  if (in.env.runtime.sampling_live_seconds) {
    sampling_profiler_start(*in.env.runtime.sampling_live_seconds);
  }
  // A run that starts from a savestate takes the ordinary reset even if a skip was asked for, and
  // prints no bios_boot line.
  const bool skip = skip_intro(o) && o.load_state_path.empty();
  if (skip) {
    // 0x08000000 is where the cartridge ROM begins in the guest's address space.
    boot_direct(0x08000000);
  } else {
    boot_reset();
  }
  if (!o.quiet && o.load_state_path.empty()) {
    std::printf("bios_boot=%s (%s)\n", o.bios_hle ? "HLE" : "LLE", skip ? "intro skipped" : "real intro");
  }
  std::fflush(stdout);
  return true;
}

// The run ends at once; what the game saved since the last flush point is
// written first, through the same temporary file.
void Machine::flush_before_fatal_exit() {
  // With nothing unwritten, the hook touches no file and prints nothing.
  if (!battery_.unwritten()) {
    return;
  }
  const std::string& path = battery_.path();
  if (battery_.flush()) {
    std::fprintf(stderr, "[velmora:runtime] fatal: battery save written to %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "[velmora:runtime] fatal: battery save could not be written to %s\n", path.c_str());
  }
}

bool Machine::open_battery_save(const SessionInputs& in) {
  const LaunchOptions& o = in.options;
  SaveConfig config;
  std::string error;
  if (!select_save_config(in.header.save_type, o.configured_save_type, o.save_type_configured,
                          o.configured_save_size, in.env.save_type, config, error)) {
    std::fprintf(stderr, "[velmora:runtime] %s\n", error.c_str());
    return false;
  }
  // A type found through the ROM's signature is the ordinary case and goes unreported. One from
  // another source is printed next to what was detected, even in a quiet run.
  if (config.source != SaveSource::RomSignature) {
    std::printf("save_config source=%s type=%s size=%zu (detected=%s signature=\"%s\" @ 0x%06X)\n",
                save_source_name(static_cast<int>(config.source)), gba::save_type_display_name(config.type),
                static_cast<std::size_t>(config.size), gba::save_type_display_name(in.header.save_type),
                in.header.signature.c_str(), in.header.signature_offset);
  }
  return battery_.open(bus_->backup, config, o.save_path, o.quiet);
}

std::vector<KeptFile> run_files(const LaunchOptions& options, Machine& machine) {
  return {{options.rom_path, "the ROM being run"},
          {options.bios_path, "the BIOS"},
          {machine.battery().path(), "the battery save"}};
}

bool load_state_at_start(SavestateServices& savestates, const std::string& path) {
  std::string error;
  if (!savestates.load_savestate(path, error)) {
    std::fprintf(stderr, "[velmora:runtime] --load-state \"%s\" failed: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::printf("savestate_loaded path=\"%s\" pc=0x%08x frame=%llu\n", path.c_str(), armv4t::g_cpu.R[15],
              static_cast<unsigned long long>(savestates.completed_frames()));
  std::fflush(stdout);
  return true;
}

// Empties the sound unit in blocks until it returns 0. In stereo, drain_stereo counts left and
// right pairs: the 8192 samples hold 4096 pairs, and n pairs reach the sink as 2 * n samples.
void drain_sound(gba::GbaApu& apu, const SampleSink& sink, bool stereo) {
  std::int16_t block[8192];
  if (stereo) {
    while (const std::size_t n = apu.drain_stereo(block, std::size(block) / 2)) {
      sink(block, 2 * n, apu.sample_rate(), 2);
    }
    return;
  }
  while (const std::size_t n = apu.drain(block, std::size(block))) {
    sink(block, n, apu.sample_rate(), 1);
  }
}

// Runs the guest without a window until a frame limit, a step limit or a stop signal ends it; with
// no limit given, only a signal does. Frames are counted as VBlanks since the call, so a clock
// that has already run does not matter.
RunCounters run_headless(Machine& machine, const LaunchOptions& options, const StartupEnvironment& env,
                         const HeadlessHooks& hooks) {
  const SampleSink& sink = hooks.sink;
  RunCounters counters;
  counters.steps = hooks.start_steps;
  // The step count carries on from start_steps, but the limit covers this run alone: starting at
  // 1000 with a limit of 500, the run ends at 1500.
  const std::uint64_t limit_base = hooks.start_steps;
  // A guest frame is complete when its VBlank publishes it.
  const std::uint64_t start_vblanks = g_runtime_clock.vblank_starts;
  // A negative frame count means no frame limit, whereas a negative step count becomes 0 and ends
  // the run at once.
  const bool frames_limited = options.frames_given && options.frames >= 0;
  const std::uint64_t frame_limit = frames_limited ? static_cast<std::uint64_t>(options.frames) : 0;
  const bool steps_limited = options.steps_given;
  const std::uint64_t step_limit = steps_limited ? static_cast<std::uint64_t>(std::max(options.steps, 0)) : 0;
  // Returns before the callback and vblank_stop are set, so there is nothing to take back.
  if ((steps_limited && step_limit == 0) || (frames_limited && frame_limit == 0)) {
    return counters;
  }
  if (frames_limited && env.present_in_place) {
    // Only the final frame hands control back; all others present in place.
    std::fputs("[velmora:runtime] headless present-in-place ON (unwind at final frame only; "
               "VELMORA_PRESENT_IN_PLACE=0 to disable)\n",
               stderr);
    // The callback answers true from the VBlank that completes the last frame. Starting at 100
    // with a limit of 3, it is false at 101 and 102 and true at 103.
    set_vblank_present([start_vblanks, frame_limit] {
      return g_runtime_clock.vblank_starts - start_vblanks >= frame_limit;
    });
  }
  // Time charged in one piece (a long DMA, a BIOS service) is not carried
  // past the last frame's VBlank.
  if (frames_limited) {
    g_runtime_clock.vblank_stop = start_vblanks + frame_limit;
  }
  gba::GbaIo& io = machine.bus().io;
  const gba::GbaPpu& ppu = machine.ppu();
  // Keys are set once before the first step so that the first frame already sees its input, and
  // again after each return from machine_run.
  if (hooks.input != nullptr) {
    hooks.input->drive_keys(io, ppu.frame_counter());
  }
  const platform::StopSignals stop_signals;
  std::uint64_t drained_vblank = g_runtime_clock.vblank_starts;
  std::uint64_t frames_seen = 0;
  for (;;) {
    // Runs until the next step that matters here: a VBlank, a dirty save.
    const std::uint64_t budget = steps_limited ? step_limit - (counters.steps - limit_base) : UINT64_MAX;
    const std::uint64_t steps = machine_run(budget);
    if (hooks.input != nullptr) {
      hooks.input->drive_keys(io, ppu.frame_counter());
    }
    machine.battery().flush_if_due(g_runtime_clock.vblank_starts);
    // machine_run can also return between VBlanks, for a dirty save; sound is drained only when
    // the VBlank count has moved.
    if (sink && g_runtime_clock.vblank_starts != drained_vblank) {
      drained_vblank = g_runtime_clock.vblank_starts;
      drain_sound(machine.bus().apu, sink, hooks.stereo);
    }
    counters.guest_frames = g_runtime_clock.vblank_starts - start_vblanks;
    const bool new_frame = counters.guest_frames != frames_seen;
    frames_seen = counters.guest_frames;
    // Tested before the other endings, so a signal that arrives during the last frame does not
    // turn a completed run into a stopped one. The loop ends here without calling after_frame for
    // that frame.
    if (frames_limited && counters.guest_frames >= frame_limit) {
      counters.steps += steps - 1; // the step that completed the last frame is not counted
      break;
    }
    counters.steps += steps;
    if (new_frame && hooks.after_frame) {
      hooks.after_frame(counters.guest_frames, counters.steps);
    }
    if (steps_limited && counters.steps - limit_base >= step_limit) {
      break;
    }
    if (stop_signals.received() != 0) {
      counters.stop_signal = stop_signals.received();
      break;
    }
  }
  // Both are process-wide and would otherwise end a later run at this run's last frame.
  set_vblank_present(nullptr);
  g_runtime_clock.vblank_stop = UINT64_MAX;
  if (sink) {
    // Fetches the samples made since the last VBlank, which a run ended by steps or a signal can
    // still hold.
    drain_sound(machine.bus().apu, sink, hooks.stereo);
  }
  return counters;
}

namespace {

std::size_t count_nonzero(const std::uint8_t* bytes, std::size_t size) {
  return static_cast<std::size_t>(std::count_if(bytes, bytes + size, [](std::uint8_t b) { return b != 0; }));
}

} // namespace

// Copies the caller's picture when image.rgb is set, and otherwise renders one from the present
// registers and video memory. The result is RGB24, so 240 by 160 takes 115200 bytes; the size is
// computed in size_t to keep the product from wrapping at 32 bits.
std::vector<std::uint8_t> compose_current_picture(Machine& machine, const FinalImage& image,
                                                  std::uint32_t& width, std::uint32_t& height) {
  gba::GbaBus& bus = machine.bus();
  gba::GbaPpu& ppu = machine.ppu();
  width = image.rgb != nullptr ? image.width : ppu.frame_width();
  height = image.rgb != nullptr ? image.height : ppu.frame_height();
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
  if (image.rgb != nullptr) {
    std::copy_n(image.rgb, rgb.size(), rgb.begin());
  } else {
    ppu.render_frame(rgb.data(), bus.io.reg16(0x000), bus.io.page(), bus.vram(), bus.oam(), bus.palette());
  }
  return rgb;
}

// Writes what the run leaves behind and prints the closing figures. A failed battery save or
// picture makes the result false but does not end the function, so the remaining outputs are still
// attempted.
bool finish_run(Machine& machine, const LaunchOptions& options, const RunCounters& counters,
                const FinalImage& image) {
  gba::GbaBus& bus = machine.bus();
  gba::GbaPpu& ppu = machine.ppu();
  if (counters.stop_signal != 0) {
    std::fprintf(stderr, "[velmora:runtime] run stopped by %s after %llu frames\n",
                 platform::stop_signal_name(counters.stop_signal),
                 static_cast<unsigned long long>(counters.guest_frames));
  }
  machine.write_io_write_log();
  bool ok = machine.battery().flush();
  if (!options.dump_bmp_path.empty() || !options.dump_png_path.empty()) {
    std::uint32_t w = 0, h = 0;
    const std::vector<std::uint8_t> rgb = compose_current_picture(machine, image, w, h);
    if (!options.dump_bmp_path.empty() && !write_bmp(options.dump_bmp_path, rgb.data(), w, h)) {
      std::fprintf(stderr, "[velmora:runtime] failed to write %s\n", options.dump_bmp_path.c_str());
      ok = false;
    }
    if (!options.dump_png_path.empty() && !write_png(options.dump_png_path, rgb.data(), w, h)) {
      std::fprintf(stderr, "[velmora:runtime] failed to write %s\n", options.dump_png_path.c_str());
      ok = false;
    }
  }
  std::printf(
      "\nfinal_pc=0x%08x unmapped=%zu io_unhandled=%zu steps=%llu cycles=%llu ppu_vcount=%u ppu_frames=%llu "
      "frames_presented=%d\n",
      armv4t::g_cpu.R[15], static_cast<std::size_t>(bus.unmapped_count()),
      static_cast<std::size_t>(bus.io.unhandled_count()), static_cast<unsigned long long>(counters.steps),
      static_cast<unsigned long long>(g_runtime_clock.cycles_elapsed), ppu.vcount(),
      static_cast<unsigned long long>(ppu.frame_counter()), counters.frames_presented);
  std::printf("pal_nonzero=%zu/1024 vram_nonzero=%zu/98304 oam_nonzero=%zu/1024\n",
              count_nonzero(bus.palette(), gba::kPaletteSize), count_nonzero(bus.vram(), gba::kVramSize),
              count_nonzero(bus.oam(), gba::kOamSize));
  if (bus.mapper.active()) {
    std::printf("matrix_maps=%u matrix_highest_physical_end=0x%08x\n", bus.mapper.command_count(),
                bus.mapper.highest_end());
  }
  std::fflush(stdout);
  machine.write_end_of_run_outputs();
  return ok;
}

void Machine::write_io_write_log() const {
  if (exit_dumps_.mmio_dump) {
    write_mmio_dump(*exit_dumps_.mmio_dump);
  }
}

void Machine::write_end_of_run_outputs() {
  print_runtime_exit_reports(*ppu_);
  write_exit_dumps(exit_dumps_, game_code_, *bus_);
}

// A stop signal takes precedence over a failed finish and follows the shell's convention of 128
// plus the signal number: SIGINT, which is 2, gives 130.
int run_exit_status(const RunCounters& counters, bool finished) {
  if (counters.stop_signal != 0) {
    return 128 + counters.stop_signal;
  }
  return finished ? 0 : 1;
}

} // namespace velmora
