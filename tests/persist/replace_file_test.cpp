// Replacing a file: the new bytes arrive whole or the old file stays, and
// nothing the program does not own is written, followed or destroyed on
// the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "persist/replace_file.hpp"
#include "temp_dir.hpp"

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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

TEST(ReplaceFile, ALeftoverTemporaryIsRemovedByTheNextSave) {
  test::TempDir dir;
  const std::string path = dir.write("game.sav", kOld);
  dir.write_text("game.sav.tmp", "left by an earlier crash");
  EXPECT_EQ(replace_file(path, kNew), ReplaceFailure::None);
  EXPECT_EQ(test::read_bytes(path), kNew);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{"game.sav"});
}

// Every name a save of the target may take holds a leftover, as after 256
// interrupted saves: the next save removes them all and succeeds. What is
// not a plain file under those names was never a save's and stays.
TEST(ReplaceFile, ThePileOfLeftoversAnInterruptedSaveMakesIsCleared) {
  test::TempDir dir;
  const std::string path = dir.write("game.sav", kOld);
  std::vector<std::string> kept = {"game.sav"};
  for (int n = 0; n < 256; ++n) {
    const std::string name = n == 0 ? "game.sav.tmp" : "game.sav.tmp" + std::to_string(n);
#ifndef _WIN32
    if (n == 3) {
      const std::string unrelated = dir.write("unrelated.txt", kOld);
      fs::create_symlink(unrelated, dir.path() / name);
      kept.insert(kept.end(), {name, "unrelated.txt"});
      continue;
    }
    if (n == 7) {
      ASSERT_EQ(::mkfifo(dir.str(name).c_str(), 0600), 0);
      kept.push_back(name);
      continue;
    }
#endif
    if (n == 9) {
      fs::create_directories(dir.path() / name / "inside");
      kept.push_back(name);
      continue;
    }
    dir.write(name, Bytes(1000, static_cast<std::uint8_t>(n)));
  }
  EXPECT_EQ(replace_file(path, kNew), ReplaceFailure::None);
  EXPECT_EQ(test::read_bytes(path), kNew);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(leftovers(dir), kept);
#ifndef _WIN32
  EXPECT_EQ(test::read_bytes(dir.path() / "unrelated.txt"), kOld);
#endif
}

// A temporary still held (here by this process, as a save in another one
// holds it) is left alone by a save in between, on every system; the
// abandoned one beside it goes.
TEST(ReplaceFile, ATemporaryStillHeldIsLeftAlone) {
  test::TempDir dir;
  const std::string path = dir.write("game.sav", kOld);
  TemporaryFile held;
  std::error_code ec;
  ASSERT_TRUE(held.create_beside(dir.path() / "game.sav", ec)) << ec.message();
  ASSERT_TRUE(held.write(kNew.data(), kNew.size()));
  dir.write("game.sav.tmp1", kOld); // an interrupted save's
  const Bytes between(4000, 0x33);
  EXPECT_EQ(replace_file(path, between), ReplaceFailure::None);
  EXPECT_EQ(test::read_bytes(path), between);
  EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"game.sav", "game.sav.tmp"}));
  ASSERT_TRUE(held.sync());
  ASSERT_TRUE(held.rename_over(dir.path() / "game.sav", ec)) << ec.message();
  EXPECT_EQ(test::read_bytes(path), kNew);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{"game.sav"});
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

// A child process replacing `path`: it writes half of the bytes, says so,
// and writes the rest only when told to; killed before that, it leaves
// its temporary as an interrupted save does.
struct SavingChild {
  pid_t pid = -1;
  int go = -1; // a byte written here lets it finish

  // Lets the child finish; its exit status, 0 when its save succeeded.
  int finish() {
    const char c = 1;
    EXPECT_EQ(::write(go, &c, 1), 1);
    ::close(go);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void kill() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(go);
  }
};

SavingChild start_saving(const std::string& path, const Bytes& bytes) {
  int ready[2], go[2];
  EXPECT_EQ(::pipe(ready), 0);
  EXPECT_EQ(::pipe(go), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    const auto stalling = [&](TemporaryFile& file, std::span<const std::uint8_t> b) {
      const std::size_t half = b.size() / 2;
      char c = 1;
      const bool first = file.write(b.data(), half) && ::write(ready[1], &c, 1) == 1;
      return first && ::read(go[0], &c, 1) == 1 && file.write(b.data() + half, b.size() - half);
    };
    ::_exit(replace_file(path, bytes, stalling) == ReplaceFailure::None ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char c = 0;
  EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the child is half way";
  ::close(ready[0]);
  return {pid, go[1]};
}

TEST(ReplaceFile, AKilledSaveLeavesATemporaryTheNextSaveRemoves) {
  test::TempDir dir;
  const std::string path = dir.write("game.sav", kOld);
  start_saving(path, kNew).kill();
  EXPECT_EQ(test::read_bytes(path + ".tmp").size(), kNew.size() / 2) << "left by the killed save";
  EXPECT_EQ(test::read_bytes(path), kOld);
  const Bytes last(4000, 0x33);
  EXPECT_EQ(replace_file(path, last), ReplaceFailure::None);
  EXPECT_EQ(test::read_bytes(path), last);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{"game.sav"});
}

// Beside a killed save's temporary, another process is still writing one:
// a save in between removes the first and leaves the second, whose save
// then completes.
TEST(ReplaceFile, ATemporaryAnotherProcessIsWritingIsLeftAlone) {
  test::TempDir dir;
  const std::string path = dir.write("game.sav", kOld);
  SavingChild live = start_saving(path, kNew);
  start_saving(path, Bytes(6000, 0x44)).kill();
  EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"game.sav", "game.sav.tmp", "game.sav.tmp1"}));
  const Bytes between(4000, 0x33);
  EXPECT_EQ(replace_file(path, between), ReplaceFailure::None);
  EXPECT_EQ(test::read_bytes(path), between);
  EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"game.sav", "game.sav.tmp"}));
  EXPECT_EQ(test::read_bytes(path + ".tmp").size(), kNew.size() / 2) << "the live save's half";
  EXPECT_EQ(live.finish(), 0);
  EXPECT_EQ(test::read_bytes(path), kNew);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{"game.sav"});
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
