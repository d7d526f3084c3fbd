/*
 * Small text helpers for comparing, lowering, trimming, parsing numbers and reducing UTF-8 to
 * ASCII.
 */
#include "support/text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <cctype>

namespace velmora {

namespace {

// tolower is undefined for negative values other than EOF, and a plain char above 0x7F can be
// negative, hence the cast.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

} // namespace

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

std::string to_lower_ascii(std::string text) {
  for (char& c : text) {
    c = lower(c);
  }
  return text;
}

// The result points into the caller's text, which has to outlive it.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

bool parse_decimal_int32(const std::string& text, long& out) {
  if (text.empty()) {
    return false;
  }
  // strtol sets errno on overflow but does not clear it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The end test also rejects a NUL inside the text, where strtol stops. `out` is left as it was
  // on failure.
  if (errno == ERANGE || end != text.c_str() + text.size() || v < INT32_MIN || v > INT32_MAX) {
    return false;
  }
  out = v;
  return true;
}

std::string ascii_text(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // The length of the sequence from its lead byte; a stray byte counts
    // as one character.
    std::size_t length = lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : (lead >= 0xC0 ? 2 : 1));
    // A sequence cut off by the end of the text is shortened, so i cannot run past the size.
    length = std::min(length, utf8.size() - i);
    const std::string_view character = utf8.substr(i, length);
    out.push_back(character == "\xE2\x80\x93" || character == "\xE2\x80\x94" ? '-' : '?');
    i += length;
  }
  return out;
}

} // namespace velmora
