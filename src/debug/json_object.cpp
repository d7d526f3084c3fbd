/*
 * Builds a JSON object by appending to one string. The constructor writes the opening brace; each
 * member call goes through key, which sets the comma and the name, then appends its value and
 * returns the object for chaining. done closes the text and moves it out, so it must be the last
 * call.
 */
#include "debug/json_object.hpp"

#include <cmath>
#include <cstdio>

#include "debug/json_reader.hpp"

namespace velmora {

JsonObject::JsonObject(bool ok) : text_(ok ? "{\"ok\":true" : "{\"ok\":false") {}

JsonObject JsonObject::record() { return JsonObject("{", true); }

// The name goes in unescaped, so it must hold no quotation mark, backslash or control character.
// empty_ is true only for a record() without members; after the "ok" member a comma is already
// needed.
void JsonObject::key(std::string_view name) {
  text_ += empty_ ? "\"" : ",\"";
  empty_ = false;
  text_ += name;
  text_ += "\":";
}

JsonObject& JsonObject::number(std::string_view name, std::uint64_t value) {
  key(name);
  text_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::signed_number(std::string_view name, std::int64_t value) {
  key(name);
  text_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::boolean(std::string_view name, bool value) {
  key(name);
  text_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::text(std::string_view name, std::string_view value) {
  key(name);
  text_ += json_quote(value);
  return *this;
}

JsonObject& JsonObject::fixed(std::string_view name, double value, int decimals) {
  key(name);
  if (!std::isfinite(value)) {
    text_ += "null";
    return *this;
  }
  // Measured first, so no buffer cuts a large value short.
  const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  // One byte more than the digits, because snprintf also writes a terminating null; the resize
  // below drops it.
  std::string digits(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(digits.data(), digits.size(), "%.*f", decimals, value);
  digits.resize(static_cast<std::size_t>(length));
  text_ += digits;
  return *this;
}

JsonObject& JsonObject::raw(std::string_view name, std::string_view json) {
  key(name);
  text_ += json;
  return *this;
}

JsonObject& JsonObject::hex(std::string_view name, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  key(name);
  text_.reserve(text_.size() + bytes.size() * 2 + 3);
  text_ += '"';
  for (const std::uint8_t b : bytes) {
    // High half first: 0xA5 becomes a5.
    text_ += kDigits[b >> 4];
    text_ += kDigits[b & 15];
  }
  text_ += '"';
  return *this;
}

std::string JsonObject::done() {
  text_ += '}';
  return std::move(text_);
}

} // namespace velmora
