#pragma once
// A ring of the most recent I/O register writes, kept once the start-up
// switches it on (VELMORA_MMIO_CAP or VELMORA_MMIO_DUMP).

#include <cstdint>
#include <vector>

namespace gba {

struct MmioWrite {
  std::uint64_t cycle;
  std::uint32_t address;
  std::uint32_t value;
  std::uint32_t width;
  std::uint32_t pc;
};

class MmioCapture {
public:
  static constexpr std::size_t kCapacity = 262144;

  // The process's one capture; off until switched on.
  static MmioCapture& instance();

  bool enabled() const { return enabled_; }
  void set_enabled(bool on) { enabled_ = on; }
  void record(const MmioWrite& write);
  std::uint64_t total() const { return total_; }
  // Copies up to `max` entries from absolute index `start` (clamped to the
  // entries still held) and returns the index actually used.
  std::uint64_t copy(std::uint64_t start, std::size_t max, std::vector<MmioWrite>& out) const;
  void clear();

private:
  bool enabled_ = false;
  std::vector<MmioWrite> ring_; // allocated on first use
  std::uint64_t total_ = 0;
};

} // namespace gba
