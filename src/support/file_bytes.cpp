/*
 * Reads whole files into a byte vector or a string through one shared template, reporting failures
 * as codes. The path is first checked for type and size, then opened, so the size limit is applied
 * before the buffer grows. The optional-file reader and the message builder sit on top of those
 * codes.
 */
#include "support/file_bytes.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "support/utf8_path.hpp"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// On any failure the buffer ends up empty, so callers never see old or partial contents. An empty
// file succeeds with an empty buffer.
template <typename Buffer>
ReadFailure read_whole(std::string_view utf8_path, Buffer& buffer, std::uint64_t max_size) {
  buffer.clear();
  std::uint64_t size = 0;
  if (const ReadFailure failure = regular_file_size(utf8_path, size); failure != ReadFailure::None) {
    return failure;
  }
  if (size > max_size) {
    return ReadFailure::TooLarge;
  }
  std::ifstream in(path_from_utf8(utf8_path), std::ios::binary);
  if (!in) {
    return ReadFailure::Open;
  }
  buffer.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(size));
  // A file that shrank after the size check is caught here; bytes appended since then are simply
  // not read.
  if (static_cast<std::uint64_t>(in.gcount()) != size) {
    buffer.clear();
    return ReadFailure::Read;
  }
  return ReadFailure::None;
}

} // namespace

ReadFailure regular_file_size(std::string_view utf8_path, std::uint64_t& size) {
  const fs::path path = path_from_utf8(utf8_path);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec); // follows links to what they name
  // A missing path is not a regular file either, so this test must come first to report Open
  // rather than NotRegular.
  if (ec || !fs::exists(status)) {
    return ReadFailure::Open;
  }
  if (!fs::is_regular_file(status)) {
    return ReadFailure::NotRegular;
  }
  // The size is meaningful only when None is returned.
  size = fs::file_size(path, ec);
  return ec ? ReadFailure::Size : ReadFailure::None;
}

ReadFailure read_file_bytes(std::string_view utf8_path, std::vector<std::uint8_t>& bytes,
                            std::uint64_t max_size) {
  return read_whole(utf8_path, bytes, max_size);
}

ReadFailure read_text_file(std::string_view utf8_path, std::string& text, std::uint64_t max_size) {
  return read_whole(utf8_path, text, max_size);
}

std::string read_optional_text_file(std::string_view utf8_path) {
  std::string text;
  const ReadFailure failure = read_text_file(utf8_path, text);
  // A missing file reports Open, which is normal for an optional file and stays silent.
  if (failure != ReadFailure::None && failure != ReadFailure::Open) {
    std::fprintf(stderr, "[velmora:runtime] ignoring %s\n", read_failure_text(failure, utf8_path).c_str());
  }
  return text;
}

// The limit appears only in the TooLarge message, so pass the one used for the read; the default
// gives 1048576 bytes.
std::string read_failure_text(ReadFailure failure, std::string_view utf8_path, std::uint64_t max_size) {
  const std::string path(utf8_path);
  switch (failure) {
  case ReadFailure::Open:
    return "could not open " + path;
  case ReadFailure::Size:
    return "could not stat " + path;
  case ReadFailure::Read:
    return "could not read " + path;
  case ReadFailure::NotRegular:
    return "not a regular file: " + path;
  case ReadFailure::TooLarge:
    return path + " is larger than " + std::to_string(max_size) + " bytes";
  default:
    return {};
  }
}

} // namespace velmora
