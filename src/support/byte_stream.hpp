#pragma once
// Little-endian byte streams for snapshot sections.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace velmora {

// The little-endian word at `p`.
inline std::uint32_t load_le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

inline void store_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

class ByteWriter {
public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) { le(v, 2); }
  void u32(std::uint32_t v) { le(v, 4); }
  void u64(std::uint64_t v) { le(v, 8); }
  void bytes(std::span<const std::uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }
  // A run of fields, each in turn.
  void u16s(std::span<const std::uint16_t> values) {
    for (const std::uint16_t v : values) {
      u16(v);
    }
  }
  void u32s(std::span<const std::uint32_t> values) {
    for (const std::uint32_t v : values) {
      u32(v);
    }
  }
  void u64s(std::span<const std::uint64_t> values) {
    for (const std::uint64_t v : values) {
      u64(v);
    }
  }

private:
  void le(std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) {
      out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
  }
  std::vector<std::uint8_t>& out_;
};

// Reads fields in order. Past the end, fields read as zero and `exhausted`
// turns true, so a short stream leaves the remaining state zeroed.
class ByteReader {
public:
  explicit ByteReader(std::span<const std::uint8_t> in) : in_(in) {}

  bool has_more() const { return pos_ < in_.size(); }
  std::size_t remaining() const { return in_.size() - pos_; }
  bool exhausted() const { return exhausted_; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(le(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
  std::uint64_t u64() { return le(8); }
  // A run of fields, each in turn.
  void u16s(std::span<std::uint16_t> out) {
    for (std::uint16_t& v : out) {
      v = u16();
    }
  }
  void u32s(std::span<std::uint32_t> out) {
    for (std::uint32_t& v : out) {
      v = u32();
    }
  }
  void u64s(std::span<std::uint64_t> out) {
    for (std::uint64_t& v : out) {
      v = u64();
    }
  }
  // Passes over up to `count` bytes.
  void skip(std::size_t count) {
    const std::size_t take = std::min(count, remaining());
    pos_ += take;
    exhausted_ = exhausted_ || take < count;
  }
  // Fills `out`; whatever the stream lacks is zero-filled.
  void bytes(std::span<std::uint8_t> out) {
    if (out.empty()) {
      return;
    }
    const std::size_t take = std::min(out.size(), remaining());
    if (take > 0) {
      std::memcpy(out.data(), in_.data() + pos_, take);
    }
    std::memset(out.data() + take, 0, out.size() - take);
    pos_ += take;
    exhausted_ = exhausted_ || take < out.size();
  }

private:
  std::uint64_t le(int count) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) {
      if (pos_ >= in_.size()) {
        exhausted_ = true;
        break;
      }
      v |= std::uint64_t{in_[pos_++]} << (8 * i);
    }
    return v;
  }
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  bool exhausted_ = false;
};

} // namespace velmora
