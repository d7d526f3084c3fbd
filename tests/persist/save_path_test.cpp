/*
 * Checks the default save location: a saves folder is created under the given base, missing
 * parents included, and the save's path inside it is handed back. A base that is a plain file
 * gives an error naming the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "persist/save_path.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

TEST(DefaultSavePath, CreatesTheSavesFolderWithParents) {
  test::TempDir dir;
  std::string path, error;
  ASSERT_TRUE(prepare_default_save_path(dir.str("a/b"), path, error)) << error;
  EXPECT_EQ(std::filesystem::path(path).lexically_normal(), dir.path() / "a" / "b" / "saves" / "tessaly.sav");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a/b/saves"));
  // Preparing the path creates the folder only, not the save itself.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(DefaultSavePath, ReportsAFolderThatCannotBeMade) {
  test::TempDir dir;
  dir.write_text("a", "file");
  std::string path, error;
  EXPECT_FALSE(prepare_default_save_path(dir.str("a"), path, error));
  const std::string folder = (dir.path() / "a" / "saves").string();
  EXPECT_EQ(error.rfind("create_directories " + folder + ": ", 0), 0u) << error;
}

} // namespace
} // namespace velmora
