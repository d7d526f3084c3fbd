/*
 * Finds changed guest memory by comparing six live regions with private copies, byte by byte, and
 * writes the differences inside the address range as JSON lines. open must succeed first, because
 * it fills the copies that write_frame compares with and then updates. Only the index ties a copy
 * to its live pointer, so kRegions and the switch in live must keep the same order.
 */
#include "launch/memory_trace.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "gba/gba_bus.hpp"
#include "support/utf8_path.hpp"

namespace velmora {
namespace {

struct RegionShape {
  std::uint32_t base, size;
};
// EWRAM, IWRAM, I/O, palette, VRAM (without its mirror) and OAM.
constexpr RegionShape kRegions[] = {{0x02000000, 256 * 1024}, {0x03000000, 32 * 1024}, {0x04000000, 1024},
                                    {0x05000000, 1024},       {0x06000000, 96 * 1024}, {0x07000000, 1024}};

} // namespace

const std::uint8_t* MemoryTrace::live(gba::GbaBus& bus, std::size_t region) {
  switch (region) {
  case 0:
    return bus.ewram();
  case 1:
    return bus.iwram();
  case 2:
    return bus.io.page();
  case 3:
    return bus.palette();
  case 4:
    return bus.vram();
  default:
    return bus.oam();
  }
}

bool MemoryTrace::open(const MemoryTraceSettings& settings, gba::GbaBus& bus) {
  file_.open(path_from_utf8(settings.path), std::ios::binary | std::ios::trunc);
  if (!file_) {
    return false;
  }
  low_ = settings.low;
  high_ = settings.high;
  regions_.clear();
  for (std::size_t i = 0; i < std::size(kRegions); ++i) {
    const std::uint8_t* bytes = live(bus, i);
    // Copies as many bytes as kRegions states, so the pointer from live must have at least that
    // many readable.
    regions_.push_back({kRegions[i].base, std::vector<std::uint8_t>(bytes, bytes + kRegions[i].size)});
  }
  return true;
}

void MemoryTrace::write_frame(gba::GbaBus& bus) {
  if (!file_.is_open()) {
    return;
  }
  // The first frame only takes the snapshot.
  const bool write = !first_;
  first_ = false;
  for (std::size_t i = 0; i < regions_.size(); ++i) {
    Region& region = regions_[i];
    const std::uint8_t* bytes = live(bus, i);
    for (std::size_t offset = 0; offset < region.snapshot.size(); ++offset) {
      if (bytes[offset] == region.snapshot[offset]) {
        continue;
      }
      const auto address = static_cast<std::uint32_t>(region.base + offset);
      if (address < low_ || address > high_) {
        continue;
      }
      if (write) {
        char line[96];
        const int n = std::snprintf(
            line, sizeof line, "{\"f\":%llu,\"adr\":\"0x%08x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n",
            static_cast<unsigned long long>(frame_), address, region.snapshot[offset], bytes[offset]);
        file_.write(line, n);
      }
      // Also runs on the first call, so changes made between open and that call are absorbed
      // without a line.
      region.snapshot[offset] = bytes[offset];
    }
  }
  // The second call is therefore the first to write, and its lines carry frame 0.
  if (write) {
    ++frame_;
  }
  file_.flush();
}

} // namespace velmora
