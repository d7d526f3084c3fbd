#include "launch/bios_image.hpp"

#include <fstream>

#include "support/digest.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

bool load_bios(BiosImage& bios, const std::string& path, const std::string& expected_sha1,
               std::string& error) {
  std::ifstream in(path_from_utf8(path), std::ios::binary);
  if (!in) {
    error = "open failed: " + path;
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (!in || size < 0) {
    error = "BIOS size mismatch: expected " + std::to_string(kBiosSize) + " bytes, got <seek failed>";
    return false;
  }
  if (static_cast<std::uint64_t>(size) != kBiosSize) {
    error =
        "BIOS size mismatch: expected " + std::to_string(kBiosSize) + " bytes, got " + std::to_string(size);
    return false;
  }
  in.seekg(0, std::ios::beg);
  in.read(reinterpret_cast<char*>(bios.image.data), kBiosSize);
  if (static_cast<std::size_t>(in.gcount()) != kBiosSize) {
    error = "short read from BIOS file: " + path;
    return false;
  }
  bios.sha1 = sha1_hex({bios.image.data, kBiosSize});
  if (!expected_sha1.empty() && bios.sha1 != expected_sha1) {
    error = "BIOS SHA-1 mismatch: got " + bios.sha1 + " expected " + expected_sha1;
    return false;
  }
  bios.image.loaded = true;
  return true;
}

} // namespace velmora
