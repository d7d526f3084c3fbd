// Request lines from a debug client: the JSON reader must never crash,
// read out of bounds or recurse without bound, and the argument search
// must hold up on any line. The bounded number reader and the request
// check must agree with the readers they stand beside.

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
  const bool parsed = velmora::parse_json(line, value, error);
  if (!parsed && error.empty()) {
    __builtin_trap(); // every failure says why
  }
  const auto lenient = velmora::number_argument(line, "n");
  velmora::string_argument(line, "path");
  velmora::json_quote(line);

  // A whole number is one the lenient reader reads the same, within its
  // bound; a key it misses the lenient reader misses too.
  constexpr std::uint64_t kMax = 1000;
  const velmora::WholeNumber whole = velmora::whole_number_argument(line, "n", kMax);
  if (whole.read == velmora::NumberRead::Read && (whole.value > kMax || lenient != whole.value)) {
    __builtin_trap();
  }
  if (whole.read == velmora::NumberRead::Missing && lenient) {
    __builtin_trap();
  }

  // A request is the bare word ping or exactly what the reader takes as an
  // object; a refusal says why.
  std::string why;
  const bool request = velmora::is_request_line(line, why);
  const bool object = parsed && value.kind == velmora::JsonValue::Kind::Object;
  if (request != (line == "ping" || object) || request == !why.empty()) {
    __builtin_trap();
  }
  return 0;
}
