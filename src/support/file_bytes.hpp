#pragma once
// Whole-file reads. Callers word their own messages, so the reader only
// says which stage failed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class ReadFailure {
  None,
  Open, // the file could not be opened
  Size, // its size could not be determined
  Read, // fewer bytes arrived than the size promised
};

ReadFailure read_file_bytes(std::string_view utf8_path, std::vector<std::uint8_t>& bytes);

// "could not open PATH", "could not stat PATH" or "could not read PATH";
// empty for ReadFailure::None.
std::string read_failure_text(ReadFailure failure, std::string_view utf8_path);

} // namespace velmora
