#pragma once
// How the debug server reads a request line: not as JSON, but by finding
// names in quotation marks. A command is its name in quotation marks
// anywhere in the line; an argument is its key in quotation marks followed
// by a colon and the value.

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

// A string argument: a quotation mark must follow the blanks; a backslash
// takes the next character literally.
std::optional<std::string> string_argument(std::string_view line, std::string_view key);

// {"ok":false,"error":MESSAGE} with the message escaped.
std::string error_response(std::string_view message);

} // namespace velmora
