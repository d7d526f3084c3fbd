#pragma once
// A file created only if its name is free: never through an existing file
// or a symbolic link planted under that name. It is the first half of
// replacing a file safely.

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
  ~TemporaryFile(); // closes the file; removing it is the owner's choice

  // Creates a new, empty file beside `target`: `target` + ".tmp", or
  // `target` + ".tmp" + N when that name is taken.
  bool create_beside(const std::filesystem::path& target, std::error_code& ec);
  // Writes all of `size` bytes or returns false.
  bool write(const std::uint8_t* data, std::size_t size);
  // Brings the bytes to the disk and closes the file.
  bool finish();

  const std::filesystem::path& path() const { return path_; }

private:
  bool create(const std::filesystem::path& path, std::error_code& ec);
  void close();

  std::filesystem::path path_;
  int handle_ = -1;
};

} // namespace velmora
