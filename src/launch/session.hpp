#pragma once
// The emulated machine of one run and the stages both executables share:
// building and booting it, running it headless, and the end-of-run lines.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gba/gba_bus.hpp"
#include "gba/gba_ppu.hpp"
#include "launch/bios_image.hpp"
#include "launch/exit_dumps.hpp"
#include "launch/launch_options.hpp"
#include "launch/rom_header.hpp"
#include "launch/solar_control.hpp"
#include "launch/startup_environment.hpp"
#include "persist/battery_save.hpp"
#include "support/requested_file.hpp"

namespace velmora {

class SavestateServices;
struct InputAutomation;

struct GameDescriptor;

// Everything the start-up established before the machine exists.
struct SessionInputs {
  const LaunchOptions& options;
  const StartupEnvironment& env;
  const BiosImage& bios;
  const std::vector<std::uint8_t>& rom;
  const RomHeaderInfo& header;
  std::uint16_t validated_max_view_width = 240;
  bool solar_sensor_requested = false;            // the descriptor's flag or VELMORA_SOLAR
  std::function<std::uint8_t()> light_level_hook; // the game's own light level, if any
};

class Machine {
public:
  Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();

  gba::GbaBus& bus() { return *bus_; }
  gba::GbaPpu& ppu() { return *ppu_; }
  const gba::GbaBus& bus() const { return *bus_; }
  const gba::GbaPpu& ppu() const { return *ppu_; }

  // Start-up steps from the machine's creation to the boot. On failure
  // returns false; the message was printed.
  bool create(const SessionInputs& in);

  BatterySave& battery() { return battery_; }
  SolarLightControl& solar_light() { return solar_light_; }

  // Before the final save flush: the recorded I/O writes, when asked for.
  void write_io_write_log() const;
  // The end of every run: the runtime's closing reports, then the files
  // the environment asked for.
  void write_end_of_run_outputs();

private:
  bool open_battery_save(const SessionInputs& in);
  void flush_before_fatal_exit();

  BatterySave battery_;
  SolarLightControl solar_light_;
  ExitDumpPaths exit_dumps_;
  std::string game_code_;
  std::unique_ptr<gba::GbaBus> bus_;
  std::unique_ptr<gba::GbaPpu> ppu_;
};

struct RunCounters {
  std::uint64_t steps = 0;
  int frames_presented = 0;
  std::uint64_t guest_frames = 0;
  int stop_signal = 0; // the signal that ended a headless run early, or 0
};

// Receives the guest's sound samples as they are drained, with their rate:
// `count` values, mono (channels 1) or left/right pairs (channels 2).
using SampleSink =
    std::function<void(const std::int16_t* samples, std::size_t count, std::uint32_t rate, int channels)>;

// Hands everything the sound unit buffered to `sink`, as pairs when
// `stereo`.
void drain_sound(gba::GbaApu& apu, const SampleSink& sink, bool stereo = false);

struct HeadlessHooks {
  SampleSink sink;               // drains the sound once a frame
  bool stereo = false;           // ... as left/right pairs
  std::uint64_t start_steps = 0; // the step count a loaded savestate carried
  // After each completed guest frame: the frames run and the steps so far.
  std::function<void(std::uint64_t frames, std::uint64_t& steps)> after_frame;
  // Replayed or scripted key states; none without.
  InputAutomation* input = nullptr;
};

// The files of a run that a savestate asked for over TCP never replaces:
// the ROM, the BIOS (none for the built-in one) and the battery save.
std::vector<KeptFile> run_files(const LaunchOptions& options, Machine& machine);

// "--load-state": loads the savestate before the first frame and prints
// its line; false (the failure printed) when it cannot be loaded.
bool load_state_at_start(SavestateServices& savestates, const std::string& path);

// The headless frame loop: steps the guest until the frames or steps limit.
RunCounters run_headless(Machine& machine, const LaunchOptions& options, const StartupEnvironment& env,
                         const HeadlessHooks& hooks = {});

// End of the run: the I/O write log, the final battery-save flush, the
// final frame images, the final_pc and memory lines, then the end-of-run
// outputs. False when the flush or a requested
// image failed; that decides the exit code.
// `image` replaces the picture the dumps write (the expanded view's canvas).
struct FinalImage {
  const std::uint8_t* rgb = nullptr;
  std::uint32_t width = 0, height = 0;
};
// The picture the current state composes, as the final-frame dumps write
// it: `image` when given (the expanded view's), else the picture unit's
// composition of the machine as it is.
std::vector<std::uint8_t> compose_current_picture(Machine& machine, const FinalImage& image,
                                                  std::uint32_t& width, std::uint32_t& height);
bool finish_run(Machine& machine, const LaunchOptions& options, const RunCounters& counters,
                const FinalImage& image = {});

// A run a stop signal ended exits as a shell reports it (128 + the signal's
// number); otherwise 0, or 1 when `finished` is false.
int run_exit_status(const RunCounters& counters, bool finished);

} // namespace velmora
