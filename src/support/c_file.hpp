#pragma once
// Writing a whole file through C stdio, for the diagnostic outputs that
// print into it line by line.

#include <cstdio>
#include <string>

namespace velmora {

// Opens the file at `utf8_path` with `mode` ("wb" or "w"); null when it
// cannot be opened. The path is UTF-8 on every platform.
std::FILE* open_c_file(const std::string& utf8_path, const char* mode);

// Opens `utf8_path` with `mode`, hands the stream to `write` and closes it.
// True only when the file opened, no write failed and it closed cleanly.
template <typename Write> bool write_c_file(const std::string& utf8_path, const char* mode, Write&& write) {
  std::FILE* f = open_c_file(utf8_path, mode);
  if (f == nullptr) {
    return false;
  }
  write(f);
  const bool written = std::ferror(f) == 0;
  return std::fclose(f) == 0 && written;
}

} // namespace velmora
