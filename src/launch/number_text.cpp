/*
 * Turns text into numbers. The integer readers that accept several bases share scan_int and differ
 * in what they make of its stop position, sign and overflow flag: whole-text readers require the
 * scan to end where the text ends, while read_leading_u64 takes whatever came before the stop. The
 * decimal and floating-point readers hand a copy to the C library, and the CRC reader parses its
 * digits itself.
 */
#include "launch/number_text.hpp"

#include <cstdlib>
#include <limits>
#include <string>

#include "support/text.hpp"

namespace velmora {

namespace {

// A digit's value in any base up to 16; 99 for anything else.
int digit_value(char c) {
  // 99 lies above the bases used here, so one comparison with the base rejects both non-digits and
  // digits too large for it.
  const int d = hex_digit_value(c);
  return d < 0 ? 99 : d;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One integer in the C grammar (as strtol with base 0) from the start of
// the text. `end` is where reading stopped; it stays 0 when no digit was
// read.
struct ScannedInt {
  bool negative = false;
  bool overflow = false;
  std::uint64_t magnitude = 0;
  std::size_t end = 0;
};

ScannedInt scan_int(std::string_view text) {
  ScannedInt out;
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) {
    ++i;
  }
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    out.negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  // The prefix counts only when a hex digit follows it. For "0x" alone the octal branch reads the
  // 0 and stops at the x, so read_int rejects the text and read_leading_u64 gives 0.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      i + 2 < text.size() && digit_value(text[i + 2]) < 16) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '0') {
    // The 0 is not skipped: it counts as a digit, which lets a lone "0" read as zero.
    base = 8;
  }
  const std::size_t first_digit = i;
  for (; i < text.size(); ++i) {
    const int d = digit_value(text[i]);
    if (d >= base) {
      break;
    }
    const auto ud = static_cast<std::uint64_t>(d);
    // Tested before multiplying, because the product could wrap. After an overflow the loop still
    // consumes digits, so end marks the true end of the number, but magnitude no longer means
    // anything and callers must check overflow first.
    if (out.magnitude > (std::numeric_limits<std::uint64_t>::max() - ud) / static_cast<std::uint64_t>(base)) {
      out.overflow = true;
    } else {
      out.magnitude = out.magnitude * static_cast<std::uint64_t>(base) + ud;
    }
  }
  if (i > first_digit) {
    out.end = i;
  }
  return out;
}

} // namespace

IntResult read_int(std::string_view text) {
  const ScannedInt scanned = scan_int(text);
  if (scanned.end == 0 || scanned.end != text.size()) {
    return {};
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
  if (scanned.negative) {
    // The negative side reaches one further: "-2147483648" passes as it is, "-2147483649"
    // saturates. The negation below is done in 64 bits because 2147483648 does not fit in a
    // positive int32.
    if (scanned.overflow || scanned.magnitude > kMax + 1) {
      return {true, std::numeric_limits<std::int32_t>::min()};
    }
    return {true, static_cast<std::int32_t>(-static_cast<std::int64_t>(scanned.magnitude))};
  }
  if (scanned.overflow || scanned.magnitude > kMax) {
    return {true, std::numeric_limits<std::int32_t>::max()};
  }
  return {true, static_cast<std::int32_t>(scanned.magnitude)};
}

std::optional<std::uint64_t> read_whole_u64(std::string_view text) {
  const ScannedInt scanned = scan_int(text);
  if (scanned.end == 0 || scanned.end != text.size() || scanned.negative || scanned.overflow) {
    return std::nullopt;
  }
  return scanned.magnitude;
}

std::uint64_t read_leading_u64(std::string_view text) {
  const ScannedInt scanned = scan_int(text);
  if (scanned.end == 0) {
    return 0;
  }
  if (scanned.overflow) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  // Like strtoull, a minus sign negates in unsigned arithmetic.
  return scanned.negative ? 0 - scanned.magnitude : scanned.magnitude;
}

std::int64_t read_leading_decimal(std::string_view text) {
  // strtoll needs a terminating zero, which a string_view does not promise.
  const std::string copy(text);
  return std::strtoll(copy.c_str(), nullptr, 10);
}

double read_leading_float(std::string_view text) {
  const std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

std::uint32_t read_crc32_hex(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  // Leading zeros beyond eight digits do not widen the value.
  while (text.size() > 8 && text.front() == '0') {
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 8) {
    return 0;
  }
  std::uint32_t value = 0;
  for (const char c : text) {
    const int d = digit_value(c);
    if (d >= 16) {
      return 0;
    }
    // Each digit adds four bits: "1F" gives 1, then 31. With at most eight digits left, nothing is
    // shifted out of the 32 bits.
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return value;
}

} // namespace velmora
