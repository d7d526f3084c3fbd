#pragma once
// How the debug server reads a request line: the bare word ping, or one
// JSON object whose "cmd" member names the command. Arguments are members
// of that object; nothing is found by searching the text, so a command
// word inside another member ("note":"quit") is only text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "debug/json_reader.hpp"

namespace velmora {

// The request a line holds: ping is read as {"cmd":"ping"}. False with
// `error` saying what is wrong when the line is no JSON object.
bool parse_request(std::string_view line, JsonValue& request, std::string& error);

// Whether a line is a request at all (parse_request without the result).
bool is_request_line(std::string_view line, std::string& error);

// The "cmd" string of a request; nothing when it is missing or no string.
std::optional<std::string_view> command_of(const JsonValue& request);

// A bounded whole number: a JSON number written as decimal digits, or a
// string of decimal digits or "0x" and hexadecimal digits (blanks around
// them allowed), at most `max`. A sign, a fraction, an exponent, letters,
// null, true, an array or a larger value are Invalid, never cut to a
// number.
enum class NumberRead { Missing, Invalid, Read };
struct WholeNumber {
  NumberRead read = NumberRead::Missing;
  std::uint64_t value = 0;
};
WholeNumber whole_number_argument(const JsonValue& request, std::string_view key, std::uint64_t max);

// Addresses and lengths in the guest's 32-bit address space.
inline constexpr std::uint64_t kMaxAddress = 0xFFFFFFFF;

// "KEY must be a whole number from 0 to 4294967295 (0xFFFFFFFF)".
std::string address_rule(std::string_view key);

// An address argument that must be there: false with the error answer's
// text ("missing addr", or its rule) otherwise.
bool read_address(const JsonValue& request, std::string_view key, std::uint64_t& value, std::string& error);

// A string argument; nothing when it is missing or not a string.
std::optional<std::string> string_argument(const JsonValue& request, std::string_view key);

// {"ok":false,"error":MESSAGE} with the message escaped.
std::string error_response(std::string_view message);

} // namespace velmora
