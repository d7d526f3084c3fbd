#pragma once
// A private copy of one guest memory that a native run reads and writes,
// taken from the live memory a 4 KiB page at a time as the run first
// touches each page. Live memory does not change while a native run
// lasts, so this is the same as copying it all when the run starts, and
// costs only what the run touches.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmora {

class LazyCopy {
public:
  static constexpr std::uint32_t kPageShift = 12;

  explicit LazyCopy(std::uint32_t size) : bytes_(size), stamps_((size >> kPageShift) + 1, 0) {}

  // A new run over `live` (size bytes, or null: no memory).
  void refresh(const std::uint8_t* live) {
    live_ = live;
    if (++run_ == 0) { // the stamps wrapped: none may pass for fresh
      std::fill(stamps_.begin(), stamps_.end(), 0);
      run_ = 1;
    }
  }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }

  // The copy's bytes at [offset, offset + count), which must lie inside
  // one page (aligned accesses of up to 4 bytes do).
  std::uint8_t* at(std::uint32_t offset) {
    const std::uint32_t page = offset >> kPageShift;
    if (stamps_[page] != run_) {
      const std::uint32_t start = page << kPageShift;
      const std::uint32_t n = std::min<std::uint32_t>(1u << kPageShift, size() - start);
      std::memcpy(bytes_.data() + start, live_ + start, n);
      stamps_[page] = run_;
    }
    return bytes_.data() + offset;
  }

private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint32_t> stamps_;
  const std::uint8_t* live_ = nullptr;
  std::uint32_t run_ = 0;
};

} // namespace velmora
