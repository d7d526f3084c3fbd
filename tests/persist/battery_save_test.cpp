/*
 * Covers how cartridge save memory is configured, loaded and written back to disk. Selection
 * settles the type and size from the ROM's signature, the game's configuration and an environment
 * override. The fixture then opens a save on an emulated backup, lets the game's writes mark that
 * backup dirty, and flushes at once or when enough frames have passed. Refused files and failed
 * writes are checked through the printed lines, which are compared exactly where the text does not
 * depend on the system.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "captured_output.hpp"
#include "persist/battery_save.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

using gba::SaveType;

TEST(SaveConfigSelection, TypeAndSizeRules) {
  // A size of 0 means none was given, and the type then supplies its own: EEPROM gives 8192,
  // Flash64K 65536. The flag configured_set goes with a type the game configuration names, which
  // wins over the detected one. In rows with ok false only the error text is compared, so their
  // type, size and source are fillers.
  struct Case {
    SaveType detected, configured;
    bool configured_set;
    std::uint64_t size;
    std::optional<std::string> env;
    bool ok;
    SaveType type;
    std::uint64_t expected_size;
    SaveSource source;
    const char* error;
  };
  const Case cases[] = {
      {SaveType::Eeprom, SaveType::None, false, 0, std::nullopt, true, SaveType::Eeprom, 8192,
       SaveSource::RomSignature, ""},
      {SaveType::Sram, SaveType::Eeprom, true, 512, std::nullopt, true, SaveType::Eeprom, 512,
       SaveSource::GameConfig, ""},
      {SaveType::Sram, SaveType::Eeprom, true, 1024, std::nullopt, false, SaveType::None, 0,
       SaveSource::GameConfig, "save size 1024 is incompatible with EEPROM (expected 512 or 8192)"},
      {SaveType::Sram, SaveType::None, false, 0, std::string("FLASH1M"), true, SaveType::Flash128K, 131072,
       SaveSource::Environment, ""},
      {SaveType::Sram, SaveType::None, false, 0, std::string(""), false, SaveType::None, 0,
       SaveSource::Environment, "unknown VELMORA_SAVE_TYPE=\"\" (expected sram|eeprom|flash512|flash1m)"},
      {SaveType::None, SaveType::None, false, 0, std::nullopt, true, SaveType::None, 0,
       SaveSource::RomSignature, ""},
      {SaveType::None, SaveType::None, false, 100, std::nullopt, false, SaveType::None, 0,
       SaveSource::RomSignature, "save size 100 is incompatible with unknown (expected 0)"},
      {SaveType::Flash64K, SaveType::None, false, 0, std::nullopt, true, SaveType::Flash64K, 65536,
       SaveSource::RomSignature, ""},
  };
  for (const Case& c : cases) {
    SaveConfig config;
    std::string error;
    EXPECT_EQ(select_save_config(c.detected, c.configured, c.configured_set, c.size, c.env, config, error),
              c.ok)
        << c.error;
    if (c.ok) {
      EXPECT_EQ(config.type, c.type);
      EXPECT_EQ(config.size, c.expected_size);
      EXPECT_EQ(config.source, c.source);
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  EXPECT_STREQ(save_source_name(1), "game-config");
  // A number outside the known sources still yields a printable name.
  EXPECT_STREQ(save_source_name(9), "unknown");
}

// Declaration order matters here: path is built from dir, so dir must come first. The backup is
// handed to save in open() and flush() later works without being given it again, so it is declared
// before save and destroyed after it.
class BatterySaveTest : public ::testing::Test {
protected:
  test::TempDir dir;
  gba::GbaBackup backup;
  BatterySave save;
  std::string path = dir.str("saves/game.sav");

  bool open(SaveType type = SaveType::Sram, std::uint64_t size = 32768, bool quiet = false) {
    return save.open(backup, {type, size, SaveSource::RomSignature}, path, quiet);
  }
};

TEST_F(BatterySaveTest, NothingIsWrittenUntilTheGameWrites) {
  ASSERT_TRUE(open());
  // With nothing changed, a flush counts as a success and creates no file, so a game that never
  // saves leaves nothing behind.
  EXPECT_TRUE(save.flush());
  EXPECT_FALSE(std::filesystem::exists(path));
  backup.sram_write(5, 0x42);
  const auto out = test::capture_output([&] { return save.flush() ? 1 : 0; });
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.out, "save_flushed path=\"" + path + "\" size=32768\n");
  EXPECT_EQ(test::read_bytes(path).at(5), 0x42);
  // The temporary used for writing must be gone once the flush has succeeded.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(BatterySaveTest, ExistingFileIsLoaded) {
  // A file shorter than the save memory is accepted: its 100 bytes fill the start, and byte 100
  // onward reads 0xFF. The printed size is bytes loaded over bytes expected.
  dir.write("saves/game.sav", std::vector<std::uint8_t>(100, 0x11));
  const auto out = test::capture_output([&] { return open() ? 1 : 0; });
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.out, "save_loaded path=\"" + path + "\" size=100/32768\n");
  EXPECT_EQ(backup.sram_read(99), 0x11);
  EXPECT_EQ(backup.sram_read(100), 0xFF);
  // Loading goes into the same memory the game writes to but must not count as a game write, or
  // the next flush would rewrite an unchanged file.
  EXPECT_FALSE(backup.dirty());
}

TEST_F(BatterySaveTest, OversizedFileIsRefused) {
  dir.write("saves/game.sav", std::vector<std::uint8_t>(40000, 0));
  const auto out = test::capture_output([&] { return open() ? 1 : 0; });
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.err,
            "[velmora:runtime] save file too large: " + path + " (40000 bytes, SRAM is 32768 bytes)\n");
}

TEST_F(BatterySaveTest, ASaveThatIsNotAFileIsRefusedBeforeReading) {
  std::filesystem::create_directories(path); // its reported size is no size to allocate
  const auto out = test::capture_output([&] { return open() ? 1 : 0; });
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.err, "[velmora:runtime] not a regular file: " + path + "\n");
}

TEST_F(BatterySaveTest, PeriodicFlushWaitsSixtyFrames) {
  ASSERT_TRUE(open(SaveType::Flash64K, 65536, true));
  // Flash takes a byte only after a command sequence: 0xAA at 0x5555, 0x55 at 0x2AAA, then 0xA0 at
  // 0x5555 to program. The fourth write is the actual data, and it leaves the backup with
  // something to flush.
  backup.flash_write(0x5555, 0xAA);
  backup.flash_write(0x2AAA, 0x55);
  backup.flash_write(0x5555, 0xA0);
  backup.flash_write(0x10, 1);
  // Frame 59 is one short of the sixty-frame wait, so even a dirty backup stays unwritten; frame
  // 60 is due.
  save.flush_if_due(59);
  EXPECT_FALSE(std::filesystem::exists(path));
  const auto out = test::capture_output([&] {
    save.flush_if_due(60);
    return 0;
  });
  EXPECT_EQ(out.out, ""); // quiet
  EXPECT_EQ(test::read_bytes(path).size(), 65536u);
}

TEST_F(BatterySaveTest, FailedWritesLeaveTheOldFileIntact) {
  const std::vector<std::uint8_t> old(32768, 0x77);
  dir.write("saves/game.sav", old);
  ASSERT_TRUE(open(SaveType::Sram, 32768, true));
  // Byte 0 now differs from the 0x77 on disk, so the comparison with the old contents below would
  // show a write that got through.
  backup.sram_write(0, 1);

  // A read-only save is refused, not replaced.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  auto out = test::capture_output([&] { return save.flush() ? 1 : 0; });
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.err, "[velmora:runtime] save not written: " + path + " is read-only\n");
  EXPECT_EQ(test::read_bytes(path), old);
  EXPECT_TRUE(backup.dirty()); // the next flush point tries again
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);

  // A folder in the save's place stays.
  std::filesystem::remove(path);
  // The inner folder makes the one at the save's path non-empty, and its survival shows that
  // nothing was cleared away to make room.
  std::filesystem::create_directories(path + "/keep");
  out = test::capture_output([&] { return save.flush() ? 1 : 0; });
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.err, "[velmora:runtime] save not written: " + path + " is not a regular file\n");
  EXPECT_TRUE(std::filesystem::exists(path + "/keep"));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// The periodic flush tries again every 60 frames while the save cannot be
// written: each kind of failure is said once, and again only after a
// save got through.
TEST_F(BatterySaveTest, AFailureIsSaidOnceUntilASaveSucceeds) {
  ASSERT_TRUE(open(SaveType::Sram, 32768, true));
  // Only the start of this line is fixed; the system's own error text follows it, so the line is
  // counted by its prefix and not compared whole.
  const std::string blocked = "[velmora:runtime] could not create save directory " + dir.str("saves") + ": ";
  const std::string folder = "[velmora:runtime] save not written: " + path + " is not a regular file\n";
  std::uint64_t frame = 0;
  // Ten flush points with the game saving before each.
  const auto flush_points = [&] {
    return test::capture_output([&] {
      for (int i = 0; i < 10; ++i) {
        backup.sram_write(static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(frame));
        // Each step moves on by the full sixty frames, so every call is due: the first round
        // flushes at 60, 120 and so on to 600, and the next begins at 660. The frame counter is
        // shared across rounds and does not go back.
        frame += 60;
        save.flush_if_due(frame);
      }
      return 0;
    });
  };
  const auto count = [](const std::string& text, const std::string& line) {
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
      ++n;
    }
    return n;
  };
  dir.write_text("saves", "a file where the folder goes");
  auto out = flush_points();
  EXPECT_EQ(count(out.err, blocked), 1) << out.err;
  // One newline in all means that nothing else was printed beside the one expected line, so the
  // other nine failures were silent.
  EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 1) << out.err;

  std::filesystem::remove(dir.path() / "saves");
  std::filesystem::create_directories(path + "/keep"); // another kind
  out = flush_points();
  EXPECT_EQ(out.err, folder);

  std::filesystem::remove_all(path); // saves again
  // The silent success here also resets the memory of what was reported, which is why the folder
  // failure is printed again in the last round.
  out = flush_points();
  EXPECT_EQ(out.err, "");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));

  std::filesystem::remove(path);
  std::filesystem::create_directories(path + "/keep"); // the same kind as before: said again
  out = flush_points();
  EXPECT_EQ(out.err, folder);
}

TEST(WriteSaveFile, UncreatableFolder) {
  test::TempDir dir;
  dir.write_text("blocker", "a file");
  std::string error;
  EXPECT_FALSE(write_save_file({1, 2, 3}, dir.str("blocker/sub/game.sav"), error));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // system's error text after the colon is left open.
  EXPECT_EQ(error.rfind("could not create save directory " + dir.str("blocker/sub") + ": ", 0), 0u) << error;
}

} // namespace
} // namespace velmora
