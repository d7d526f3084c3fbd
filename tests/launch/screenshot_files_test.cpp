// Screenshot names and folders, in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "launch/image_writers.hpp"
#include "launch/screenshot_files.hpp"
#include "support/file_bytes.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

TEST(ScreenshotFiles, FolderAndStem) {
  EXPECT_EQ(screenshot_directory("/games/saves/game.sav", "/roms/game.gba"), "/games/saves/screenshots");
  EXPECT_EQ(screenshot_directory("", "/roms/game.gba"), "/roms/screenshots");
  EXPECT_EQ(screenshot_directory("", ""), "./screenshots");
  EXPECT_EQ(screenshot_directory("game.sav", ""), "./screenshots");
  struct Case {
    const char* short_name;
    const char* rom;
    const char* stem;
  };
  const Case cases[] = {
      {"tessaly", "/roms/x.gba", "tessaly"},
      {"", "/roms/my game.gba", "my_game"}, // the ROM's stem, made safe for a name
      {"a/b:c", "", "a_b_c"},               // never a folder or drive
      {"", "", "screenshot"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screenshot_stem(c.short_name, c.rom), c.stem) << c.short_name << " " << c.rom;
  }
  std::tm when{};
  when.tm_year = 2027 - 1900;
  when.tm_mon = 0;
  when.tm_mday = 5;
  when.tm_hour = 4;
  when.tm_min = 7;
  when.tm_sec = 9;
  EXPECT_EQ(screenshot_base_name("tessaly", when), "tessaly_2027-01-05_04-07-09");
}

// Two in the same second get their own names, and the first file keeps its
// picture; the folder is made when missing.
TEST(ScreenshotFiles, SameSecondNeverOverwrites) {
  test::TempDir temp;
  const std::string folder = temp.str("saves/screenshots");
  const std::uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
  const ScreenshotResult first = write_screenshot(folder, "game", 1000000, red, 1, 1);
  const ScreenshotResult second = write_screenshot(folder, "game", 1000000, blue, 1, 1);
  ASSERT_TRUE(first.written) << first.error;
  ASSERT_TRUE(second.written) << second.error;
  EXPECT_NE(first.path, second.path);
  EXPECT_EQ(second.path.substr(second.path.size() - 6), "_2.png");
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(read_file_bytes(first.path, bytes, 1 << 20), ReadFailure::None);
  EXPECT_EQ(bytes, encode_png(red, 1, 1));
  ASSERT_EQ(read_file_bytes(second.path, bytes, 1 << 20), ReadFailure::None);
  EXPECT_EQ(bytes, encode_png(blue, 1, 1));
}

// A file where the folder should be: a clear reason, nothing written.
TEST(ScreenshotFiles, FolderThatCannotBeMadeIsReported) {
  test::TempDir temp;
  temp.write_text("screenshots", "not a folder");
  const std::uint8_t pixel[3] = {1, 2, 3};
  const ScreenshotResult result = write_screenshot(temp.str("screenshots"), "game", 1000000, pixel, 1, 1);
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.error, "cannot create the folder");
  EXPECT_EQ(result.path, temp.str("screenshots"));
}

} // namespace
} // namespace velmora
