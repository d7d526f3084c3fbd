/*
 * Feeds a FrameDumper seven frames and checks which become PNG files and when it reports being
 * done.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "launch/frame_dump.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

TEST(FrameDump, WritesFramesFromTheStartUntilTheCount) {
  test::TempDir dir;
  FrameDumper dumper({dir.path().string(), 5, 3});
  const std::vector<std::uint8_t> frame(4 * 2 * 3, 0x80);
  std::vector<bool> done;
  for (std::uint64_t f = 3; f <= 9; ++f) {
    done.push_back(dumper.after_present(f, frame.data(), 4, 2));
  }
  // Start 5, count 3: frames 3 and 4 are skipped, 5 to 7 written. True comes with 7 and stays for
  // 8 and 9.
  EXPECT_EQ(done, (std::vector<bool>{false, false, false, false, true, true, true}));
  for (const char* name : {"f_000005.png", "f_000006.png", "f_000007.png"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "f_000004.png"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "f_000008.png"));
}

} // namespace
} // namespace velmora
