#include "persist/temporary_file.hpp"

#include <string>

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr int kNames = 256;

fs::path name_beside(const fs::path& target, int n) {
  fs::path name = target;
  name += n == 0 ? std::string(".tmp") : ".tmp" + std::to_string(n);
  return name;
}

} // namespace

TemporaryFile::~TemporaryFile() { discard(); }

bool TemporaryFile::create_beside(const fs::path& target, std::error_code& ec) {
  discard();
  // Every name this target's saves use: a leftover under any of them would
  // otherwise stay for good.
  for (int n = 0; n < kNames; ++n) {
    remove_if_abandoned(name_beside(target, n));
  }
  for (int n = 0; n < kNames; ++n) {
    fs::path candidate = name_beside(target, n);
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

bool TemporaryFile::rename_over(const fs::path& target, std::error_code& ec) {
  // Held through the rename: no other save can take it for a leftover
  // before it has its new name.
  fs::rename(path_, target, ec);
  if (ec) {
    return false;
  }
  path_.clear();
  close();
  return true;
}

void TemporaryFile::discard() {
  if (!path_.empty()) {
    remove_held();
    path_.clear();
  }
  close();
}

} // namespace velmora
