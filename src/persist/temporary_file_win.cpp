#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "persist/temporary_file.hpp"

namespace velmora {

bool TemporaryFile::create(const std::filesystem::path& path, std::error_code& ec) {
  // _O_EXCL refuses any existing name.
  const int fd =
      ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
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
    const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    const int n = ::_write(handle_, data, chunk);
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool TemporaryFile::finish() {
  const bool synced = ::_commit(handle_) == 0;
  const bool closed = ::_close(handle_) == 0;
  handle_ = -1;
  return synced && closed;
}

void TemporaryFile::close() {
  if (handle_ >= 0) {
    ::_close(handle_);
    handle_ = -1;
  }
}

} // namespace velmora
