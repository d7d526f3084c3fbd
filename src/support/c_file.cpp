#include "support/c_file.hpp"

#include "support/utf8_path.hpp"

namespace velmora {

std::FILE* open_c_file(const std::string& utf8_path, const char* mode) {
#ifdef _WIN32
  // The narrow fopen reads the path in the ANSI code page, not UTF-8.
  const std::string narrow_mode = mode;
  const std::wstring wide_mode(narrow_mode.begin(), narrow_mode.end());
  return _wfopen(path_from_utf8(utf8_path).c_str(), wide_mode.c_str());
#else
  return std::fopen(path_from_utf8(utf8_path).c_str(), mode);
#endif
}

} // namespace velmora
