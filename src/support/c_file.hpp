#pragma once
// Writing a whole file through C stdio, for the diagnostic outputs that
// print into it line by line.

#include <cstdio>
#include <string>

namespace velmora {

// Opens `path` with `mode` ("wb" or "w"), hands the stream to `write` and
// closes it. True only when the file opened, no write failed and it closed
// cleanly.
template <typename Write> bool write_c_file(const std::string& path, const char* mode, Write&& write) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f == nullptr) {
    return false;
  }
  write(f);
  const bool written = std::ferror(f) == 0;
  return std::fclose(f) == 0 && written;
}

} // namespace velmora
