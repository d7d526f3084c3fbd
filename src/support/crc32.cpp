#include "support/digest.hpp"

#include <algorithm>

namespace velmora {

namespace {

// entries[k][n]: the CRC-32 register after byte n followed by k zero bytes,
// so sixteen bytes can be folded in at once.
struct Crc32Tables {
  std::array<std::array<std::uint32_t, 256>, 16> entries{};
  constexpr Crc32Tables() {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      entries[0][n] = c;
    }
    for (std::size_t k = 1; k < entries.size(); ++k) {
      for (std::size_t n = 0; n < 256; ++n) {
        entries[k][n] = (entries[k - 1][n] >> 8) ^ entries[0][entries[k - 1][n] & 0xFFu];
      }
    }
  }
};

constexpr Crc32Tables kCrc32Tables;

} // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  const auto& t = kCrc32Tables.entries;
  std::uint32_t c = ~crc;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  // Savestates checksum half a megabyte at a time: sixteen bytes a step,
  // the register folded into the first four.
  for (; n >= 16; p += 16, n -= 16) {
    const std::uint32_t low = c ^ (std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                   (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
    c = t[15][low & 0xFFu] ^ t[14][(low >> 8) & 0xFFu] ^ t[13][(low >> 16) & 0xFFu] ^ t[12][low >> 24] ^
        t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
        t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
  }
  for (; n > 0; ++p, --n) {
    c = t[0][(c ^ *p) & 0xFFu] ^ (c >> 8);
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
