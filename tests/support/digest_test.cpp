/*
 * Checks SHA-1, CRC-32 and Adler-32 against fixed expected values, then against results computed
 * in the tests themselves. Feeding data in two pieces must give the one-shot result, and a long
 * Adler-32 input is compared with a simple reference loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/digest.hpp"

namespace velmora {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

struct DigestCase {
  std::string input;
  const char* sha1;
  std::uint32_t crc32;
  std::uint32_t adler32;
};

// Published test vectors (FIPS 180-1 examples, the common CRC-32 check
// value and zlib's Adler-32 examples).
const DigestCase kDigestCases[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", 0x00000000u, 0x00000001u},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", 0x352441C2u, 0x024D0127u},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     0x171A3F5Fu, 0x807416F9u},
    {"123456789", "f7c3bc1d808e04732adf679965ccc34ca7ae3441", 0xCBF43926u, 0x091E01DEu},
    {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12", 0x414FA339u,
     0x5BDC0FDAu},
};

TEST(Digest, MatchesPublishedVectors) {
  for (const DigestCase& c : kDigestCases) {
    const auto data = bytes_of(c.input);
    EXPECT_EQ(sha1_hex(data), c.sha1) << c.input;
    EXPECT_EQ(crc32(data), c.crc32) << c.input;
    EXPECT_EQ(adler32(data), c.adler32) << c.input;
  }
}

TEST(Digest, Sha1OfOneMillionA) {
  // One million bytes are exactly 15,625 SHA-1 blocks of 64, so the padding needs a block of its
  // own.
  const std::vector<std::uint8_t> data(1000000, 'a');
  EXPECT_EQ(sha1_hex(data), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Digest, IncrementalSha1AndCrcMatchOneShotAtEverySplit) {
  std::vector<std::uint8_t> data(200);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The odd factor 31 makes all 200 bytes differ modulo 256, so a lost or reordered byte shows
    // up.
    data[i] = static_cast<std::uint8_t>(i * 31 + 7);
  }
  const Sha1Digest whole = sha1(data);
  const std::uint32_t whole_crc = crc32(data);
  // Both ends are included, so either piece may be empty, and the splits fall before, on and after
  // the 64-byte block boundaries.
  for (std::size_t split = 0; split <= data.size(); ++split) {
    Sha1 hasher;
    hasher.update({data.data(), split});
    hasher.update({data.data() + split, data.size() - split});
    EXPECT_EQ(hasher.finish(), whole) << "split " << split;
    // The finished CRC of the first piece is passed on as the starting value for the second.
    EXPECT_EQ(crc32_update(crc32({data.data(), split}), {data.data() + split, data.size() - split}),
              whole_crc);
  }
}

TEST(Digest, Adler32ReducesLongInputsCorrectly) {
  // 100000 bytes of 0xFF overflow 32-bit sums without periodic reduction.
  const std::vector<std::uint8_t> data(100000, 0xFF);
  // Reducing after each byte keeps both sums below 65521, so each fits its 16-bit half of the
  // result. Unreduced, b would reach about 1.275 trillion.
  std::uint64_t a = 1, b = 0;
  for (const std::uint8_t v : data) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(adler32(data), static_cast<std::uint32_t>((b << 16) | a));
}

} // namespace
} // namespace velmora
