/*
 * Decides from a single line of text whether it looks like part of an HTTP request, either the
 * request line or a header field. The test goes by form and by short lists of names, and keeps no
 * state between lines.
 */
#include "debug/http_guard.hpp"

#include <array>
#include <string>

namespace velmora {

namespace {

bool is_upper_token(std::string_view text) {
  if (text.empty() || text.size() > 24) {
    return false;
  }
  for (const char c : text) {
    if ((c < 'A' || c > 'Z') && c != '-' && c != '_') {
      return false;
    }
  }
  return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// METHOD TARGET HTTP/..., or a method every browser uses followed by a
// target even without the version.
bool is_request_line(std::string_view line) {
  const std::size_t first_blank = line.find(' ');
  if (first_blank == std::string_view::npos || !is_upper_token(line.substr(0, first_blank))) {
    return false;
  }
  const std::size_t target = first_blank + 1;
  const std::size_t second_blank = line.find(' ', target);
  // For "GET / HTTP/1.1" the blanks are at 3 and 5, so the target is not empty and "HTTP/" is
  // compared at 6. Any method that passed is_upper_token() will do here, listed below or not.
  if (second_blank != std::string_view::npos && second_blank > target &&
      line.compare(second_blank + 1, 5, "HTTP/") == 0) {
    return true;
  }
  static constexpr std::array<std::string_view, 9> kMethods{"GET",   "POST",    "PUT",     "HEAD", "DELETE",
                                                            "PATCH", "OPTIONS", "CONNECT", "TRACE"};
  for (const std::string_view known : kMethods) {
    if (line.substr(0, first_blank) == known && target < line.size() && line[target] != ' ') {
      return true;
    }
  }
  return false;
}

bool is_field_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// "Name: value" with a field a browser puts in its requests: the ones it
// always sends, and the fetch metadata and WebSocket fields ("Sec-...").
bool is_header_line(std::string_view line) {
  // The name must be 1 to 40 characters before the first colon. A JSON request such as
  // {"cmd":"ping"} is not a header, because its brace and quotes fail is_field_char() below.
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 40) {
    return false;
  }
  std::string name;
  for (const char c : line.substr(0, colon)) {
    if (!is_field_char(lower(c))) {
      return false;
    }
    name += lower(c);
  }
  static constexpr std::array<std::string_view, 10> kFields{
      "host",         "origin",         "referer",    "user-agent", "accept",
      "content-type", "content-length", "connection", "cookie",     "upgrade"};
  for (const std::string_view field : kFields) {
    if (name == field) {
      return true;
    }
  }
  // rfind with position 0 tries only the start, so these are prefix tests: "Accept-Language"
  // matches once lowered.
  return name.rfind("sec-", 0) == 0 || name.rfind("accept-", 0) == 0;
}

} // namespace

bool is_http_line(std::string_view line) { return is_request_line(line) || is_header_line(line); }

} // namespace velmora
