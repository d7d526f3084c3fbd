// The debug server's request reading: the JSON reader with every error
// and its offset, the escaping of response strings, and the command and
// arguments taken from the request's members.

#include <gtest/gtest.h>

#include "debug/json_reader.hpp"
#include "debug/request_line.hpp"

namespace velmora {
namespace {

// One text covers each kind of value, and find returns a pointer to the member, or null for a key
// that is absent. Spaces around the outer value are accepted.
TEST(JsonReader, ReadsValues) {
  JsonValue v;
  std::string error;
  ASSERT_TRUE(parse_json(R"( {"cmd":"touch_drag","points":[[1,2],[3.5,-4e1]],"on":true,"off":false,)"
                         R"("none":null,"s":"a\"b\\c\/d\n\u00e9\uD83D\uDE00","p":+7} )",
                         v, error))
      << error;
  ASSERT_EQ(v.kind, JsonValue::Kind::Object);
  EXPECT_EQ(v.find("cmd")->text, "touch_drag");
  const JsonValue& points = *v.find("points");
  ASSERT_EQ(points.items.size(), 2u);
  EXPECT_EQ(points.items[1].items[0].number, 3.5);
  EXPECT_EQ(points.items[1].items[1].number, -40.0);
  EXPECT_TRUE(v.find("on")->boolean);
  EXPECT_EQ(v.find("off")->kind, JsonValue::Kind::Bool);
  EXPECT_EQ(v.find("none")->kind, JsonValue::Kind::Null);
  EXPECT_EQ(v.find("s")->text, "a\"b\\c/d\n\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(v.find("p")->number, 7.0);
  EXPECT_EQ(v.find("missing"), nullptr);
}

TEST(JsonReader, ErrorsSayWhatAndWhere) {
  // The brackets lie at offsets 0 to 64, so the error at 64 points to the first one past the
  // allowed depth.
  std::string deep(65, '[');
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"a":1,})", "expected key at offset 7"},
      {R"({"a" 1})", "expected : at offset 5"},
      {R"({"a":1 "b":2})", "expected , or } at offset 7"},
      {"[1 2]", "expected , or ] at offset 3"},
      {"[1,]", "expected value at offset 3"},
      {"tru", "bad literal at offset 0"},
      {"", "unexpected end at offset 0"},
      {"[1,", "unexpected end at offset 3"},
      {R"("abc)", "unterminated string at offset 4"},
      {R"("\q")", "bad escape at offset 2"},
      {R"("\u12zz")", "bad unicode escape at offset 3"},
      {R"("\u12)", "short unicode escape at offset 3"},
      {"1.2.3", "bad number at offset 0"},
      {"{} x", "trailing characters after JSON value at offset 3"},
      {deep, "nesting too deep at offset 64"},
  };
  for (const Case& c : cases) {
    JsonValue v;
    std::string error;
    EXPECT_FALSE(parse_json(c.text, v, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::string nested(64, '[');
  nested += std::string(64, ']');
  JsonValue v;
  std::string error;
  EXPECT_TRUE(parse_json(nested, v, error)) << error; // 64 levels are allowed
}

TEST(JsonReader, QuotesResponseStrings) {
  EXPECT_EQ(json_quote("C:\\saves\\a \"b\"\n\t\r\x01"), R"("C:\\saves\\a \"b\"\n\t\r\u0001")");
  EXPECT_EQ(error_response("cannot open C:\\x"), R"({"ok":false,"error":"cannot open C:\\x"})");
}

// EXPECT is used because a fatal gtest assertion cannot stand in a function that returns a value.
// A line that fails to parse marks the test as failed, but the caller still goes on with the
// returned request.
JsonValue request_of(std::string_view line) {
  JsonValue request;
  std::string error;
  EXPECT_TRUE(parse_request(line, request, error)) << line << ": " << error;
  return request;
}

// Commands and arguments are the request's own members: a name inside
// another member's value or inside a nested object is never taken.
TEST(RequestLine, CommandsAndArgumentsAreTheRequestsMembers) {
  const JsonValue r = request_of(
      R"({"cmd":"read_iwram","addr" : 50331648,"len":"0x10","path":"C:\\a \"b\u00e9\".state","note":"quit"})");
  EXPECT_EQ(command_of(r), "read_iwram");
  EXPECT_EQ(whole_number_argument(r, "addr", kMaxAddress).value, 50331648u);
  EXPECT_EQ(whole_number_argument(r, "len", kMaxAddress).value, 16u);
  EXPECT_EQ(string_argument(r, "path"), "C:\\a \"b\xC3\xA9\".state");
  // The request has a member note, but a name must match whole, so n is missing.
  EXPECT_EQ(whole_number_argument(r, "n", 10).read, NumberRead::Missing);
  EXPECT_EQ(string_argument(request_of(R"({"path":42})"), "path"), std::nullopt); // not a string
  EXPECT_EQ(command_of(request_of("ping")), "ping");
  EXPECT_EQ(command_of(request_of(R"({"note":"cmd","then":{"cmd":"quit"}})")), std::nullopt);
  EXPECT_EQ(command_of(request_of(R"({"cmd":7})")), std::nullopt);
  // The decoded text of x looks like a quit command and comes before the real cmd, so a plain
  // search of the line would find the wrong one.
  EXPECT_EQ(command_of(request_of(R"({"x":"\"cmd\":\"quit\"","cmd":"ping"})")), "ping");
}

// A bounded whole number is read only when every character of its value
// is one: nothing is cut short to a number, nothing wraps into range, and
// a key is found only as a member of the request.
TEST(RequestLine, WholeNumbersAreReadWhole) {
  struct Case {
    const char* line;
    // The bound is inclusive: with 10, the value 10 is read and 11 is invalid.
    std::uint64_t max;
    // Missing means the request has no such member; Invalid means it is there but its value is
    // refused. In both cases the value is 0.
    NumberRead read;
    std::uint64_t value;
  };
  // Spaces around a number inside a string are allowed, but not between its digits. Leading zeros
  // stay decimal, so 007 is 7. The spelling decides, not the amount: 2.0 and 2e0 are refused
  // although they equal 2, and +1 although the JSON reader accepts a plus. Where max is
  // UINT64_MAX, the bound can exclude nothing, so those refusals test overflow.
  const Case cases[] = {
      {R"({"k":7})", 10, NumberRead::Read, 7},
      {R"({"k": 10 })", 10, NumberRead::Read, 10},
      {R"({"k" : 9})", 10, NumberRead::Read, 9},
      {R"({"k":"0x0A"})", 10, NumberRead::Read, 10},
      {R"({"k":" 0X3ff "})", 1023, NumberRead::Read, 1023},
      {R"({"k":007,"j":1})", 10, NumberRead::Read, 7},
      {R"({"k":"18446744073709551615"})", UINT64_MAX, NumberRead::Read, UINT64_MAX},
      {R"({"k":[1],"j":1})", 10, NumberRead::Invalid, 0},
      {R"({"k":{"k":1}})", 10, NumberRead::Invalid, 0},
      {R"({"k":true})", 10, NumberRead::Invalid, 0},
      {R"({"k":11})", 10, NumberRead::Invalid, 0},
      {R"({"k":"0xB"})", 10, NumberRead::Invalid, 0},
      {R"({"k":18446744073709551626})", UINT64_MAX, NumberRead::Invalid, 0}, // would wrap to 9
      {R"({"k":"0x10000000000000009"})", UINT64_MAX, NumberRead::Invalid, 0},
      {R"({"k":-1})", 10, NumberRead::Invalid, 0},
      {R"({"k":+1})", 10, NumberRead::Invalid, 0},
      {R"({"k":2.5})", 10, NumberRead::Invalid, 0},
      {R"({"k":2.0})", 10, NumberRead::Invalid, 0},
      {R"({"k":2e0})", 10, NumberRead::Invalid, 0},
      {R"({"k":"2 3"})", 10, NumberRead::Invalid, 0},
      {R"({"k":"zz"})", 10, NumberRead::Invalid, 0},
      {R"({"k":"0x"})", 10, NumberRead::Invalid, 0},
      {R"({"k":""})", 10, NumberRead::Invalid, 0},
      {R"({"k":null})", 10, NumberRead::Invalid, 0},
      {R"({"kk":7})", 10, NumberRead::Missing, 0},
      {R"({"j":"k"})", 10, NumberRead::Missing, 0},
      {R"({"j":{"k":7}})", 10, NumberRead::Missing, 0},
      {R"({"j":"\"k\":7"})", 10, NumberRead::Missing, 0},
  };
  for (const Case& c : cases) {
    const WholeNumber n = whole_number_argument(request_of(c.line), "k", c.max);
    EXPECT_EQ(n.read, c.read) << c.line;
    EXPECT_EQ(n.value, c.value) << c.line;
  }
  // This number has no exact double, the nearest being 2^64, so a reading by way of a double could
  // not return it.
  EXPECT_EQ(whole_number_argument(request_of(R"({"k":18446744073709551615})"), "k", UINT64_MAX).value,
            UINT64_MAX);
  // A line cut short is no request, so none of its numbers is read.
  for (const char* broken : {R"({"k":"7)", R"({"k":)"}) {
    JsonValue request;
    std::string error;
    EXPECT_FALSE(parse_request(broken, request, error)) << broken;
  }
}

TEST(RequestLine, OnlyWholeJsonObjectsAndPingAreRequests) {
  struct Case {
    const char* line;
    bool request;
    const char* error;
  };
  // The bare word must be exactly ping: with a trailing space it is parsed as JSON and fails at
  // offset 0. [1] parses but is no object, so its message carries no parser error or offset.
  const Case cases[] = {
      {"ping", true, ""},
      {R"( {"cmd":"ping"} )", true, ""},
      {"{}", true, ""},
      {"ping ", false, "request is not a JSON object: expected value at offset 0"},
      {R"({"cmd":"ping")", false, "request is not a JSON object: unexpected end at offset 13"},
      {"[1]", false, "request is not a JSON object"},
      {"", false, "request is not a JSON object: unexpected end at offset 0"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(is_request_line(c.line, error), c.request) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

} // namespace
} // namespace velmora
