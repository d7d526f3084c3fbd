/*
 * Parses JSON text into a tree of values by recursive descent, and quotes strings for output.
 * parse_json runs a Reader over the text: value chooses a method by the next character, and object
 * and array call value again for what they hold. These methods share the position at_, which moves
 * forward as text is consumed. A false return passes straight up to parse_json, which turns the
 * first recorded failure into the error text.
 */
#include "debug/json_reader.hpp"

#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "support/text.hpp"

namespace velmora {

namespace {

class Reader {
public:
  explicit Reader(std::string_view text) : s_(text) {}

  bool document(JsonValue& out) {
    skip_space();
    if (!value(out, 0)) {
      return false;
    }
    skip_space();
    // Exactly one value may stand in the text, so "{} {}" fails at the second brace.
    return at_ == s_.size() || fail("trailing characters after JSON value");
  }

  std::string error() const {
    if (message_ == nullptr) {
      return "invalid JSON";
    }
    return std::string(message_) + " at offset " + std::to_string(error_at_);
  }

private:
  // Keeps only the first message with its position, and returns false so that a caller can return
  // the call itself.
  bool fail(const char* message) {
    if (message_ == nullptr) {
      message_ = message;
      error_at_ = at_;
    }
    return false;
  }

  bool end() const { return at_ >= s_.size(); }
  // Has no bounds check: end() must be false before each call.
  char peek() const { return s_[at_]; }

  void skip_space() {
    while (!end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      ++at_;
    }
  }

  // depth is the number of containers open around this value. The outermost value has 0, so 64
  // nested arrays are read and the 65th is refused, which bounds the recursion.
  bool value(JsonValue& out, int depth) {
    if (end()) {
      return fail("unexpected end");
    }
    switch (peek()) {
    case '{':
      return depth >= kMaxJsonDepth ? fail("nesting too deep") : object(out, depth + 1);
    case '[':
      return depth >= kMaxJsonDepth ? fail("nesting too deep") : array(out, depth + 1);
    case '"':
      out.kind = JsonValue::Kind::String;
      return string(out.text);
    case 't':
    case 'f':
    case 'n':
      return literal(out);
    default:
      return number(out);
    }
  }

  bool literal(JsonValue& out) {
    for (const auto& [word, kind, truth] :
         {std::tuple{std::string_view("true"), JsonValue::Kind::Bool, true},
          std::tuple{std::string_view("false"), JsonValue::Kind::Bool, false},
          std::tuple{std::string_view("null"), JsonValue::Kind::Null, false}}) {
      // substr shortens at the end of the text, so a cut word such as "tr" merely compares
      // unequal. What follows the word is left to the caller: "truex" fails there on the x.
      if (s_.substr(at_, word.size()) == word) {
        at_ += word.size();
        out.kind = kind;
        out.boolean = truth;
        return true;
      }
    }
    return fail("bad literal");
  }

  // Takes the longest run of characters that can occur in a number and lets strtod judge it. For
  // "1-2" the run is all three characters, strtod stops after the 1, and the run is refused
  // because it was not used up.
  bool number(JsonValue& out) {
    const std::size_t start = at_;
    if (peek() == '-' || peek() == '+') {
      ++at_;
    }
    while (!end() && ((peek() >= '0' && peek() <= '9') || peek() == '.' || peek() == 'e' || peek() == 'E' ||
                      peek() == '+' || peek() == '-')) {
      ++at_;
    }
    if (at_ == start) {
      return fail("expected value");
    }
    // strtod needs a terminating null, which a string_view does not promise, hence the copy.
    const std::string run(s_.substr(start, at_ - start));
    char* stop = nullptr;
    out.number = std::strtod(run.c_str(), &stop);
    out.kind = JsonValue::Kind::Number;
    out.text = run; // whole-number arguments are read from the digits, not the double
    if (stop != run.c_str() + run.size()) {
      // Goes back so that the reported offset is the start of the number, not its end.
      at_ = start;
      return fail("bad number");
    }
    return true;
  }

  // Four hex digits after "\u"; at_ is on the first.
  bool unicode_unit(unsigned& unit) {
    // at_ is at most the size here, so the subtraction cannot wrap.
    if (s_.size() - at_ < 4) {
      return fail("short unicode escape");
    }
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hex_digit_value(s_[at_ + static_cast<std::size_t>(i)]);
      if (d < 0) {
        return fail("bad unicode escape");
      }
      unit = unit * 16 + static_cast<unsigned>(d);
    }
    // Moves only after four good digits, so an error offset names the first digit of the escape.
    at_ += 4;
    return true;
  }

  // Writes a code point as one to four bytes, the top bits in the first byte and six bits in each
  // further one: 0xE9 gives 0xC3 0xA9.
  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Decodes a string whose opening quotation mark is at at_, and leaves at_ behind the closing
  // one. Bytes outside escapes are copied unchanged, so UTF-8 text passes through as it is.
  bool string(std::string& out) {
    ++at_; // the opening quotation mark
    out.clear();
    while (!end()) {
      const char c = s_[at_++];
      if (c == '"') {
        return true;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (end()) {
        // A backslash at the very end of the text is reported as an unterminated string.
        break;
      }
      const char e = s_[at_++];
      switch (e) {
      case '"':
      case '\\':
      case '/':
        out += e;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        unsigned cp = 0;
        if (!unicode_unit(cp)) {
          return false;
        }
        // A high surrogate followed by another escape makes one code point.
        if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(at_, 2) == "\\u") {
          at_ += 2;
          unsigned low = 0;
          if (!unicode_unit(low)) {
            return false;
          }
          if (low >= 0xDC00 && low <= 0xDFFF) {
            // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else {
            append_utf8(out, cp);
            cp = low;
          }
        }
        append_utf8(out, cp);
        break;
      }
      default:
        // Steps back onto the character after the backslash, so the offset names it.
        --at_;
        return fail("bad escape");
      }
    }
    return fail("unterminated string");
  }

  // depth already counts this object and goes to the members unchanged. After a comma the loop
  // demands another key, so {"a":1,} fails with "expected key". Repeated names are all kept, in
  // order.
  bool object(JsonValue& out, int depth) {
    out.kind = JsonValue::Kind::Object;
    ++at_;
    skip_space();
    if (!end() && peek() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      skip_space();
      if (end() || peek() != '"') {
        return end() ? fail("unexpected end") : fail("expected key");
      }
      JsonMember member;
      if (!string(member.name)) {
        return false;
      }
      skip_space();
      if (end() || peek() != ':') {
        return end() ? fail("unexpected end") : fail("expected :");
      }
      ++at_;
      skip_space();
      if (!value(member.value, depth)) {
        return false;
      }
      out.members.push_back(std::move(member));
      skip_space();
      if (end()) {
        return fail("unexpected end");
      }
      if (peek() == '}') {
        ++at_;
        return true;
      }
      if (peek() != ',') {
        return fail("expected , or }");
      }
      ++at_;
    }
  }

  // Works as object does; in [1,] the value after the comma is missing and number reports
  // "expected value".
  bool array(JsonValue& out, int depth) {
    out.kind = JsonValue::Kind::Array;
    ++at_;
    skip_space();
    if (!end() && peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      skip_space();
      JsonValue item;
      if (!value(item, depth)) {
        return false;
      }
      out.items.push_back(std::move(item));
      skip_space();
      if (end()) {
        return fail("unexpected end");
      }
      if (peek() == ']') {
        ++at_;
        return true;
      }
      if (peek() != ',') {
        return fail("expected , or ]");
      }
      ++at_;
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
  const char* message_ = nullptr;
  std::size_t error_at_ = 0;
};

} // namespace

// Gives null for a parsed value that is no object, since its members stay empty. The pointer
// refers into members and holds only while that vector is unchanged.
const JsonValue* JsonValue::find(std::string_view key) const {
  for (const JsonMember& m : members) {
    if (m.name == key) {
      return &m.value;
    }
  }
  return nullptr;
}

bool parse_json(std::string_view text, JsonValue& out, std::string& error) {
  // object and array append to their vectors, so an earlier result must be cleared first. After a
  // failure, out can hold the part that was read.
  out = JsonValue{};
  Reader reader(text);
  if (reader.document(out)) {
    return true;
  }
  error = reader.error();
  return false;
}

std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      // Where char is signed, the bytes of a UTF-8 sequence are negative; without the cast they
      // would count as control characters and be escaped.
      if (static_cast<unsigned char>(c) < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
        out += escaped;
      } else {
        out += c;
      }
    }
  }
  return out + "\"";
}

} // namespace velmora
