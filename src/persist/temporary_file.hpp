#pragma once
// A file created only if its name is free: never through an existing file
// or a symbolic link planted under that name. It is the first half of
// replacing a file safely.
//
// The file is held exclusively from its creation until it is renamed or
// removed (a lock on POSIX, a handle that lets no other process open it on
// Windows). A temporary of the same target that nobody holds was left by
// an interrupted save: the next save removes it, so they never pile up,
// and one that another process is still writing is left alone.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace velmora {

class TemporaryFile {
public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile(); // a file not renamed yet is removed

  // Removes the abandoned temporaries of `target`, then creates a new,
  // empty file beside it: `target` + ".tmp", or `target` + ".tmp" + N
  // (N up to 255) when that name is taken.
  bool create_beside(const std::filesystem::path& target, std::error_code& ec);
  // Writes all of `size` bytes or returns false.
  bool write(const std::uint8_t* data, std::size_t size);
  // Brings the bytes to the disk.
  bool sync();
  // Renames the file over `target` while still holding it, then closes it.
  bool rename_over(const std::filesystem::path& target, std::error_code& ec);
  // Removes the file while still holding it, and closes it.
  void discard();

  const std::filesystem::path& path() const { return path_; }

private:
  // Creates and takes hold of `path`; file_exists when the name is taken.
  bool create(const std::filesystem::path& path, std::error_code& ec);
  // Removes `path` when it is a regular file no process holds.
  static void remove_if_abandoned(const std::filesystem::path& path);
  void remove_held();
  void close();

  std::filesystem::path path_;
  std::intptr_t handle_ = -1; // a descriptor, or a Windows handle
};

} // namespace velmora
