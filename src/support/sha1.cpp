/*
 * Computes SHA-1 digests of data given in pieces or at once, and writes bytes as hexadecimal text.
 * Whole 64-byte blocks are folded into the state as they arrive, and a remainder waits in the
 * buffer for the next call. Finishing sends the padding through update as well, so the object
 * cannot go on with the same message afterwards.
 */
#include "support/digest.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmora {

namespace {

std::uint32_t load_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

} // namespace

Sha1::Sha1() : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void Sha1::compress(const std::uint8_t* block) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = load_be32(block + 4 * i);
  }
  for (int i = 16; i < 80; ++i) {
    w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (int i = 0; i < 80; ++i) {
    // Four groups of 20 rounds, each with its own constant: choice, parity, majority, then parity
    // again.
    std::uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const std::uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = t;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

void Sha1::update(std::span<const std::uint8_t> bytes) {
  total_bytes_ += bytes.size();
  std::size_t pos = 0;
  if (buffered_ > 0) {
    // With 60 bytes held and 10 arriving, 4 complete the buffered block and the other 6 are
    // handled below.
    const std::size_t take = std::min(bytes.size(), buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, bytes.data(), take);
    buffered_ += take;
    pos = take;
    // Must return here: the code below sets buffered_ from this call's bytes alone and would drop
    // what is held.
    if (buffered_ < buffer_.size()) {
      return;
    }
    compress(buffer_.data());
    buffered_ = 0;
  }
  for (; pos + 64 <= bytes.size(); pos += 64) {
    compress(bytes.data() + pos);
  }
  buffered_ = bytes.size() - pos;
  if (buffered_ > 0) {
    std::memcpy(buffer_.data(), bytes.data() + pos, buffered_);
  }
}

Sha1Digest Sha1::finish() {
  // Taken before the padding, because update adds the padding to total_bytes_ too.
  const std::uint64_t bit_length = total_bytes_ * 8;
  // 0x80 is the first padding byte. With 55 bytes held the padding is 1 byte, with 56 it is 64,
  // which together with the 8 length bytes fills all 72.
  std::uint8_t tail[72] = {0x80};
  // Pad to 56 mod 64, then the 64-bit big-endian message length.
  const std::size_t pad = (buffered_ < 56 ? 56 : 120) - buffered_;
  for (int i = 0; i < 8; ++i) {
    tail[pad + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bit_length >> (56 - 8 * i));
  }
  update({tail, pad + 8});
  Sha1Digest out{};
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 4; ++j) {
      out[static_cast<std::size_t>(4 * i + j)] =
          static_cast<std::uint8_t>(state_[static_cast<std::size_t>(i)] >> (24 - 8 * j));
    }
  }
  return out;
}

Sha1Digest sha1(std::span<const std::uint8_t> bytes) {
  Sha1 hasher;
  hasher.update(bytes);
  return hasher.finish();
}

std::string sha1_hex(std::span<const std::uint8_t> bytes) {
  const Sha1Digest digest = sha1(bytes);
  return to_lower_hex(digest);
}

std::string to_lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0xF]);
  }
  return text;
}

} // namespace velmora
