#include "support/file_bytes.hpp"

#include <fstream>

#include "support/utf8_path.hpp"

namespace velmora {

ReadFailure read_file_bytes(std::string_view utf8_path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::ifstream in(path_from_utf8(utf8_path), std::ios::binary);
  if (!in) {
    return ReadFailure::Open;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (!in || size < 0) {
    return ReadFailure::Size;
  }
  in.seekg(0, std::ios::beg);
  bytes.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (in.gcount() != size) {
    bytes.clear();
    return ReadFailure::Read;
  }
  return ReadFailure::None;
}

std::string read_failure_text(ReadFailure failure, std::string_view utf8_path) {
  switch (failure) {
  case ReadFailure::Open:
    return "could not open " + std::string(utf8_path);
  case ReadFailure::Size:
    return "could not stat " + std::string(utf8_path);
  case ReadFailure::Read:
    return "could not read " + std::string(utf8_path);
  default:
    return {};
  }
}

} // namespace velmora
