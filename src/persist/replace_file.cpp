/*
 * Swaps a file's contents by filling a temporary file beside the target and renaming it over the
 * target. The target is settled first, through links or not, then checked for type and write
 * permission, and only then is anything created. Each step that fails returns its own
 * ReplaceFailure, which replace_failure_text turns into a message.
 */
#include "persist/replace_file.hpp"

#include <filesystem>
#include <system_error>

#include "support/utf8_path.hpp"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Where a chain of symbolic links ends (the path itself when it is none).
fs::path link_destination(fs::path path) {
  std::error_code ec;
  // A relative link counts from the folder holding it: /a/x.sav pointing to ../b/y.sav gives
  // /a/../b/y.sav. The hop limit ends a loop of links that point at each other.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
    const fs::path next = fs::read_symlink(path, ec);
    if (ec) {
      break;
    }
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

} // namespace

ReplaceFailure replace_file(const std::string& utf8_path, std::span<const std::uint8_t> bytes,
                            const WriteTemporary& write, AtLink at_link) {
  const bool through = at_link == AtLink::WriteThrough;
  const fs::path target = through ? link_destination(path_from_utf8(utf8_path)) : path_from_utf8(utf8_path);
  std::error_code ec;
  // The rename below replaces the name itself, a link included, so only
  // the link check follows links.
  const fs::file_status status = through ? fs::status(target, ec) : fs::symlink_status(target, ec);
  // A missing target, or one whose status cannot be read, counts as new and skips both refusals.
  const bool exists = !ec && fs::exists(status);
  // Under AtLink::Refuse the status is the link's own, so a link ends here as NotRegular.
  if (exists && !fs::is_regular_file(status)) {
    return ReplaceFailure::NotRegular;
  }
  // Needed because on POSIX a rename asks for write permission on the folder, not on the file it
  // replaces.
  if (exists && (status.permissions() & fs::perms::owner_write) == fs::perms::none) {
    return ReplaceFailure::ReadOnly;
  }
  TemporaryFile file;
  if (!file.create_beside(target, ec)) {
    return ReplaceFailure::Open;
  }
  if (exists) {
    fs::permissions(file.path(), status.permissions(), ec); // a private save stays private from the start
  }
  const bool written = write ? write(file, bytes) : file.write(bytes.data(), bytes.size());
  // The order matters: a failed write or sync stops before the rename, so the target keeps its old
  // bytes.
  if (!written || !file.sync() || !file.rename_over(target, ec)) {
    file.discard();
    return ReplaceFailure::Write;
  }
  return ReplaceFailure::None;
}

ReplaceFailure replace_file(const std::string& utf8_path, std::string_view text) {
  return replace_file(utf8_path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string replace_failure_text(ReplaceFailure failure, const std::string& utf8_path) {
  switch (failure) {
  case ReplaceFailure::Open:
    return "could not create a temporary file beside " + utf8_path;
  case ReplaceFailure::Write:
    return "could not write " + utf8_path;
  case ReplaceFailure::NotRegular:
    return utf8_path + " is not a regular file";
  case ReplaceFailure::ReadOnly:
    return utf8_path + " is read-only";
  default:
    return {};
  }
}

} // namespace velmora
