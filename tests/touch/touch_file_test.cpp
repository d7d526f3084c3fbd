// The [Touch] section of config.ini.

#include <gtest/gtest.h>

#include <string>

#include "touch/touch_file.hpp"

namespace velmora {
namespace {

// Feeds config text to parse_touch_file and checks the optional fields it returns. A pad_visible
// that is missing or sits outside [Touch] leaves its field empty, while one present without an
// integer reads as false, so absence and "off" stay distinct.
TEST(TouchFile, ReadsTheTouchSection) {
  // Section and key names match in any case, and the 0.5 under [video] must not reach toggle_x.
  // The 7 counts as true because nonzero is enough.
  const TouchFileSettings s = parse_touch_file("pad_visible = 1\n"
                                               "[video]\n"
                                               "toggle_x = 0.5\n"
                                               "  [TOUCH]  \n"
                                               "\t# pad_visible = 0\n"
                                               "; comment\n"
                                               "PAD_VISIBLE\t = 7 # shown\r\n"
                                               "toggle_x = 2.5\n"
                                               "toggle_y=0.25\n"
                                               "colour = red\n");
  ASSERT_TRUE(s.pad_visible.has_value());
  EXPECT_TRUE(*s.pad_visible);
  EXPECT_FLOAT_EQ(s.toggle_x.value_or(-1), 1.0f); // clamped
  EXPECT_FLOAT_EQ(s.toggle_y.value_or(-1), 0.25f);

  EXPECT_FALSE(*parse_touch_file("[Touch]\npad_visible = 0\n").pad_visible);
  EXPECT_FALSE(*parse_touch_file("[Touch]\npad_visible = yes\n").pad_visible); // no integer
  EXPECT_FALSE(parse_touch_file("").pad_visible.has_value());
  EXPECT_FALSE(parse_touch_file("[Touchpad]\npad_visible = 1\n").pad_visible.has_value());
  EXPECT_FALSE(parse_touch_file("pad_visible = 1\n").pad_visible.has_value()); // outside any section
}

TEST(TouchFile, CutsLinesAt511Characters) {
  // The key and equals sign take 13 characters, so after 500 spaces the 1 is character 514; with
  // 480 it is character 494 and survives.
  const std::string padding(500, ' ');
  // The key fits; the value falls past the limit.
  EXPECT_FALSE(*parse_touch_file("[Touch]\npad_visible =" + padding + "1\n").pad_visible);
  EXPECT_TRUE(*parse_touch_file("[Touch]\npad_visible =" + std::string(480, ' ') + "1\n").pad_visible);
}

} // namespace
} // namespace velmora
