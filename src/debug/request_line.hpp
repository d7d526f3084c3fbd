#pragma once
// How the debug server reads a request line. The line must be a whole
// JSON object, but it is read by finding names in quotation marks: a
// command is its name in quotation marks anywhere in the line; an argument
// is its key in quotation marks followed by a colon and the value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Whether the line holds `name` in quotation marks.
bool names_command(std::string_view line, std::string_view name);

// A number argument: blanks and quotation marks skipped, "0x"/"0X" for
// hexadecimal, at least one digit.
std::optional<std::uint64_t> number_argument(std::string_view line, std::string_view key);

// A bounded whole number: `value` of `key` read when it is decimal digits
// or "0x" and hexadecimal digits (quoted or not, blanks around the digits
// allowed) and at most `max`. A sign, a fraction, an exponent, letters or
// a larger value are Invalid, never cut to a number.
enum class NumberRead { Missing, Invalid, Read };
struct WholeNumber {
  NumberRead read = NumberRead::Missing;
  std::uint64_t value = 0;
};
WholeNumber whole_number_argument(std::string_view line, std::string_view key, std::uint64_t max);

// Whether a line is a request at all: a complete JSON object, or the bare
// word ping. False with `error` saying what is wrong with it.
bool is_request_line(std::string_view line, std::string& error);

// A string argument: a quotation mark must follow the blanks; a backslash
// takes the next character literally.
std::optional<std::string> string_argument(std::string_view line, std::string_view key);

// {"ok":false,"error":MESSAGE} with the message escaped.
std::string error_response(std::string_view message);

} // namespace velmora
