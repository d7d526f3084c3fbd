/*
 * Reads the pad settings out of config text in one forward pass, line by line. A section line
 * switches reading on or off, and only key lines under the wanted section reach the number
 * helpers. A field stays empty unless its key was seen, and a later line for the same key replaces
 * the earlier value.
 */
#include "touch/touch_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace velmora {

namespace {

constexpr std::size_t kLineLimit = 511;

bool blank(char c) { return c == ' ' || c == '\t'; }
bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim_end(std::string_view s, bool (*drop)(char)) {
  while (!s.empty() && drop(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

// strtod and strtol need a terminated copy.
float fraction_of(std::string_view value) {
  const std::string text(value);
  const double v = std::strtod(text.c_str(), nullptr);
  // Text that is no number reads as 0, and so do inf and nan; 1.5 becomes 1. Such a value still
  // fills the field, unlike a missing key.
  return std::isfinite(v) ? static_cast<float>(std::clamp(v, 0.0, 1.0)) : 0.0f;
}

long integer_of(std::string_view value) {
  const std::string text(value);
  return std::strtol(text.c_str(), nullptr, 10);
}

} // namespace

TouchFileSettings parse_touch_file(std::string_view text) {
  TouchFileSettings out;
  bool in_touch = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Cut before the indent is removed, so leading blanks count towards the limit.
    line = line.substr(0, kLineLimit);
    while (!line.empty() && blank(line.front())) {
      line.remove_prefix(1);
    }
    line = trim_end(line, space);
    if (line.empty() || line.front() == '#' || line.front() == ';') {
      continue;
    }
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // Without a closing bracket the rest of the line is the name. Blanks inside the brackets
      // count, so "[ Touch ]" turns reading off.
      in_touch = same_text(
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1), "Touch");
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!in_touch || eq == std::string_view::npos) {
      continue;
    }
    const std::string_view key = trim_end(line.substr(0, eq), blank);
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && blank(value.front())) {
      value.remove_prefix(1);
    }
    // "0.25 # left" gives "0.25". A ";" here is not cut off, but the number parsers stop at it.
    value = trim_end(value.substr(0, value.find('#')), space);
    if (same_text(key, "pad_visible")) {
      out.pad_visible = integer_of(value) != 0;
    } else if (same_text(key, "toggle_x")) {
      out.toggle_x = fraction_of(value);
    } else if (same_text(key, "toggle_y")) {
      out.toggle_y = fraction_of(value);
    }
  }
  return out;
}

} // namespace velmora
