// The debug server's request reading: the JSON reader of the touch and
// key-synthesis commands with every error and its offset, the escaping of
// response strings, and the quotation-mark search for commands and
// arguments.

#include <gtest/gtest.h>

#include "debug/json_reader.hpp"
#include "debug/request_line.hpp"

namespace velmora {
namespace {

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

TEST(RequestLine, CommandsAndArguments) {
  const std::string line = R"({"cmd":"read_iwram","addr": 50331648,"len":"0x10","path":"C:\\a \"b\".state"})";
  EXPECT_TRUE(names_command(line, "read_iwram"));
  EXPECT_FALSE(names_command(line, "read_ewram"));
  EXPECT_FALSE(names_command("ping", "ping")); // the bare line is the server's own case
  EXPECT_EQ(number_argument(line, "addr"), 50331648u);
  EXPECT_EQ(number_argument(line, "len"), 16u);
  EXPECT_EQ(string_argument(line, "path"), "C:\\a \"b\".state");
  EXPECT_EQ(number_argument(line, "n"), std::nullopt);
  EXPECT_EQ(number_argument(R"({"n":"x"})", "n"), std::nullopt); // no digit
  EXPECT_EQ(number_argument(R"({"n":0x})", "n"), std::nullopt);  // no digit after 0x
  EXPECT_EQ(number_argument(R"({"n":18446744073709551615})", "n"), UINT64_MAX);
  EXPECT_EQ(number_argument(R"({"n":18446744073709551617})", "n"), UINT64_MAX); // saturates, never wraps
  EXPECT_EQ(number_argument(R"({"n":"0x10000000000000001"})", "n"), UINT64_MAX);
  EXPECT_EQ(string_argument(R"({"path":42})", "path"), std::nullopt); // not a string
  EXPECT_EQ(string_argument(R"({"path":"open)", "path"), std::nullopt);
}

// A bounded whole number is read only when every character of its value
// is one: nothing is cut short to a number, nothing wraps into range.
TEST(RequestLine, WholeNumbersAreReadWhole) {
  struct Case {
    const char* line;
    std::uint64_t max;
    NumberRead read;
    std::uint64_t value;
  };
  const Case cases[] = {
      {R"({"k":7})", 10, NumberRead::Read, 7},
      {R"({"k": 10 })", 10, NumberRead::Read, 10},
      {R"({"k":"0x0A"})", 10, NumberRead::Read, 10},
      {R"({"k":" 0X3ff "})", 1023, NumberRead::Read, 1023},
      {R"({"k":007,"j":1})", 10, NumberRead::Read, 7},
      {R"({"k":[1],"j":1})", 10, NumberRead::Invalid, 0},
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
      {R"({"k":"7)", 10, NumberRead::Invalid, 0},
      {R"({"k":)", 10, NumberRead::Invalid, 0},
      {R"({"kk":7})", 10, NumberRead::Missing, 0},
      {R"({"j":"k"})", 10, NumberRead::Missing, 0},
  };
  for (const Case& c : cases) {
    const WholeNumber n = whole_number_argument(c.line, "k", c.max);
    EXPECT_EQ(n.read, c.read) << c.line;
    EXPECT_EQ(n.value, c.value) << c.line;
  }
  EXPECT_EQ(whole_number_argument(R"({"k":18446744073709551615})", "k", UINT64_MAX).value, UINT64_MAX);
}

TEST(RequestLine, OnlyWholeJsonObjectsAndPingAreRequests) {
  struct Case {
    const char* line;
    bool request;
    const char* error;
  };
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
