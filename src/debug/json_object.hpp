#pragma once
// Building the debug server's response objects: one line of JSON, members
// in the order they are added.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

class JsonObject {
public:
  // Starts {"ok":true or {"ok":false.
  explicit JsonObject(bool ok = true);
  // An object without the "ok" member, for the records inside a response.
  static JsonObject record();

  JsonObject& number(std::string_view key, std::uint64_t value);
  JsonObject& signed_number(std::string_view key, std::int64_t value);
  JsonObject& boolean(std::string_view key, bool value);
  JsonObject& text(std::string_view key, std::string_view value); // quoted and escaped
  // `value` with `decimals` digits after the point, however long; null
  // for an infinity or NaN, which JSON cannot hold.
  JsonObject& fixed(std::string_view key, double value, int decimals);
  JsonObject& raw(std::string_view key, std::string_view json); // already JSON
  // Bytes as lower-case hexadecimal digits in quotation marks.
  JsonObject& hex(std::string_view key, std::span<const std::uint8_t> bytes);

  // Closes the object and hands its text over.
  std::string done();

private:
  JsonObject(std::string start, bool empty) : text_(std::move(start)), empty_(empty) {}
  void key(std::string_view name);
  std::string text_;
  bool empty_ = false;
};

} // namespace velmora
