#include "persist/temporary_file.hpp"

#include <string>

namespace velmora {

TemporaryFile::~TemporaryFile() { close(); }

bool TemporaryFile::create_beside(const std::filesystem::path& target, std::error_code& ec) {
  close();
  // Taken names are usually leftovers of an interrupted write; a few
  // hundred tries outlast any of those.
  for (int attempt = 0; attempt < 256; ++attempt) {
    std::filesystem::path candidate = target;
    candidate += attempt == 0 ? std::string(".tmp") : ".tmp" + std::to_string(attempt);
    if (create(candidate, ec)) {
      path_ = std::move(candidate);
      return true;
    }
    if (ec != std::errc::file_exists) {
      return false;
    }
  }
  return false;
}

} // namespace velmora
