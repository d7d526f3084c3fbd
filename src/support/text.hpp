#pragma once
// ASCII text helpers.

#include <string>
#include <string_view>

namespace velmora {

bool equals_ignoring_case(std::string_view a, std::string_view b);
std::string to_lower_ascii(std::string text);

// UTF-8 text in plain ASCII: en and em dashes become '-', any other
// character outside ASCII '?'.
std::string ascii_text(std::string_view utf8);
// Without white space (space, tab, CR, LF, VT, FF) at both ends.
std::string_view trim(std::string_view text);

// A decimal number that strtol reads to the end of `text` and that fits in
// 32 bits (leading white space and a sign allowed, as strtol takes them).
bool parse_decimal_int32(const std::string& text, long& out);

// The value of a hexadecimal digit (either case), or -1.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

} // namespace velmora
