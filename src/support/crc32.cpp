#include "support/digest.hpp"

#include <algorithm>

namespace velmora {

namespace {

struct Crc32Table {
  std::array<std::uint32_t, 256> entries{};
  constexpr Crc32Table() {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      entries[n] = c;
    }
  }
};

constexpr Crc32Table kCrc32Table;

} // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  std::uint32_t c = ~crc;
  for (const std::uint8_t b : bytes) {
    c = kCrc32Table.entries[(c ^ b) & 0xFFu] ^ (c >> 8);
  }
  return ~c;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) { return crc32_update(0, bytes); }

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kModulus = 65521;
  // 5552 is the longest run whose sums cannot overflow 32 bits before reduction.
  constexpr std::size_t kRun = 5552;
  std::uint32_t a = 1, b = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t end = std::min(bytes.size(), pos + kRun);
    for (; pos < end; ++pos) {
      a += bytes[pos];
      b += a;
    }
    a %= kModulus;
    b %= kModulus;
  }
  return (b << 16) | a;
}

} // namespace velmora
