#pragma once

#include <cstdint>
#include <string>

#include "gba/gba_bus.hpp"

namespace velmora {

inline constexpr std::size_t kBiosSize = gba::kBiosBytes;

// The BIOS image the machine maps at address 0, with its digest.
struct BiosImage {
  gba::BiosImage image;
  std::string sha1; // lowercase hex
};

// Loads the 16 KiB BIOS from `path`. An empty `expected_sha1` skips the
// digest check.
bool load_bios(BiosImage& bios, const std::string& path, const std::string& expected_sha1,
               std::string& error);

} // namespace velmora
