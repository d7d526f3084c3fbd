/*
 * Fills a BIOS image from a file in stages: size query, read, copy, digest. Each stage that fails
 * stores one error text and ends the load.
 */
#include "launch/bios_image.hpp"

#include <algorithm>
#include <vector>

#include "support/digest.hpp"
#include "support/file_bytes.hpp"

namespace velmora {

bool load_bios(BiosImage& bios, const std::string& path, const std::string& expected_sha1,
               std::string& error) {
  std::uint64_t size = 0;
  switch (regular_file_size(path, size)) {
  case ReadFailure::None:
    break;
  case ReadFailure::NotRegular:
    error = "not a regular file: " + path;
    return false;
  case ReadFailure::Size:
    error = "BIOS size mismatch: expected " + std::to_string(kBiosSize) + " bytes, got <size unknown>";
    return false;
  default:
    error = "open failed: " + path;
    return false;
  }
  if (size != kBiosSize) {
    error =
        "BIOS size mismatch: expected " + std::to_string(kBiosSize) + " bytes, got " + std::to_string(size);
    return false;
  }
  std::vector<std::uint8_t> bytes;
  // The byte count is tested again because the file can change between the size query and the
  // read.
  if (const ReadFailure failure = read_file_bytes(path, bytes, kBiosSize);
      failure != ReadFailure::None || bytes.size() != kBiosSize) {
    error = "short read from BIOS file: " + path;
    return false;
  }
  std::copy(bytes.begin(), bytes.end(), bios.image.data);
  // The digest is taken from the copied bytes and kept even when no digest is expected. After a
  // mismatch the bytes and digest stay in `bios`, but `loaded` is not set here.
  bios.sha1 = sha1_hex({bios.image.data, kBiosSize});
  if (!expected_sha1.empty() && bios.sha1 != expected_sha1) {
    error = "BIOS SHA-1 mismatch: got " + bios.sha1 + " expected " + expected_sha1;
    return false;
  }
  bios.image.loaded = true;
  return true;
}

} // namespace velmora
