// Whole-file reads take regular files only and check the size before the
// first byte: a folder, a FIFO or a huge file never blocks, exhausts memory
// or takes long.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_bytes.hpp"
#include "temp_dir.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(FileBytes, EachKindOfPathGetsItsOutcome) {
  test::TempDir dir;
  dir.write("small.bin", {1, 2, 3});
  dir.write("empty.bin", {});
  fs::create_directories(dir.path() / "folder");
  // Sparse: five gigabytes on paper, nothing on the disk.
  const std::string huge = dir.write("huge.gba", {});
  fs::resize_file(huge, 5ull << 30);
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(dir.str("pipe").c_str(), 0600), 0); // opening it would wait for a writer
#endif
  struct Case {
    const char* name;
    std::uint64_t limit;
    ReadFailure expected;
    std::size_t size;
  };
  const Case cases[] = {
      {"small.bin", 3, ReadFailure::None, 3},
      {"small.bin", 2, ReadFailure::TooLarge, 0},
      {"empty.bin", 10, ReadFailure::None, 0},
      {"missing.bin", 10, ReadFailure::Open, 0},
      {"folder", 1ull << 62, ReadFailure::NotRegular, 0},
      {"huge.gba", 64ull << 20, ReadFailure::TooLarge, 0},
#ifndef _WIN32
      {"pipe", 10, ReadFailure::NotRegular, 0},
#endif
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes{9};
    EXPECT_EQ(read_file_bytes(dir.str(c.name), bytes, c.limit), c.expected) << c.name;
    EXPECT_EQ(bytes.size(), c.size) << c.name;
  }
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(read_file_bytes(dir.str("small.bin"), bytes, 3), ReadFailure::None);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(FileBytes, TextFilesStopAtOneMebibyte) {
  test::TempDir dir;
  const std::string at_limit = dir.write_text("at.ini", std::string(kMaxTextFileSize, 'a'));
  const std::string over = dir.write_text("over.ini", std::string(kMaxTextFileSize + 1, 'a'));
  std::string text;
  EXPECT_EQ(read_text_file(at_limit, text), ReadFailure::None);
  EXPECT_EQ(text.size(), kMaxTextFileSize);
  EXPECT_EQ(read_text_file(over, text), ReadFailure::TooLarge);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(read_failure_text(ReadFailure::TooLarge, over), over + " is larger than 1048576 bytes");
  EXPECT_EQ(read_failure_text(ReadFailure::NotRegular, over), "not a regular file: " + over);
}

} // namespace
} // namespace velmora
