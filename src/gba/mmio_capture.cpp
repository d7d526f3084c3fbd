/*
 * Keeps the newest writes in a ring. An entry's absolute index never changes until clear, and its
 * slot is that index modulo kCapacity.
 */
#include "gba/mmio_capture.hpp"

#include <algorithm>

namespace gba {

MmioCapture& MmioCapture::instance() {
  static MmioCapture capture;
  return capture;
}

void MmioCapture::record(const MmioWrite& write) {
  if (ring_.empty()) {
    ring_.resize(kCapacity);
  }
  ring_[total_ % kCapacity] = write;
  ++total_;
}

std::uint64_t MmioCapture::copy(std::uint64_t start, std::size_t max, std::vector<MmioWrite>& out) const {
  out.clear();
  // After 262150 writes the oldest entry held is 6. A start at or past total_ copies nothing.
  const std::uint64_t oldest = total_ > kCapacity ? total_ - kCapacity : 0;
  start = std::max(start, oldest);
  for (std::uint64_t i = start; i < total_ && out.size() < max; ++i) {
    out.push_back(ring_[i % kCapacity]);
  }
  return start;
}

void MmioCapture::clear() {
  ring_.clear();
  ring_.shrink_to_fit();
  total_ = 0;
}

} // namespace gba
