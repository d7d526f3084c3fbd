#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "persist/temporary_file.hpp"

namespace velmora {

namespace {

// Whether `path` still names the file open as `fd` (and is no link).
bool names_open_file(const std::filesystem::path& path, int fd) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

} // namespace

bool TemporaryFile::create(const std::filesystem::path& path, std::error_code& ec) {
  // O_EXCL refuses any existing name, a symbolic link included.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  // Another save may have taken the new file for a leftover in the instant
  // before the lock: then it is that save's to remove, and the next name is
  // tried. A file system without locks still gets its file.
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if ((!locked && errno == EWOULDBLOCK) || !names_open_file(path, fd)) {
    ::close(fd);
    ec = std::make_error_code(std::errc::file_exists);
    return false;
  }
  handle_ = fd;
  ec.clear();
  return true;
}

void TemporaryFile::remove_if_abandoned(const std::filesystem::path& path) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) {
    return; // missing, or a link, folder, FIFO or device: never ours
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) {
    return;
  }
  // A writer holds its lock until the file is renamed or removed, so one
  // that can be locked is abandoned. Only the holder of the lock removes
  // the name, and only while it still names the locked file.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && names_open_file(path, fd)) {
    ::unlink(path.c_str());
  }
  ::close(fd);
}

bool TemporaryFile::write(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(static_cast<int>(handle_), data, size);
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

bool TemporaryFile::sync() { return ::fsync(static_cast<int>(handle_)) == 0; }

void TemporaryFile::remove_held() { ::unlink(path_.c_str()); }

void TemporaryFile::close() {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));
    handle_ = -1;
  }
}

} // namespace velmora
