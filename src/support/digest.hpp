#pragma once
// Standard digests over byte buffers: SHA-1 (FIPS 180-1), CRC-32 (IEEE
// 802.3 / zlib, reflected 0xEDB88320) and Adler-32 (zlib format).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace velmora {

using Sha1Digest = std::array<std::uint8_t, 20>;

// Incremental SHA-1 for data that arrives in pieces.
class Sha1 {
public:
  Sha1();
  void update(std::span<const std::uint8_t> bytes);
  Sha1Digest finish();

private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 5> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t total_bytes_ = 0;
};

Sha1Digest sha1(std::span<const std::uint8_t> bytes);

// The SHA-1 of `bytes` as 40 lowercase hex digits.
std::string sha1_hex(std::span<const std::uint8_t> bytes);

std::string to_lower_hex(std::span<const std::uint8_t> bytes);

// Continues a CRC-32 over more bytes: pass the previous result (0 to start).
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

std::uint32_t adler32(std::span<const std::uint8_t> bytes);

} // namespace velmora
