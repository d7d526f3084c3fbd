#pragma once
// The memory change trace: after each guest frame, one JSON line per byte of
// work RAM, I/O, palette, VRAM or OAM that changed inside an address range.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace gba {
class GbaBus;
}

namespace velmora {

struct MemoryTraceSettings {
  std::string path;
  std::uint32_t low = 0, high = 0xFFFFFFFF;
};

class MemoryTrace {
public:
  // Opens the file and takes the first snapshot; false when the file
  // cannot be created.
  bool open(const MemoryTraceSettings& settings, gba::GbaBus& bus);
  // Writes the changes since the last frame and flushes.
  void write_frame(gba::GbaBus& bus);

private:
  struct Region {
    std::uint32_t base;
    std::vector<std::uint8_t> snapshot;
  };
  static const std::uint8_t* live(gba::GbaBus& bus, std::size_t region);

  std::ofstream file_;
  bool first_ = true;
  std::uint32_t low_ = 0, high_ = 0;
  std::uint64_t frame_ = 0;
  std::vector<Region> regions_;
};

} // namespace velmora
