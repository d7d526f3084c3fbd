// Replacing a file: the new bytes arrive whole or the old file stays, and
// nothing the program does not own is written, followed or destroyed on
// the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "persist/replace_file.hpp"
#include "temp_dir.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes kOld(3000, 0x11);
const Bytes kNew(5000, 0x22);

// Writes half of the bytes and fails, as a full disk does.
bool half_then_full(TemporaryFile& file, std::span<const std::uint8_t> bytes) {
  file.write(bytes.data(), bytes.size() / 2);
  return false;
}

// Every name in the folder but the ones the case made.
std::vector<std::string> leftovers(const test::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFile, ReplacesAWholeFileAndLeavesNoTemporary) {
  test::TempDir dir;
  const std::string path = dir.write("game.sav", kOld);
  EXPECT_EQ(replace_file(path, kNew), ReplaceFailure::None);
  EXPECT_EQ(test::read_bytes(path), kNew);
  EXPECT_EQ(replace_file(dir.str("new.sav"), kOld), ReplaceFailure::None); // a missing target is created
  EXPECT_EQ(test::read_bytes(dir.str("new.sav")), kOld);
  EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"game.sav", "new.sav"}));
}

TEST(ReplaceFile, AWriteThatFailsMidwayKeepsTheOldFileAndRemovesThePartialOne) {
  test::TempDir dir;
  const std::string path = dir.write("game.2.state", kOld);
  EXPECT_EQ(replace_file(path, kNew, half_then_full), ReplaceFailure::Write);
  EXPECT_EQ(test::read_bytes(path), kOld);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{"game.2.state"});
}

TEST(ReplaceFile, ALeftoverTemporaryIsNeitherReusedNorNeeded) {
  test::TempDir dir;
  const std::string path = dir.write("game.sav", kOld);
  dir.write_text("game.sav.tmp", "left by an earlier crash");
  EXPECT_EQ(replace_file(path, kNew), ReplaceFailure::None);
  EXPECT_EQ(test::read_bytes(path), kNew);
  EXPECT_EQ(test::read_text(dir.str("game.sav.tmp")), "left by an earlier crash");
}

TEST(ReplaceFile, RefusedTargetsStayAsTheyWere) {
  test::TempDir dir;
  const std::string folder = dir.str("folder.sav");
  fs::create_directories(folder + "/inside");
  EXPECT_EQ(replace_file(folder, kNew), ReplaceFailure::NotRegular);
  EXPECT_TRUE(fs::exists(folder + "/inside"));

  const std::string read_only = dir.write("locked.sav", kOld);
  fs::permissions(read_only, fs::perms::owner_read);
  EXPECT_EQ(replace_file(read_only, kNew), ReplaceFailure::ReadOnly);
  fs::permissions(read_only, fs::perms::owner_all);
  EXPECT_EQ(test::read_bytes(read_only), kOld);
  EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"folder.sav", "locked.sav"}));
  EXPECT_EQ(replace_failure_text(ReplaceFailure::ReadOnly, read_only), read_only + " is read-only");
}

#ifndef _WIN32
TEST(ReplaceFile, APlantedTemporaryLinkIsNotFollowed) {
  test::TempDir dir;
  const std::string unrelated = dir.write("unrelated.txt", kOld);
  const std::string path = dir.write("game.sav", kOld);
  fs::create_symlink(unrelated, path + ".tmp");
  EXPECT_EQ(replace_file(path, kNew), ReplaceFailure::None);
  EXPECT_EQ(test::read_bytes(unrelated), kOld);
  EXPECT_EQ(test::read_bytes(path), kNew);
  EXPECT_TRUE(fs::is_symlink(path + ".tmp"));
}

TEST(ReplaceFile, ALinkedTargetIsWrittenWhereItPointsAndStaysALink) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "saves");
  const std::string real = dir.write("saves/real.sav", kOld);
  const std::string link = dir.str("game.sav");
  fs::create_symlink("saves/real.sav", link); // relative to the link's folder
  EXPECT_EQ(replace_file(link, kNew), ReplaceFailure::None);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test::read_bytes(real), kNew);
  EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"game.sav", "saves"}));
}

TEST(ReplaceFile, ADeviceOrFifoIsNotReplacedByAFile) {
  test::TempDir dir;
  const std::string fifo = dir.str("pipe.sav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(replace_file(fifo, kNew), ReplaceFailure::NotRegular);
  EXPECT_TRUE(fs::is_fifo(fifo));
  const std::string device = dir.str("null.sav");
  fs::create_symlink("/dev/null", device);
  EXPECT_EQ(replace_file(device, kNew), ReplaceFailure::NotRegular);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(ReplaceFile, AReplacedFileKeepsItsMode) {
  test::TempDir dir;
  const std::string path = dir.write("game.sav", kOld);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(replace_file(path, kNew), ReplaceFailure::None);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}
#endif

} // namespace
} // namespace velmora
