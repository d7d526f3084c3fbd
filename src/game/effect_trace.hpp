#pragma once
// The effect trace (TESSALY_EFFECT_TRACE_PATH): on every 6th frame start
// of the battlefield, a menu over it or combat, one JSON line with the
// camera words, the display and blend registers and the fields of every
// actor, until the file reaches 32 MiB.

#include <cstdint>
#include <fstream>
#include <string>

#include "game/guest_memory.hpp"

namespace velmora {

class EffectTrace {
public:
  static constexpr std::uint64_t kMaxBytes = 32ull << 20;

  EffectTrace() = default;
  // Nothing happens without a path.
  explicit EffectTrace(std::string path) : path_(std::move(path)) {}

  // At each frame start, with the frame's snapshot and registers.
  void on_frame_start(std::uint64_t frame, const GuestSnapshot& guest, std::uint16_t dispcnt,
                      std::uint16_t bldcnt, std::uint16_t bldalpha, std::uint16_t bldy);

private:
  std::string line(std::uint64_t frame, std::uint32_t scene, const GuestSnapshot& guest,
                   std::uint16_t dispcnt, std::uint16_t bldcnt, std::uint16_t bldalpha,
                   std::uint16_t bldy) const;

  std::string path_;
  std::ofstream file_;
  bool opened_ = false;
  bool closed_ = false;
  std::uint64_t bytes_ = 0;
  std::uint64_t frame_starts_ = 0;
};

} // namespace velmora
