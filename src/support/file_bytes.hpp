#pragma once
// Whole-file reads. Callers word their own messages, so the reader only
// says which stage failed. Only regular files are read, and their size is
// checked before a byte is read: a directory, a FIFO or a device never
// blocks or exhausts memory, and an oversized file is refused at once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The limit for text inputs: configuration, bindings, settings, remembered
// paths.
inline constexpr std::uint64_t kMaxTextFileSize = 1u << 20;

enum class ReadFailure {
  None,
  Open,       // the file could not be opened or does not exist
  Size,       // its size could not be determined
  Read,       // fewer bytes arrived than the size promised
  NotRegular, // a directory, FIFO, device or socket
  TooLarge,   // larger than the caller's limit
};

// The size of the regular file at `utf8_path`, without opening it.
ReadFailure regular_file_size(std::string_view utf8_path, std::uint64_t& size);

ReadFailure read_file_bytes(std::string_view utf8_path, std::vector<std::uint8_t>& bytes,
                            std::uint64_t max_size);
ReadFailure read_text_file(std::string_view utf8_path, std::string& text,
                           std::uint64_t max_size = kMaxTextFileSize);

// The text of an optional file of the program's own (bindings, settings):
// empty when it is missing, and empty with one warning on stderr when it
// cannot be read, is not a regular file or is over the text limit.
std::string read_optional_text_file(std::string_view utf8_path);

// "could not open PATH", "could not stat PATH", "could not read PATH",
// "not a regular file: PATH" or "PATH is larger than N bytes"; empty for
// ReadFailure::None.
std::string read_failure_text(ReadFailure failure, std::string_view utf8_path,
                              std::uint64_t max_size = kMaxTextFileSize);

} // namespace velmora
