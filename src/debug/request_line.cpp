#include "debug/request_line.hpp"

#include "debug/json_reader.hpp"
#include "support/text.hpp"

namespace velmora {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where the value of `key` starts: after "key": and any blanks.
std::optional<std::size_t> value_start(std::string_view line, std::string_view key) {
  const std::string pattern = "\"" + std::string(key) + "\":";
  const std::size_t at = line.find(pattern);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t i = at + pattern.size();
  while (i < line.size() && is_blank(line[i])) {
    ++i;
  }
  return i;
}

int digit_value(char c, bool hex) {
  const int d = hex_digit_value(c);
  return hex || d < 10 ? d : -1;
}

// The text of the value at `at`: inside its quotation marks, or up to the
// next separator when unquoted; nothing for a quotation without its end.
std::optional<std::string_view> value_text(std::string_view line, std::size_t at) {
  if (at < line.size() && line[at] == '"') {
    const std::size_t end = line.find('"', at + 1);
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    return line.substr(at + 1, end - at - 1);
  }
  const std::size_t end = line.find_first_of(",}] \t\r\n", at);
  return line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

} // namespace

bool names_command(std::string_view line, std::string_view name) {
  return line.find("\"" + std::string(name) + "\"") != std::string_view::npos;
}

std::optional<std::uint64_t> number_argument(std::string_view line, std::string_view key) {
  auto start = value_start(line, key);
  if (!start) {
    return std::nullopt;
  }
  std::size_t i = *start;
  while (i < line.size() && (is_blank(line[i]) || line[i] == '"')) {
    ++i;
  }
  const bool hex = line.substr(i, 2) == "0x" || line.substr(i, 2) == "0X";
  if (hex) {
    i += 2;
  }
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; i < line.size(); ++i, ++digits) {
    const int d = digit_value(line[i], hex);
    if (d < 0) {
      break;
    }
    const std::uint64_t base = hex ? 16u : 10u;
    const auto digit = static_cast<std::uint64_t>(d);
    // Too many digits stay too large instead of wrapping to a small count.
    value = value > (UINT64_MAX - digit) / base ? UINT64_MAX : value * base + digit;
  }
  if (digits == 0) {
    return std::nullopt;
  }
  return value;
}

WholeNumber whole_number_argument(std::string_view line, std::string_view key, std::uint64_t max) {
  const auto start = value_start(line, key);
  if (!start) {
    return {};
  }
  const WholeNumber invalid{NumberRead::Invalid, 0};
  const auto text = value_text(line, *start);
  if (!text) {
    return invalid;
  }
  std::string_view digits = trim_blanks(*text);
  const bool hex = digits.substr(0, 2) == "0x" || digits.substr(0, 2) == "0X";
  if (hex) {
    digits.remove_prefix(2);
  }
  if (digits.empty()) {
    return invalid;
  }
  const std::uint64_t base = hex ? 16u : 10u;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int d = digit_value(c, hex);
    if (d < 0) {
      return invalid;
    }
    const auto digit = static_cast<std::uint64_t>(d);
    // Checked before it is added: a long run of digits never wraps below max.
    if (digit > max || value > (max - digit) / base) {
      return invalid;
    }
    value = value * base + digit;
  }
  return {NumberRead::Read, value};
}

bool is_request_line(std::string_view line, std::string& error) {
  if (line == "ping") {
    return true;
  }
  JsonValue request;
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

std::optional<std::string> string_argument(std::string_view line, std::string_view key) {
  auto start = value_start(line, key);
  if (!start || *start >= line.size() || line[*start] != '"') {
    return std::nullopt;
  }
  std::string value;
  for (std::size_t i = *start + 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      value += line[++i];
    } else if (line[i] == '"') {
      return value;
    } else {
      value += line[i];
    }
  }
  return std::nullopt; // no closing quotation mark
}

std::string error_response(std::string_view message) {
  return "{\"ok\":false,\"error\":" + json_quote(message) + "}";
}

} // namespace velmora
