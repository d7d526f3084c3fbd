/*
 * Collects per-frame performance rows in a ring and saves them as CSV. While a frame runs,
 * sample() counts program counters in a small hash table; end_frame() takes the four largest
 * counts, joins them with the machine, game and host figures in a row, and clears the table for
 * the next frame. write() leaves the ring untouched and passes its rows through format(), starting
 * with the oldest.
 */
#include "game/game_state_profile.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "support/utf8_path.hpp"

namespace velmora {

namespace {

// The column order must match the argument order in format(); a field added to one has to be added
// at the same place in the other.
constexpr const char* kHeader =
    "frame,cycles,irq_entries,wall_ns,main_instructions,idle_requested_cycles,pc_samples,pc_dropped,pc,cpsr,"
    "valid,"
    "scene,scene_arg,selection,substate,next_scene,player,side_raw,turn_mode_raw,setup_phase_raw,control_"
    "gate,"
    "ai_active,ai_enabled,action,camera_x,camera_y,cursor_x_fp,cursor_y_fp,cursor_address,selected_address,"
    "presented,fast_forward,work_devices_us,render_copy_us,present_us,audio_push_us,input_us,pacer_us,probe_"
    "us,"
    "pc0,count0,pc1,count1,pc2,count2,pc3,count3,ppu_frame,vblank,completed_image_clock,wait_before_present_"
    "us\n";

using ull = unsigned long long;

} // namespace

std::unique_ptr<GameStateProfile> GameStateProfile::open(const GameStateProfileRequest& request,
                                                         bool supported) {
  if (request.path.empty()) {
    return nullptr;
  }
  if (!supported) {
    std::fputs("[tessaly-profile] requires supported ROM and forced interpreter; disabled\n", stderr);
    return nullptr;
  }
  std::fprintf(stderr, "[tessaly-profile] v1 enabled; pc_samples=%d capacity=32768 -> %s\n",
               request.pc_samples ? 1 : 0, request.path.c_str());
  return std::make_unique<GameStateProfile>(request.path, request.pc_samples);
}

GameStateProfile::GameStateProfile(std::string path, bool pc_samples)
    : path_(std::move(path)), pc_samples_(pc_samples) {
  // Reserving the full ring up front means that push_back does not reallocate and copy rows in the
  // middle of a run.
  rows_.reserve(kCapacity);
  countdown_ = 997; // as at the start of frame 0
}

void GameStateProfile::sample(std::uint32_t pc) {
  countdown_ = kStride;
  ++frame_samples_;
  // Clears the low 8 bits, so 0x08001234 is counted under 0x08001200.
  const std::uint32_t bucket_pc = pc & ~0xFFu;
  // 433 is odd, so 1024 neighbouring regions get 1024 different slots. For 0x08001234 the low ten
  // bits of pc >> 8 are 18, and 18 * 433 = 7794 leaves slot 626.
  std::uint32_t index = ((pc >> 8) * 433) & 0x3FF;
  // Linear probing that wraps at the table's end. Slots are not freed within a frame, so the first
  // unused one proves that the region has not been counted yet.
  for (std::size_t probe = 0; probe < kBuckets; ++probe, index = (index + 1) & 0x3FF) {
    Bucket& b = buckets_[index];
    if (!b.used) {
      b = {bucket_pc, 1, true};
      return;
    }
    if (b.pc == bucket_pc) {
      ++b.count;
      return;
    }
  }
  // Reached when all 1024 slots hold other regions. The sample is already in frame_samples_, so
  // the dropped ones are a part of that total.
  ++frame_dropped_;
}

void GameStateProfile::end_frame(const ProfileMachineCounters& machine, const GameStateSample& state,
                                 const ProfileHostTimings& host) {
  Row row;
  row.machine = machine;
  // Time since the profile was constructed, not the length of the frame; subtract neighbouring
  // rows to get that.
  row.wall_ns = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
          .count());
  row.samples = frame_samples_;
  row.dropped = frame_dropped_;
  row.state = state;
  row.host = host;
  // The four largest counts; a tie keeps the earlier slot.
  std::array<std::size_t, 4> best{};
  std::size_t found = 0;
  for (std::size_t i = 0; i < kBuckets; ++i) {
    if (!buckets_[i].used) {
      continue;
    }
    // Insertion into a list sorted by falling count. Only a strictly smaller count is passed, so
    // counts 5, 9, 5 in slots 0, 1, 2 give the order 1, 0, 2. Ending at 4 means the slot is not
    // among the top four.
    std::size_t at = found;
    while (at > 0 && buckets_[best[at - 1]].count < buckets_[i].count) {
      --at;
    }
    if (at < 4) {
      // Shifts the lower entries down by one; when four are already held, the last falls out.
      for (std::size_t k = std::min<std::size_t>(found, 3); k > at; --k) {
        best[k] = best[k - 1];
      }
      best[at] = i;
      found = std::min<std::size_t>(found + 1, 4);
    }
  }
  for (std::size_t k = 0; k < found; ++k) {
    row.top[2 * k] = buckets_[best[k]].pc;
    row.top[2 * k + 1] = buckets_[best[k]].count;
  }
  if (rows_.size() < kCapacity) {
    rows_.push_back(row);
  } else {
    // Once the ring is full, total_ % kCapacity is the oldest row: with 32768 rows stored, the
    // next one replaces index 0. This relies on total_ being raised after the store.
    rows_[total_ % kCapacity] = row;
  }
  ++total_;
  buckets_.fill(Bucket{});
  frame_samples_ = frame_dropped_ = 0;
  // The first sample of a frame falls after 997 to 1043 instructions, depending on the frame
  // number, and later ones follow every kStride. The shift keeps the samples from hitting the same
  // instruction counts in successive frames.
  countdown_ = static_cast<std::uint32_t>((machine.frame + 1) % 47) + 997;
}

std::string GameStateProfile::format(const Row& r) {
  const ProfileMachineCounters& m = r.machine;
  const GameStateSample& s = r.state;
  const ProfileHostTimings& h = r.host;
  char text[1024];
  // snprintf returns the length it wanted to write, so n is a valid offset only while the text
  // fits. With every field at its widest a row stays below 800 characters; recheck that when
  // adding columns.
  int n = std::snprintf(
      text, sizeof text,
      "%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%u,%u,%u,%u,%u,%u,%u,%u,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%"
      "u,%u,%d,%d,"
      "%llu,%llu,%llu,%llu,%llu,%llu,%llu",
      static_cast<ull>(m.frame), static_cast<ull>(m.cycles), static_cast<ull>(m.irq_entries),
      static_cast<ull>(r.wall_ns), static_cast<ull>(m.instructions), static_cast<ull>(m.idle_cycles),
      static_cast<ull>(r.samples), static_cast<ull>(r.dropped), m.pc, m.cpsr, s.valid, s.scene, s.scene_arg,
      s.selection, s.substate, s.next_scene, s.player, s.side_raw, s.turn_mode_raw, s.setup_phase_raw,
      s.control_gate, s.ai_active, s.ai_enabled, s.action, s.camera_x, s.camera_y, s.cursor_x_fp,
      s.cursor_y_fp, s.cursor_address, s.selected_address, h.presented, h.fast_forward,
      static_cast<ull>(h.work_devices_us), static_cast<ull>(h.render_copy_us), static_cast<ull>(h.present_us),
      static_cast<ull>(h.audio_push_us), static_cast<ull>(h.input_us), static_cast<ull>(h.pacer_us),
      static_cast<ull>(h.probe_us));
  for (std::size_t k = 0; k < 4; ++k) {
    n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ",%u,%u", r.top[2 * k],
                       r.top[2 * k + 1]);
  }
  std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ",%llu,%llu,%d,%llu\n",
                static_cast<ull>(m.ppu_frame), static_cast<ull>(m.vblank), h.completed_image_clock,
                static_cast<ull>(h.wait_before_present_us));
  return text;
}

bool GameStateProfile::write() const {
  // Binary mode keeps the line ends as plain \n on Windows too.
  std::ofstream out(path_from_utf8(path_), std::ios::binary | std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "[tessaly-profile] cannot write %s\n", path_.c_str());
    return false;
  }
  out << kHeader;
  const std::size_t held = rows_.size();
  // After 32770 rows, slots 0 and 1 hold the two newest, so reading starts at 2 and wraps. An
  // empty ring skips the loop, so the remainder by held is not taken with zero.
  const std::size_t first = total_ > kCapacity ? static_cast<std::size_t>(total_ % kCapacity) : 0;
  for (std::size_t i = 0; i < held; ++i) {
    out << format(rows_[(first + i) % held]);
  }
  // Flushed before the stream is tested, so that a failure to write buffered rows shows up in ok.
  out.flush();
  const bool ok = static_cast<bool>(out);
  std::fprintf(stderr,
               "[tessaly-profile] %s rows=%llu total=%llu dropped_old_rows=%llu pc_stride=1021 buckets=256B "
               "top=4 -> %s\n",
               ok ? "saved" : "WRITE FAILED", static_cast<ull>(held), static_cast<ull>(total_),
               static_cast<ull>(total_ - held), path_.c_str());
  return ok;
}

} // namespace velmora
