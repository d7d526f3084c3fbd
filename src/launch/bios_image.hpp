#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velmora {

inline constexpr std::size_t kBiosSize = 16384;

struct BiosImage {
  bool loaded = false;
  std::array<std::uint8_t, kBiosSize> bytes{};
  std::string sha1; // lowercase hex
};

// Loads the 16 KiB BIOS from `path`. An empty `expected_sha1` skips the
// digest check.
bool load_bios(BiosImage& bios, const std::string& path, const std::string& expected_sha1,
               std::string& error);

} // namespace velmora
