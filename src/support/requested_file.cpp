/*
 * Decides whether a requested path may be written, without writing anything itself. The path is
 * compared with the kept files first, then tested for being free, a link, a regular file and one
 * with the right leading bytes. The first test that refuses puts its reason in the error text.
 */
#include "support/requested_file.hpp"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "support/utf8_path.hpp"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// One file however it is named: the same file through links or other
// spellings, or the same name for a file that does not exist yet.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) {
    return true;
  }
  // equivalent needs files that exist. For a missing one the resolved names are compared instead,
  // and a name that cannot be resolved counts as different.
  std::error_code ec_a;
  std::error_code ec_b;
  const fs::path full_a = fs::weakly_canonical(fs::absolute(a, ec_a), ec_a);
  const fs::path full_b = fs::weakly_canonical(fs::absolute(b, ec_b), ec_b);
  return !ec_a && !ec_b && full_a == full_b;
}

bool starts_with(const fs::path& path, std::string_view magic) {
  std::ifstream in(path, std::ios::binary);
  std::string head(magic.size(), '\0');
  // A file shorter than the magic fails the read and so does not match.
  return in.read(head.data(), static_cast<std::streamsize>(head.size())) && head == magic;
}

} // namespace

bool may_write_requested_file(const std::string& utf8_path, std::string_view magic, std::string_view kind,
                              std::span<const KeptFile> kept, std::string& error) {
  const fs::path path = path_from_utf8(utf8_path);
  for (const KeptFile& k : kept) {
    if (!k.path.empty() && same_file(path, path_from_utf8(k.path))) {
      error = utf8_path + " is " + k.what + ", which a request never replaces";
      return false;
    }
  }
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // Tested before ec, because a missing file may set ec too and would then be refused as an error.
  if (status.type() == fs::file_type::not_found) {
    return true;
  }
  if (ec) {
    error = "cannot look at " + utf8_path + ": " + ec.message();
    return false;
  }
  if (fs::is_symlink(status)) {
    error =
        utf8_path + " is a symbolic link: a requested " + std::string(kind) + " is never written through one";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    error = utf8_path + " is not a regular file";
    return false;
  }
  if (!starts_with(path, magic)) {
    error = utf8_path + " is no " + std::string(kind) + " file: a requested " + std::string(kind) +
            " replaces only an earlier one or makes a new file";
    return false;
  }
  return true;
}

} // namespace velmora
