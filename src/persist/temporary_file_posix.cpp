#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "persist/temporary_file.hpp"

namespace velmora {

bool TemporaryFile::create(const std::filesystem::path& path, std::error_code& ec) {
  // O_EXCL refuses any existing name, a symbolic link included.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  handle_ = fd;
  ec.clear();
  return true;
}

bool TemporaryFile::write(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(handle_, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool TemporaryFile::finish() {
  const bool synced = ::fsync(handle_) == 0;
  const bool closed = ::close(handle_) == 0;
  handle_ = -1;
  return synced && closed;
}

void TemporaryFile::close() {
  if (handle_ >= 0) {
    ::close(handle_);
    handle_ = -1;
  }
}

} // namespace velmora
