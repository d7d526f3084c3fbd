#pragma once
// Number readers shared by the command line, the game configuration and the
// environment.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

struct IntResult {
  bool ok = false;
  std::int32_t value = 0;
};

// The whole text must be one integer: optional leading white space, an
// optional sign, then "0x"/"0X" and hex digits, a leading 0 and octal
// digits, or decimal digits. Out-of-range values saturate at the 32-bit
// limits.
IntResult read_int(std::string_view text);

// The whole text as an unsigned 64-bit integer in the same grammar (no
// minus sign). Nothing when malformed or too large.
std::optional<std::uint64_t> read_whole_u64(std::string_view text);

// The leading unsigned number of the text in the same grammar; trailing
// characters are ignored, an unreadable text gives 0, a too-large value
// saturates.
std::uint64_t read_leading_u64(std::string_view text);

// The leading decimal number (optional sign); 0 when unreadable.
std::int64_t read_leading_decimal(std::string_view text);

// The leading decimal floating-point number; 0 when unreadable.
double read_leading_float(std::string_view text);

// A CRC32 written in hex with an optional "0x"/"0X" prefix. Empty,
// malformed or wider than 32 bits gives 0.
std::uint32_t read_crc32_hex(std::string_view text);

} // namespace velmora
