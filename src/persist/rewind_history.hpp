#pragma once
// The in-memory rewind history: a snapshot every `interval` guest frames,
// the last `capacity` of them. Only the newest entry is kept whole; each
// older one is kept as its difference from the next newer entry, run-length
// coded, so the history costs little more than what changed between
// captures.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace velmora {

class RewindHistory {
public:
  // capacity 0 when `seconds` is 0, else one entry per interval over that
  // many seconds of 60 frames, plus one; an interval of 0 counts as 1.
  RewindHistory(std::uint32_t seconds, std::uint32_t interval, std::uint64_t start_frame);

  std::size_t capacity() const { return capacity_; }
  std::uint32_t interval() const { return interval_; }
  std::size_t size() const { return older_.size() + (newest_.empty() ? 0 : 1); }
  bool empty() const { return size() == 0; }
  std::uint64_t next_capture_frame() const { return next_capture_; }
  void set_next_capture_frame(std::uint64_t frame) { next_capture_ = frame; }

  // Whether a capture is due at `frame`.
  bool due(std::uint64_t frame) const { return capacity_ != 0 && frame >= next_capture_; }

  // Appends the snapshot taken at `frame` (dropping the oldest entries past
  // the capacity); the next capture is due `interval` frames later.
  void append(std::uint64_t frame, std::vector<std::uint8_t> snapshot);
  // After a failed capture: only the next capture frame moves on.
  void skip(std::uint64_t frame) { next_capture_ = frame + interval_; }

  // The newest entry whose frame is at most `target`, rebuilt whole;
  // nothing when there is none.
  struct Entry {
    std::uint64_t frame;
    std::vector<std::uint8_t> snapshot;
    std::size_t position; // 0 for the oldest entry
  };
  std::optional<Entry> find(std::uint64_t target) const;

  // After a rewind to `chosen` (found by `find`): every newer entry goes,
  // the chosen one stays as the newest.
  void drop_newer_than(Entry chosen);

  void clear();

  // Bytes the entries take.
  std::size_t memory_bytes() const;

private:
  struct Older {
    std::uint64_t frame;
    std::uint32_t size;             // of its snapshot
    std::vector<std::uint8_t> runs; // XOR with the next newer snapshot, run-length coded
  };

  std::size_t capacity_;
  std::uint32_t interval_;
  std::uint64_t next_capture_;
  std::deque<Older> older_; // oldest first
  std::uint64_t newest_frame_ = 0;
  std::vector<std::uint8_t> newest_;
};

// The XOR of `from` and `base` (as long as `from`; `base` read as zeros past
// its end), as alternating runs: u32 count of zero bytes, u32 count of
// literal bytes, the literal bytes.
std::vector<std::uint8_t> encode_difference(const std::vector<std::uint8_t>& from,
                                            const std::vector<std::uint8_t>& base);
// Rebuilds `from` (of `size` bytes) from its difference to `base`.
std::vector<std::uint8_t> apply_difference(const std::vector<std::uint8_t>& runs, std::size_t size,
                                           const std::vector<std::uint8_t>& base);

} // namespace velmora
