/*
 * Writes a byte buffer to disk in one go and, when the write or the close fails, deletes the file
 * again.
 */
#include "support/output_file.hpp"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "support/utf8_path.hpp"

namespace velmora {

bool write_output_file(const std::string& utf8_path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path_from_utf8(utf8_path), std::ios::binary | std::ios::trunc);
  if (!out) {
    return false; // nothing opened, nothing to take back
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the disk only at this point, so the failure check has to follow the
  // close.
  out.close();
  if (out.fail()) {
    remove_failed_output(utf8_path);
    return false;
  }
  return true;
}

void remove_failed_output(const std::string& utf8_path) {
  const std::filesystem::path path = path_from_utf8(utf8_path);
  std::error_code ec;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) {
    std::filesystem::remove(path, ec);
  }
}

} // namespace velmora
