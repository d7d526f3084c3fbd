/*
 * Turns a request line into a JSON object and reads checked arguments from it. parse_request comes
 * first and ensures that the root is an object; the other readers then look up members by name.
 * whole_number_argument tells a missing number from an invalid one, and read_address turns that
 * into error text. command_of and string_argument give nothing in both cases.
 */
#include "debug/request_line.hpp"

#include "support/text.hpp"

namespace velmora {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Digits in `base` up to `max`; nothing for an empty run, another
// character or a larger value. Checked before each digit is added, so a
// long run never wraps below max.
std::optional<std::uint64_t> digits_value(std::string_view digits, std::uint64_t base, std::uint64_t max) {
  if (digits.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int d = hex_digit_value(c);
    // Letters pass hex_digit_value, so the comparison with base is what refuses them in a decimal
    // number.
    if (d < 0 || static_cast<std::uint64_t>(d) >= base) {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(d);
    // Testing digit first keeps max - digit from wrapping. With base 10 and max 4294967295, the
    // value 429496729 may take a 5 but not a 6.
    if (digit > max || value > (max - digit) / base) {
      return std::nullopt;
    }
    value = value * base + digit;
  }
  return value;
}

} // namespace

bool parse_request(std::string_view line, JsonValue& request, std::string& error) {
  // Only the exact word counts; with a blank around it the line goes to the JSON parser and fails.
  if (line == "ping") {
    request = JsonValue{};
    request.kind = JsonValue::Kind::Object;
    JsonValue name;
    name.kind = JsonValue::Kind::String;
    name.text = "ping";
    request.members.push_back({"cmd", std::move(name)});
    return true;
  }
  std::string why;
  if (!parse_json(line, request, why)) {
    error = "request is not a JSON object: " + why;
    return false;
  }
  if (request.kind != JsonValue::Kind::Object) {
    error = "request is not a JSON object";
    return false;
  }
  return true;
}

bool is_request_line(std::string_view line, std::string& error) {
  JsonValue ignored;
  return parse_request(line, ignored, error);
}

// The view points into request, which must outlive it unchanged.
std::optional<std::string_view> command_of(const JsonValue& request) {
  const JsonValue* cmd = request.find("cmd");
  if (cmd == nullptr || cmd->kind != JsonValue::Kind::String) {
    return std::nullopt;
  }
  return cmd->text;
}

WholeNumber whole_number_argument(const JsonValue& request, std::string_view key, std::uint64_t max) {
  const JsonValue* v = request.find(key);
  if (v == nullptr) {
    return {};
  }
  // Stays empty for the other kinds, such as null or an array, which makes them Invalid and not
  // Missing.
  std::optional<std::uint64_t> value;
  if (v->kind == JsonValue::Kind::Number) {
    value = digits_value(v->text, 10, max); // as written: 2.0 and 1e3 are not digits
  } else if (v->kind == JsonValue::Kind::String) {
    std::string_view digits = trim_blanks(v->text);
    // "0x1F" gives 31, and "0x" alone leaves no digits and is Invalid. Without the prefix the
    // digits are decimal, so "010" is 10.
    const bool hex = digits.substr(0, 2) == "0x" || digits.substr(0, 2) == "0X";
    value = hex ? digits_value(digits.substr(2), 16, max) : digits_value(digits, 10, max);
  }
  if (!value) {
    return {NumberRead::Invalid, 0};
  }
  return {NumberRead::Read, *value};
}

std::string address_rule(std::string_view key) {
  return std::string(key) + " must be a whole number from 0 to 4294967295 (0xFFFFFFFF)";
}

// value is written only on success.
bool read_address(const JsonValue& request, std::string_view key, std::uint64_t& value, std::string& error) {
  const WholeNumber n = whole_number_argument(request, key, kMaxAddress);
  if (n.read == NumberRead::Missing) {
    error = "missing " + std::string(key);
    return false;
  }
  if (n.read == NumberRead::Invalid) {
    error = address_rule(key);
    return false;
  }
  value = n.value;
  return true;
}

// Returns a copy, which stays usable after the request is gone.
std::optional<std::string> string_argument(const JsonValue& request, std::string_view key) {
  const JsonValue* v = request.find(key);
  if (v == nullptr || v->kind != JsonValue::Kind::String) {
    return std::nullopt;
  }
  return v->text;
}

std::string error_response(std::string_view message) {
  return "{\"ok\":false,\"error\":" + json_quote(message) + "}";
}

} // namespace velmora
