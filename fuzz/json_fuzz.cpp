// Request lines from a debug client: the JSON reader must never crash,
// read out of bounds or recurse without bound; the request reader, the
// whole-number reader and the string quoting must agree with it, and no
// request may look like HTTP to the guard.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "debug/http_guard.hpp"
#include "debug/json_reader.hpp"
#include "debug/request_line.hpp"

namespace {

bool only_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  velmora::JsonValue value;
  std::string error;
  const bool parsed = velmora::parse_json(line, value, error);
  if (!parsed && error.empty()) {
    __builtin_trap(); // every failure says why
  }

  // A request is the bare word ping or exactly what the reader takes as an
  // object; a refusal says why.
  std::string why;
  const bool object = parsed && value.kind == velmora::JsonValue::Kind::Object;
  velmora::JsonValue request;
  const bool is_request = velmora::parse_request(line, request, why);
  if (is_request != (line == "ping" || object) || is_request == !why.empty()) {
    __builtin_trap();
  }
  // The HTTP guard never closes a connection for a line of ours.
  if (is_request && velmora::is_http_line(line)) {
    __builtin_trap();
  }
  if (!object) {
    return 0;
  }

  // A whole number is read only from digits, and reads what the double
  // says; digits in range are always read.
  constexpr std::uint64_t kMax = 1000;
  const velmora::WholeNumber whole = velmora::whole_number_argument(value, "n", kMax);
  const velmora::JsonValue* n = value.find("n");
  if ((n == nullptr) != (whole.read == velmora::NumberRead::Missing)) {
    __builtin_trap();
  }
  if (n != nullptr && n->kind == velmora::JsonValue::Kind::Number) {
    const bool in_range = only_digits(n->text) && n->number <= static_cast<double>(kMax);
    if (in_range != (whole.read == velmora::NumberRead::Read)) {
      __builtin_trap();
    }
    if (in_range && static_cast<double>(whole.value) != n->number) {
      __builtin_trap();
    }
  }
  if (whole.read == velmora::NumberRead::Read && whole.value > kMax) {
    __builtin_trap();
  }

  // The command and a string argument are the members themselves.
  const velmora::JsonValue* cmd = value.find("cmd");
  const auto command = velmora::command_of(value);
  if (command.has_value() != (cmd != nullptr && cmd->kind == velmora::JsonValue::Kind::String) ||
      (command && *command != cmd->text)) {
    __builtin_trap();
  }
  const auto path = velmora::string_argument(value, "path");
  if (path && *path != value.find("path")->text) {
    __builtin_trap();
  }

  // Any bytes quoted for an answer read back as themselves.
  velmora::JsonValue quoted;
  if (!velmora::parse_json(velmora::json_quote(line), quoted, error) || quoted.text != line) {
    __builtin_trap();
  }
  return 0;
}
