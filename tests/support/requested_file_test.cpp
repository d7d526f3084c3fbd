// Where a file a debug client asks for may be written: a free name or an
// earlier file of the same kind, never a link, a folder, a file of
// another kind or one of the run's own files, however it is spelled.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/requested_file.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(RequestedFile, OnlyAFreeNameOrAnEarlierFileOfTheKindIsWritten) {
  test::TempDir dir;
  dir.write_text("earlier.state", "GBAS\x02rest of a state");
  dir.write_text("notes.txt", "notes\n");
  dir.write_text("short.state", "GB");
  dir.write_text("game.gba", "GBAS but the ROM");
  fs::create_directory(dir.path() / "folder");
  const std::vector<KeptFile> kept = {{dir.str("game.gba"), "the ROM"},
                                      {dir.str("game.sav"), "the battery save"}, // not written yet
                                      {"", "no BIOS file"}};
  struct Case {
    std::string path;
    bool allowed;
    std::string error;
  };
  const std::vector<Case> cases = {
      {dir.str("new.state"), true, ""},
      {dir.str("earlier.state"), true, ""},
      {dir.str("notes.txt"), false,
       dir.str("notes.txt") + " is no savestate file: a requested savestate replaces only an earlier one or "
                              "makes a new file"},
      {dir.str("short.state"), false,
       dir.str("short.state") +
           " is no savestate file: a requested savestate replaces only an earlier one or "
           "makes a new file"},
      {dir.str("folder"), false, dir.str("folder") + " is not a regular file"},
      {dir.str("game.gba"), false, dir.str("game.gba") + " is the ROM, which a request never replaces"},
      {dir.str("folder/../game.gba"), false,
       dir.str("folder/../game.gba") + " is the ROM, which a request never replaces"},
      {dir.str("game.sav"), false,
       dir.str("game.sav") + " is the battery save, which a request never replaces"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(may_write_requested_file(c.path, "GBAS", "savestate", kept, error), c.allowed) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

#ifndef _WIN32 // making links there needs a privilege
TEST(RequestedFile, NoLinkIsWrittenThroughEvenToAFileOfTheKind) {
  test::TempDir dir;
  dir.write_text("earlier.state", "GBAS\x02");
  dir.write_text("notes.txt", "notes\n");
  fs::create_symlink(dir.path() / "earlier.state", dir.path() / "to_state.state");
  fs::create_symlink(dir.path() / "notes.txt", dir.path() / "to_notes.state");
  fs::create_symlink(dir.path() / "missing", dir.path() / "dangling.state");
  fs::create_hard_link(dir.path() / "notes.txt", dir.path() / "hard.state");
  for (const char* name : {"to_state.state", "to_notes.state", "dangling.state"}) {
    std::string error;
    EXPECT_FALSE(may_write_requested_file(dir.str(name), "GBAS", "savestate", {}, error)) << name;
    EXPECT_EQ(error,
              dir.str(name) + " is a symbolic link: a requested savestate is never written through one");
  }
  std::string error;
  EXPECT_FALSE(may_write_requested_file(dir.str("hard.state"), "GBAS", "savestate", {}, error));
  // A kept file is known by what it is, not only by its name.
  const std::vector<KeptFile> kept = {{dir.str("to_notes.state"), "the battery save"}};
  EXPECT_FALSE(may_write_requested_file(dir.str("notes.txt"), "notes", "note", kept, error));
  EXPECT_EQ(error, dir.str("notes.txt") + " is the battery save, which a request never replaces");
}
#endif

} // namespace
} // namespace velmora
