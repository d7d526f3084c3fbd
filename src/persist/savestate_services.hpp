#pragma once
// The savestate services of a run: saving and loading snapshot files with
// the resets that follow a load, numbered slots, the rewind history and the
// suspend state written when the program goes to the background or is
// closed. Everything here runs on the main thread between guest steps and
// reports on standard output and standard error; no failure ends the run.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "persist/rewind_history.hpp"
#include "persist/snapshot.hpp"
#include "support/requested_file.hpp"

namespace velmora {

struct SavestateSetup {
  gba::GbaBus* bus = nullptr;
  gba::GbaPpu* ppu = nullptr;
  std::string rom_sha1;
  std::string rom_path; // slots and the suspend files sit beside it
  std::uint32_t rewind_seconds = 0;
  std::uint32_t rewind_interval = 15;
  // How the player switches rewind on, said when the rewind key is pressed
  // while it is off.
  std::string rewind_off_hint;
  // Whether slots, rewind and fast-forward may be used now (the assist
  // gate); always open when not set.
  std::function<bool()> gate_open;
  // Resets after a load besides the machine's: the sound output's
  // auxiliary mixer (not after a rewind).
  std::function<void()> reset_aux_mixer;
  // The run's own files, which a requested savestate never replaces: the
  // ROM, the BIOS, the battery save.
  std::vector<KeptFile> kept_files;
};

class SavestateServices {
public:
  explicit SavestateServices(SavestateSetup setup);
  // The snapshot context points into the object itself.
  SavestateServices(const SavestateServices&) = delete;
  SavestateServices& operator=(const SavestateServices&) = delete;

  // The counters META carries: the caller's step count goes in before a
  // save and comes back out after a load.
  void note_steps(std::uint64_t steps) { steps_ = steps; }
  std::uint64_t steps() const { return steps_; }
  // The guest frame count (the picture unit's frame counter).
  std::uint64_t guest_frame() const;
  // The guest frames whose picture is complete: the frame counter, plus the
  // frame being drawn once its VBlank began. The savestate lines print it,
  // so a state written when frame N of a run from power-on completed says N.
  std::uint64_t completed_frames() const;

  bool save_savestate(const std::string& path, std::string& error);
  // A savestate a debug client asked for: written only at a free name or
  // over an earlier savestate, never through a link or over a kept file.
  bool save_requested_savestate(const std::string& path, std::string& error);
  // On success the post-load resets follow.
  bool load_savestate(const std::string& path, std::string& error);

  // Slot requests of one pass (0: none). A successful load empties the
  // rewind history and returns true. A failure sets `error` when given
  // (closed gate: nothing is tried and `error` stays empty).
  bool save_slot(int slot, std::string* error = nullptr);
  bool load_slot(int slot, std::string* error = nullptr);

  // The first step of every host-services pass.
  void capture_rewind();
  // One step back of at least 60 frames a second asked for (a held key
  // asks for more as it is held); true when it restored an entry. While
  // rewind is off it says so and how to switch it on.
  bool rewind(std::uint32_t seconds = 1);
  RewindHistory& rewind_history() { return rewind_; }

  // Writes the suspend state and its marker and reports the event; true
  // when the state was written.
  bool suspend(bool terminating, bool battery_flushed);
  void clear_suspend_marker();
  // At start-up: resumes a pending suspend state (both files present);
  // true when it was loaded.
  bool resume_suspend();

  const SnapshotContext& context() const { return context_; }
  const std::string& rom_path() const { return rom_path_; }

private:
  void post_load_resets(bool reset_mixer);
  bool gate_open() const { return !gate_open_ || gate_open_(); }

  SnapshotContext context_;
  std::string rom_path_;
  std::function<bool()> gate_open_;
  std::function<void()> reset_aux_mixer_;
  std::vector<KeptFile> kept_files_;
  std::string rewind_off_hint_;
  std::uint64_t steps_ = 0;
  std::uint64_t frames_ = 0;
  RewindHistory rewind_;
};

} // namespace velmora
