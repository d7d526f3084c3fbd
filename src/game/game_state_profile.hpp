#pragma once
// The game-state profile (VELMORA_TESSALY_PROFILE): one row per guest frame
// in a ring of 32,768 rows, written as CSV at exit. A row holds the frame's
// counters, the game-state sample, the host's timings and the four
// 256-byte code regions where a sampled program counter was found most.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/game_state.hpp"

namespace velmora {

// What the host loop reports about the frame (zeros without a window).
struct ProfileHostTimings {
  int presented = 0;
  int fast_forward = 0;
  std::uint64_t work_devices_us = 0, render_copy_us = 0, present_us = 0, audio_push_us = 0, input_us = 0,
                pacer_us = 0, probe_us = 0;
  int completed_image_clock = 0;
  std::uint64_t wait_before_present_us = 0;
};

// The machine's counters at the end of a frame.
struct ProfileMachineCounters {
  std::uint64_t frame = 0, cycles = 0, irq_entries = 0, instructions = 0, idle_cycles = 0;
  std::uint32_t pc = 0, cpsr = 0;
  std::uint64_t ppu_frame = 0, vblank = 0;
};

// The profile the start-up asks for (VELMORA_TESSALY_PROFILE,
// VELMORA_TESSALY_PC_SAMPLES).
struct GameStateProfileRequest {
  std::string path;       // empty: no profile
  bool pc_samples = true; // the PC buckets of every frame
};

class GameStateProfile {
public:
  static constexpr std::size_t kCapacity = 32768;
  static constexpr std::size_t kBuckets = 1024;
  static constexpr std::uint32_t kStride = 1021;

  // The profile the request asks for, if any. Refused (the line printed)
  // unless the game layer runs on its game under the interpreter.
  static std::unique_ptr<GameStateProfile> open(const GameStateProfileRequest& request, bool supported);

  GameStateProfile(std::string path, bool pc_samples);

  bool pc_samples() const { return pc_samples_; }
  // Every guest instruction while sampling.
  void on_instruction(std::uint32_t pc) {
    if (--countdown_ == 0) {
      sample(pc);
    }
  }
  // Stores the row of the frame that ended and starts the next one.
  void end_frame(const ProfileMachineCounters& machine, const GameStateSample& state,
                 const ProfileHostTimings& host);
  // Writes the CSV, oldest row first, and prints the summary line.
  bool write() const;

  std::uint64_t total_rows() const { return total_; }

private:
  struct Bucket {
    std::uint32_t pc = 0;
    std::uint32_t count = 0;
    bool used = false;
  };
  struct Row {
    ProfileMachineCounters machine;
    std::uint64_t wall_ns = 0, samples = 0, dropped = 0;
    GameStateSample state;
    ProfileHostTimings host;
    std::array<std::uint32_t, 8> top{}; // pc0, count0 .. pc3, count3
  };

  void sample(std::uint32_t pc);
  static std::string format(const Row& row);

  std::string path_;
  bool pc_samples_;
  std::uint32_t countdown_ = kStride;
  std::array<Bucket, kBuckets> buckets_{};
  std::uint64_t frame_samples_ = 0, frame_dropped_ = 0;
  std::vector<Row> rows_;
  std::uint64_t total_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace velmora
