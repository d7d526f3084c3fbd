// Request lines from a debug client: the JSON reader must never crash,
// read out of bounds or recurse without bound, and the argument search
// must hold up on any line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "debug/json_reader.hpp"
#include "debug/request_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  velmora::JsonValue value;
  std::string error;
  if (!velmora::parse_json(line, value, error) && error.empty()) {
    __builtin_trap(); // every failure says why
  }
  velmora::number_argument(line, "n");
  velmora::string_argument(line, "path");
  velmora::json_quote(line);
  return 0;
}
