/*
 * Covers how a BIOS or ROM file is found and checked. verify_file holds one path against the size,
 * SHA-1 and CRC32 of a FileRequest; resolve_file tries the given path, then the one remembered in
 * bios.cfg beside the program, then asks through a FileChooser until a file passes or the dialog
 * is cancelled. ScriptedPlayer answers those dialogs, and the fixture gives each test its own
 * temporary folder with an app folder for the program. The last tests cover turning the program's
 * own path into a folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>

#include "captured_output.hpp"
#include "fixtures.hpp"
#include "launch/file_resolution.hpp"
#include "support/digest.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

// Plays the player's part: answers dialogs from a script and records what
// was shown.
struct ScriptedPlayer {
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> dialog_titles;
  std::vector<std::pair<std::string, std::string>> boxes;

  FileChooser chooser() {
    // The callbacks hold a pointer to this player, so it must outlive the chooser. The last one,
    // unavailable, stays empty here; a test that needs it sets it on the returned chooser.
    return {
        [this](const platform::FileDialogRequest& request) {
          dialog_titles.push_back(request.title);
          // A script that has run out acts as a cancelled dialog, which also ends the asking loop.
          if (answers.empty()) {
            return std::optional<std::string>();
          }
          auto answer = answers.front();
          answers.pop_front();
          return answer;
        },
        [this](const std::string& caption, const std::string& text) { boxes.emplace_back(caption, text); },
        {}};
  }
};

class FileResolutionTest : public ::testing::Test {
protected:
  // Members are initialised in the order declared: program needs dir, and bios_sha1 needs bios.
  test::TempDir dir;
  std::string program = dir.str("app/tessaly");
  std::vector<std::uint8_t> bios = test::fixture_bios();
  std::string bios_sha1 = sha1_hex(bios);

  // bios.cfg is written beside the program, so its folder has to exist; the program file itself is
  // not needed.
  void SetUp() override { std::filesystem::create_directories(dir.path() / "app"); }
  // A CRC32 of 0 means that none is expected.
  FileRequest request() const { return bios_file_request(bios_sha1, 0); }
};

TEST_F(FileResolutionTest, VerifyAcceptsMatchingFileIgnoringDigestCase) {
  const std::string path = dir.write("bios.bin", bios);
  FileRequest r = request();
  for (char& c : r.expected_sha1) {
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  r.expected_crc32 = crc32(bios);
  const FileResolution result = verify_file(path, r);
  EXPECT_TRUE(result.accepted) << result.error;
  EXPECT_EQ(result.sha1, bios_sha1);
  EXPECT_EQ(result.bytes, bios);
}

TEST_F(FileResolutionTest, VerifyRejectsWrongSizesBeforeReading) {
  const std::string small = dir.write("small.bin", std::vector<std::uint8_t>(100, 1));
  EXPECT_EQ(verify_file(small, request()).error,
            "GBA BIOS: missing file, wrong size, or exceeds 64 MiB limit");
  EXPECT_EQ(verify_file(dir.str("absent.bin"), request()).error,
            "GBA BIOS: missing file, wrong size, or exceeds 64 MiB limit");

  FileRequest any_size = request();
  // With an expected size of 0 no exact size is asked for, and just the upper limit remains.
  any_size.expected_size = 0;
  const std::string huge = dir.str("huge.gba");
  // One byte past the limit. resize_file sets the length, so the test writes no data of that size.
  std::filesystem::resize_file(dir.write("huge.gba", {}), kMaxImageFileSize + 1);
  EXPECT_EQ(verify_file(huge, any_size).error, "GBA BIOS: missing file, wrong size, or exceeds 64 MiB limit");

  // An empty file gets past the size check when no size is expected, so it fails at the read, with
  // another text.
  const std::string empty = dir.write("empty.bin", {});
  EXPECT_EQ(verify_file(empty, any_size).error, "read failed: " + empty);
}

TEST_F(FileResolutionTest, HashMismatchTextListsBothDigests) {
  // The size is right, so the check gets as far as the digests.
  const std::string path = dir.write("other.bin", std::vector<std::uint8_t>(16384, 0));
  FileRequest r = request();
  r.expected_crc32 = 0x12345678;
  const FileResolution result = verify_file(path, r);
  EXPECT_FALSE(result.accepted);
  // Eight hex digits and the terminating zero.
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08X", result.crc32);
  EXPECT_EQ(result.error, "GBA BIOS hash mismatch:\n  SHA-1 got " + result.sha1 + "\n        expected " +
                              bios_sha1 + "\n  CRC32 got " + crc + "\n        expected 12345678");

  r.expected_sha1.clear();
  // Without an expected CRC32 its "expected" line goes, while the computed value is still listed.
  // The expected SHA-1 is printed as it stands, even when it is no full digest.
  r.expected_crc32 = 0;
  r.expected_sha1 = "short";
  EXPECT_EQ(verify_file(path, r).error, "GBA BIOS hash mismatch:\n  SHA-1 got " + result.sha1 +
                                            "\n        expected short\n  CRC32 got " + crc);
}

TEST_F(FileResolutionTest, GivenPathIsRememberedAndUsedNextTime) {
  const std::string path = dir.write("bios.bin", bios);
  ScriptedPlayer player;
  FileResolution first = resolve_file(request(), path, program, player.chooser());
  ASSERT_TRUE(first.accepted) << first.error;
  EXPECT_EQ(test::read_text(dir.path() / "app/bios.cfg"), path + "\n");

  // No path is given this time, so it can come only from bios.cfg.
  const FileResolution second = resolve_file(request(), "", program, player.chooser());
  ASSERT_TRUE(second.accepted) << second.error;
  EXPECT_EQ(second.path, path);
  EXPECT_TRUE(player.dialog_titles.empty());
}

TEST_F(FileResolutionTest, ARelativePathIsRememberedAbsoluteAndHoldsFromElsewhere) {
  dir.write("bios.bin", bios);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ScriptedPlayer player;
  const FileResolution given = resolve_file(request(), "bios.bin", program, player.chooser());
  // From this folder the bare name "bios.bin" no longer leads to the file, so a path remembered as
  // typed would fail here.
  std::filesystem::current_path(dir.path() / "app");
  const FileResolution remembered = resolve_file(request(), "", program, player.chooser());
  // The current directory belongs to the whole process. It is put back before the assertions,
  // since a failed ASSERT leaves the test at once and later tests would run in this folder.
  std::filesystem::current_path(before);
  ASSERT_TRUE(given.accepted) << given.error;
  EXPECT_EQ(test::read_text(dir.path() / "app/bios.cfg"), dir.str("bios.bin") + "\n");
  EXPECT_TRUE(remembered.accepted) << remembered.error;
  EXPECT_TRUE(player.dialog_titles.empty());
}

TEST_F(FileResolutionTest, AFolderIsNoCandidate) {
  const std::string folder = dir.str("bios.bin");
  std::filesystem::create_directories(folder);
  EXPECT_EQ(verify_file(folder, request()).error, "GBA BIOS: not a regular file: " + folder);
}

// Each candidate refused before the dialog gets one line on stderr: where
// it came from and why, as the dialog cannot say it without a desktop.
TEST_F(FileResolutionTest, RefusedCandidatesSayWhy) {
  const std::string folder = dir.str("folder.bin");
  std::filesystem::create_directories(folder);
  const std::string small = dir.write("small.bin", std::vector<std::uint8_t>(100, 0));
  const std::vector<std::uint8_t> zeros(16384, 0);
  const std::string wrong = dir.write("wrong.bin", zeros);
  const std::string prefix = "[velmora:runtime] GBA BIOS: skipped ";
  const std::string digests = "GBA BIOS hash mismatch: SHA-1 got " + sha1_hex(zeros) + "; expected " +
                              bios_sha1 + "; CRC32 got " + [&] {
                                char crc[9];
                                std::snprintf(crc, sizeof crc, "%08X", crc32(zeros));
                                return std::string(crc);
                              }();
  const std::pair<std::string, std::string> cases[] = {
      {dir.str("missing.bin"), prefix + dir.str("missing.bin") + " (given): no such file\n"},
      {folder, prefix + folder + " (given): not a regular file\n"},
      {small, prefix + small + " (given): 100 bytes, expected 16384\n"},
      {wrong, prefix + wrong + " (given): " + digests + "\n"},
  };
  for (const auto& [given, line] : cases) {
    // The script is empty, so once the candidate is refused the dialog counts as cancelled and the
    // result is 0.
    ScriptedPlayer player;
    const auto out = test::capture_output(
        [&] { return resolve_file(request(), given, program, player.chooser()).accepted ? 1 : 0; });
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.err, line);
  }
  // Nothing above was accepted, so no bios.cfg exists yet; it is written by hand to make the wrong
  // file the remembered one.
  dir.write_text("app/bios.cfg", wrong + "\n");
  ScriptedPlayer player;
  const auto out = test::capture_output(
      [&] { return resolve_file(request(), "", program, player.chooser()).accepted ? 1 : 0; });
  EXPECT_EQ(out.err, prefix + wrong + " (remembered in bios.cfg): " + digests + "\n");
}

TEST_F(FileResolutionTest, RememberedPathWithCrLfIsRead) {
  const std::string path = dir.write("bios.bin", bios);
  // Just the first line counts, without its carriage return. The given path is missing, so
  // resolving moves on to this one.
  dir.write_text("app/bios.cfg", path + "\r\n\r\nignored\n");
  ScriptedPlayer player;
  const FileResolution result = resolve_file(request(), dir.str("missing.bin"), program, player.chooser());
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.path, path);
}

TEST_F(FileResolutionTest, RejectedChoiceShowsBoxAndAsksAgain) {
  const std::string bad = dir.write("bad.bin", std::vector<std::uint8_t>(16384, 0));
  const std::string good = dir.write("good.bin", bios);
  ScriptedPlayer player;
  // The first pick has the right size but the wrong digest, so one box appears and a second dialog
  // follows.
  player.answers = {bad, good};
  const FileResolution result = resolve_file(request(), "", program, player.chooser());
  ASSERT_TRUE(result.accepted) << result.error;
  EXPECT_EQ(result.path, good);
  ASSERT_EQ(player.boxes.size(), 1u);
  EXPECT_EQ(player.boxes[0].first, "GBA BIOS");
  EXPECT_EQ(player.boxes[0].second, verify_file(bad, request()).error + "\n\nPlease pick a different file.");
  EXPECT_EQ(player.dialog_titles, (std::vector<std::string>{"Select your GBA BIOS dump (gba_bios.bin)",
                                                            "Select your GBA BIOS dump (gba_bios.bin)"}));
  // The refused pick is not remembered, only the accepted one.
  EXPECT_EQ(test::read_text(dir.path() / "app/bios.cfg"), good + "\n");
}

TEST_F(FileResolutionTest, CancelledDialogFailsWithTheKind) {
  ScriptedPlayer player;
  const FileResolution result = resolve_file(rom_file_request("", 0, "", 0), "", program, player.chooser());
  EXPECT_FALSE(result.accepted);
  EXPECT_EQ(result.error, "game ROM: no file selected (dialog cancelled).");
  // Cancelling ends the asking: there is one dialog, not a second try.
  EXPECT_EQ(player.dialog_titles, (std::vector<std::string>{"Select the game ROM (.gba)"}));
}

TEST_F(FileResolutionTest, NoDialogShownSaysWhyInsteadOfCancelled) {
  ScriptedPlayer player;
  FileChooser chooser = player.chooser();
  // A reason returned here keeps the dialog from opening, and the reason goes into the error text.
  chooser.unavailable = [] { return std::optional<std::string>("no display here"); };
  const FileResolution result = resolve_file(rom_file_request("", 0, "", 0), "", program, chooser);
  EXPECT_FALSE(result.accepted);
  EXPECT_EQ(result.error, "game ROM: no file selected (no dialog shown: no display here).");
  EXPECT_TRUE(player.dialog_titles.empty());
}

TEST_F(FileResolutionTest, UnwritableRememberedPathFileStillAccepts) {
  const std::string path = dir.write("bios.bin", bios);
  // A folder where the file should go cannot be written, even by root.
  std::filesystem::create_directories(dir.path() / "app/bios.cfg");
  ScriptedPlayer player;
  const auto captured = test::capture_output(
      [&] { return resolve_file(request(), path, program, player.chooser()).accepted ? 1 : 0; });
  // Failing to remember the path costs only a line on stderr; the file is still accepted.
  EXPECT_EQ(captured.result, 1);
  EXPECT_EQ(captured.err, "Could not save file selection; extract the ZIP to a writable folder.\n");
}

TEST(ProgramDirectory, BindingsAreReadBesideAProgramStartedByItsPath) {
  test::TempDir dir;
  const std::string program = dir.write("bin/velmora-run", {0x7F});
  // The folder is used only if the program is really found at that path; otherwise the current
  // folder stands in.
  const std::pair<std::string, std::string> cases[] = {
      {program, dir.str("bin")},
      {dir.str("bin/absent"), "."}, // a name the shell found on PATH, say
      {"velmora-run", "."},
      {"", "."},
  };
  for (const auto& [argv0, folder] : cases) {
    EXPECT_EQ(bindings_directory(argv0), folder) << argv0;
  }
}

TEST(ProgramDirectory, IsAbsoluteOrDot) {
  EXPECT_EQ(program_directory("tessaly"), ".");
  EXPECT_EQ(program_directory("/opt/tessaly/tessaly"), "/opt/tessaly");
  // A relative path is made absolute from the current folder.
  EXPECT_EQ(program_directory("bin/tessaly"), (std::filesystem::current_path() / "bin").string());
}

} // namespace
} // namespace velmora
