#pragma once
// Per-frame PNG dumps of the windowed run (VELMORA_FRAMEDUMP_DIR, _START,
// _COUNT): every presented frame from the start frame on, until the count.

#include <cstdint>
#include <string>

namespace velmora {

struct FrameDumpSettings {
  std::string directory;
  std::uint64_t start = 0;
  std::uint64_t count = 200;
};

class FrameDumper {
public:
  explicit FrameDumper(FrameDumpSettings settings) : settings_(std::move(settings)) {}

  // Writes frame `frame_number` ("<dir>/f_%06llu.png") when it is due.
  // Returns true once the configured number of dumps has been written: the
  // run should end.
  bool after_present(std::uint64_t frame_number, const std::uint8_t* rgb, std::uint32_t width,
                     std::uint32_t height);

private:
  FrameDumpSettings settings_;
  std::uint64_t written_ = 0;
};

} // namespace velmora
