#include <gtest/gtest.h>

#include "support/text.hpp"

namespace velmora {
namespace {

TEST(AsciiText, DashesBecomeHyphensAndOtherCharactersQuestionMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain - text", "plain - text"},
      {"a \xE2\x80\x94 b \xE2\x80\x93 c", "a - b - c"},
      {"Caf\xC3\xA9 \xF0\x9F\x8E\xAE!", "Caf? ?!"},
      {"cut \xE2\x80", "cut ?"}, // a sequence the text ends in the middle of
      {"stray \x80 byte", "stray ? byte"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(ascii_text(in), out) << in;
  }
}

} // namespace
} // namespace velmora
