#pragma once
// The JSON reader of the debug server's requests: a whole request line
// to a tree of values, or the first error with the byte offset where it
// was found ("expected key at offset 12").

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct JsonMember;

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text; // strings, as UTF-8; numbers as written
  std::vector<JsonValue> items;
  std::vector<JsonMember> members; // in the order given

  // The member named `key` (the first one), or null.
  const JsonValue* find(std::string_view key) const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

inline constexpr int kMaxJsonDepth = 64;

bool parse_json(std::string_view text, JsonValue& out, std::string& error);

// `text` as a quoted JSON string for a response: quotation mark,
// backslash, LF, CR and tab escaped with a backslash, other control
// characters as \u00XX.
std::string json_quote(std::string_view text);

} // namespace velmora
