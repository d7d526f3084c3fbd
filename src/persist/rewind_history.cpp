#include "persist/rewind_history.hpp"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

void put32(std::vector<std::uint8_t>& out, std::size_t v) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
}

std::size_t get32(const std::vector<std::uint8_t>& in, std::size_t at) {
  return std::size_t{in[at]} | (std::size_t{in[at + 1]} << 8) | (std::size_t{in[at + 2]} << 16) |
         (std::size_t{in[at + 3]} << 24);
}

std::uint8_t byte_at(const std::vector<std::uint8_t>& v, std::size_t i) { return i < v.size() ? v[i] : 0; }

// Short stretches of equal bytes inside a changed area stay literal: a new
// run costs eight bytes of counts.
constexpr std::size_t kMinZeroRun = 8;

// How many bytes from `i` on are equal in both (`base` read as zeros past
// its end); whole words at a time while both have them.
std::size_t equal_run(const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& base,
                      std::size_t i) {
  const std::size_t start = i;
  const std::size_t common = std::min(from.size(), base.size());
  while (i + 8 <= common && std::memcmp(from.data() + i, base.data() + i, 8) == 0) {
    i += 8;
  }
  while (i < from.size() && from[i] == byte_at(base, i)) {
    ++i;
  }
  return i - start;
}

} // namespace

std::vector<std::uint8_t> encode_difference(const std::vector<std::uint8_t>& from,
                                            const std::vector<std::uint8_t>& base) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  const std::size_t n = from.size();
  while (i < n) {
    const std::size_t zeros = equal_run(from, base, i);
    std::size_t end = i + zeros;
    // The literal stretch ends where a long enough run of equal bytes starts.
    std::size_t same = 0;
    while (end < n && same < kMinZeroRun) {
      same = from[end] == byte_at(base, end) ? same + 1 : 0;
      ++end;
    }
    if (same == kMinZeroRun) {
      end -= same;
    }
    put32(out, zeros);
    put32(out, end - (i + zeros));
    for (std::size_t k = i + zeros; k < end; ++k) {
      out.push_back(static_cast<std::uint8_t>(from[k] ^ byte_at(base, k)));
    }
    i = end;
  }
  return out;
}

std::vector<std::uint8_t> apply_difference(const std::vector<std::uint8_t>& runs, std::size_t size,
                                           const std::vector<std::uint8_t>& base) {
  std::vector<std::uint8_t> out(size);
  for (std::size_t k = 0; k < size; ++k) {
    out[k] = byte_at(base, k);
  }
  std::size_t at = 0, pos = 0;
  while (at + 8 <= runs.size()) {
    pos += get32(runs, at);
    const std::size_t literal = get32(runs, at + 4);
    at += 8;
    for (std::size_t k = 0; k < literal && at < runs.size() && pos < size; ++k) {
      out[pos++] ^= runs[at++];
    }
  }
  return out;
}

RewindHistory::RewindHistory(std::uint32_t seconds, std::uint32_t interval, std::uint64_t start_frame)
    : interval_(interval == 0 ? 1 : interval), next_capture_(start_frame) {
  capacity_ = seconds == 0 ? 0 : (interval_ + std::size_t{seconds} * 60 - 1) / interval_ + 1;
}

void RewindHistory::append(std::uint64_t frame, std::vector<std::uint8_t> snapshot) {
  if (!newest_.empty()) {
    older_.push_back(
        {newest_frame_, static_cast<std::uint32_t>(newest_.size()), encode_difference(newest_, snapshot)});
    older_.back().runs.shrink_to_fit(); // kept for a minute: no room to grow
  }
  newest_ = std::move(snapshot);
  newest_.shrink_to_fit();
  newest_frame_ = frame;
  while (size() > capacity_) {
    if (older_.empty()) {
      newest_.clear();
    } else {
      older_.pop_front();
    }
  }
  next_capture_ = frame + interval_;
}

std::optional<RewindHistory::Entry> RewindHistory::find(std::uint64_t target) const {
  if (newest_.empty()) {
    return std::nullopt;
  }
  if (newest_frame_ <= target) {
    return Entry{newest_frame_, newest_, older_.size()};
  }
  // Walk back from the newest, undoing one difference per entry.
  std::vector<std::uint8_t> bytes = newest_;
  for (std::size_t i = older_.size(); i-- > 0;) {
    bytes = apply_difference(older_[i].runs, older_[i].size, bytes);
    if (older_[i].frame <= target) {
      return Entry{older_[i].frame, std::move(bytes), i};
    }
  }
  return std::nullopt;
}

void RewindHistory::drop_newer_than(Entry chosen) {
  // By position: after a load the frames need not rise along the history.
  if (chosen.position < older_.size()) {
    older_.erase(older_.begin() + static_cast<std::ptrdiff_t>(chosen.position), older_.end());
  }
  newest_frame_ = chosen.frame;
  newest_ = std::move(chosen.snapshot);
}

void RewindHistory::clear() {
  older_.clear();
  newest_.clear();
}

std::size_t RewindHistory::memory_bytes() const {
  std::size_t total = newest_.capacity();
  for (const Older& o : older_) {
    total += o.runs.capacity() + sizeof(Older);
  }
  return total;
}

} // namespace velmora
