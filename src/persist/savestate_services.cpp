/*
 * Saves and restores the running machine through one shared snapshot context, for files, numbered
 * slots, in-memory rewind and suspend. The context holds pointers to this object's step and frame
 * counters, so the frame counter is refreshed from the picture unit before a snapshot is written.
 * Restores go through post_load_resets(), which brings the counters outside the snapshot back in
 * line. Slots, captures and rewind first ask the gate; plain file and suspend operations do not.
 */
#include "persist/savestate_services.hpp"

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "armv4t/cpu_state.hpp"
#include "gba/gba_ppu.hpp"
#include "persist/replace_file.hpp"
#include "persist/savestate_paths.hpp"
#include "persist/snapshot_container.hpp"
#include "runtime/clock.hpp"
#include "runtime/emulation_epoch.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

namespace {

// The cast makes the argument match %llu on platforms where std::uint64_t is unsigned long.
unsigned long long ull(std::uint64_t v) { return static_cast<unsigned long long>(v); }

} // namespace

// The rewind history starts at the current frame count, so its first capture is due at once.
// Moving the strings and callbacks out of `setup` leaves its plain pointers usable in the body.
SavestateServices::SavestateServices(SavestateSetup setup)
    : rom_path_(std::move(setup.rom_path)), gate_open_(std::move(setup.gate_open)),
      reset_aux_mixer_(std::move(setup.reset_aux_mixer)), kept_files_(std::move(setup.kept_files)),
      rewind_off_hint_(std::move(setup.rewind_off_hint)),
      rewind_(setup.rewind_seconds, setup.rewind_interval,
              setup.ppu != nullptr ? setup.ppu->frame_counter() : 0) {
  context_.bus = setup.bus;
  context_.ppu = setup.ppu;
  context_.rom_sha1 = std::move(setup.rom_sha1);
  context_.steps = &steps_;
  context_.cycles = &g_runtime_clock.cycles_elapsed;
  context_.frames = &frames_;
}

std::uint64_t SavestateServices::guest_frame() const {
  return context_.ppu != nullptr ? context_.ppu->frame_counter() : 0;
}

// With the counter at 9, a visible line gives 9 and a line in VBlank gives 10, because the tenth
// picture is then finished although the counter has not moved yet.
std::uint64_t SavestateServices::completed_frames() const {
  if (context_.ppu == nullptr) {
    return 0;
  }
  return context_.ppu->frame_counter() + (context_.ppu->line() >= gba::kVisibleLines ? 1 : 0);
}

bool SavestateServices::save_savestate(const std::string& path, std::string& error) {
  frames_ = guest_frame();
  return save_snapshot_file(path, context_, error);
}

// The name is checked before anything is written. AtLink::Refuse then keeps the write itself from
// following a link that appears after the check.
bool SavestateServices::save_requested_savestate(const std::string& path, std::string& error) {
  if (!may_write_requested_file(path, kSnapshotMagic, "savestate", kept_files_, error)) {
    return false;
  }
  frames_ = guest_frame();
  return save_snapshot_file(path, context_, error, AtLink::Refuse);
}

bool SavestateServices::load_savestate(const std::string& path, std::string& error) {
  if (!load_snapshot_file(path, context_, error)) {
    return false;
  }
  post_load_resets(true);
  return true;
}

// Runs after a successful restore, never after a failed one. The epoch step changes
// g_emulation_epoch, so code that remembered the earlier value can tell that guest time jumped.
void SavestateServices::post_load_resets(bool reset_mixer) {
  if (reset_mixer && reset_aux_mixer_) {
    reset_aux_mixer_();
  }
  frames_ = guest_frame();
  // The clock's bookkeeping restarted with the restore (runtime_resume_after_restore).
  ++g_emulation_epoch;
}

// Slot 0 and a closed gate return false with no message and leave `error_out` untouched; a failed
// write is both printed and handed back.
bool SavestateServices::save_slot(int slot, std::string* error_out) {
  if (slot == 0 || !gate_open()) {
    return false;
  }
  const std::string path = slot_path(rom_path_, slot);
  std::string error;
  if (save_savestate(path, error)) {
    std::printf("savestate_saved slot=%d path=\"%s\"\n", slot, path.c_str());
    std::fflush(stdout);
    return true;
  }
  std::fprintf(stderr, "[velmora:runtime] savestate save (slot %d) failed: %s\n", slot, error.c_str());
  if (error_out != nullptr) {
    *error_out = error;
  }
  return false;
}

bool SavestateServices::load_slot(int slot, std::string* error_out) {
  if (slot == 0 || !gate_open()) {
    return false;
  }
  const std::string path = slot_path(rom_path_, slot);
  std::string error;
  if (!load_savestate(path, error)) {
    std::fprintf(stderr, "[velmora:runtime] savestate load (slot %d) failed: %s\n", slot, error.c_str());
    if (error_out != nullptr) {
      *error_out = error;
    }
    return false;
  }
  std::printf("savestate_loaded slot=%d path=\"%s\" pc=0x%08x frame=%llu\n", slot, path.c_str(),
              armv4t::g_cpu.R[15], ull(completed_frames()));
  std::fflush(stdout);
  // The old entries belong to the play that was just left. The next capture frame must move too:
  // after loading frame 500 from frame 9000, no capture would be due until the counter got back to
  // about 9000.
  rewind_.clear();
  rewind_.set_next_capture_frame(guest_frame());
  return true;
}

// While the gate is closed the due frame stays put, so a capture follows on the first pass after
// it opens.
void SavestateServices::capture_rewind() {
  if (!gate_open()) {
    return;
  }
  const std::uint64_t frame = guest_frame();
  if (!rewind_.due(frame)) {
    return;
  }
  frames_ = frame;
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (write_snapshot(context_, &bytes, error)) {
    rewind_.append(frame, std::move(bytes));
  } else {
    std::fprintf(stderr, "[velmora:runtime] rewind capture failed: %s\n", error.c_str());
    // Waits a whole interval before trying again instead of failing on every pass: with interval
    // 15, a failure at frame 300 makes 315 the next try.
    rewind_.skip(frame);
  }
}

bool SavestateServices::rewind(std::uint32_t seconds) {
  if (!gate_open()) {
    return false;
  }
  if (rewind_.capacity() == 0) {
    // Without this line the key would seem to wait for a history that never comes.
    std::fprintf(stderr, "rewind is off: %s\n",
                 rewind_off_hint_.empty() ? "this run keeps no rewind history" : rewind_off_hint_.c_str());
    std::fflush(stderr);
    return false;
  }
  const std::uint64_t frame = guest_frame();
  const std::uint64_t back = 60ull * std::max<std::uint32_t>(seconds, 1);
  // Clamped at 0 so the unsigned subtraction cannot wrap: frame 100 with one second gives 40,
  // frame 50 gives 0. A request for 0 seconds counts as 1.
  const std::uint64_t target = frame > back ? frame - back : 0;
  auto entry = rewind_.find(target);
  if (!entry) {
    std::fputs("[velmora:runtime] rewind history is not ready yet\n", stderr);
    return false;
  }
  std::string error;
  if (!read_snapshot(entry->snapshot.data(), entry->snapshot.size(), context_, error)) {
    std::fprintf(stderr, "[velmora:runtime] rewind failed: %s\n", error.c_str());
    return false;
  }
  // The mixer reset is left out for a rewind. The history is trimmed only after the snapshot was
  // read, so a failed restore keeps all its entries.
  post_load_resets(false);
  rewind_.drop_newer_than(std::move(*entry));
  // The restored entry is already the newest in the history, so the next capture is one interval
  // on, counted from the restored frame.
  rewind_.set_next_capture_frame(guest_frame() + rewind_.interval());
  std::printf("rewind_loaded frame=%llu\n", ull(completed_frames()));
  std::fflush(stdout);
  return true;
}

bool SavestateServices::suspend(bool terminating, bool battery_flushed) {
  std::string error;
  const std::string state = suspend_state_path(rom_path_);
  // The state goes first and the marker follows only on success, since resume_suspend() takes the
  // marker as the sign that a state is waiting. The frame number inside it is not read there.
  const bool saved = save_savestate(state, error);
  if (saved) {
    const std::string marker = std::to_string(guest_frame()) + "\n";
    // A failure here is ignored: without the marker the state is not resumed.
    replace_file(suspend_marker_path(rom_path_), marker);
  }
  std::fprintf(stderr, "[velmora:runtime] %s: save=%s suspend_state=%s%s%s\n",
               terminating ? "terminating" : "entering background", battery_flushed ? "flushed" : "FAILED",
               saved ? state.c_str() : "FAILED ", saved ? "" : error.c_str(), "");
  std::fflush(stderr);
  return saved;
}

void SavestateServices::clear_suspend_marker() {
  std::error_code ignored;
  std::filesystem::remove(path_from_utf8(suspend_marker_path(rom_path_)), ignored);
}

bool SavestateServices::resume_suspend() {
  const std::string state = suspend_state_path(rom_path_);
  std::error_code ec;
  if (!std::filesystem::exists(path_from_utf8(suspend_marker_path(rom_path_)), ec) ||
      !std::filesystem::exists(path_from_utf8(state), ec)) {
    return false;
  }
  std::string error;
  const bool loaded = load_savestate(state, error);
  if (loaded) {
    std::printf("suspend_resumed path=\"%s\" frame=%llu\n", state.c_str(), ull(completed_frames()));
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "[velmora:runtime] suspend resume failed: %s (booting normally)\n", error.c_str());
  }
  // Cleared after a failed load as well, so the next start does not try the same state again. The
  // state file itself stays.
  clear_suspend_marker();
  return loaded;
}

} // namespace velmora
