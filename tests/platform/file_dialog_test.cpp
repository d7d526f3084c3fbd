/*
 * Checks how a file request becomes zenity arguments or a terminal prompt, and how programs are
 * looked up on PATH. Both request paths share kRequest, so its title and filters must match the
 * expected strings.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/file_dialog_posix.hpp"

namespace velmora::platform {
namespace {

const FileDialogRequest kRequest = {"Select your GBA BIOS dump (gba_bios.bin)",
                                    {{"GBA BIOS (*.bin;*.BIN)", "*.bin;*.BIN"}, {"All Files (*.*)", "*.*"}}};

// Semicolons between patterns become spaces, and the pattern *.* becomes a plain *, while the
// labels keep their text.
TEST(ZenityArguments, CarryTitleAndFiltersAsSeparateArguments) {
  EXPECT_EQ(zenity_arguments(kRequest),
            (std::vector<std::string>{
                "zenity", "--file-selection", "--title=Select your GBA BIOS dump (gba_bios.bin)",
                "--file-filter=GBA BIOS (*.bin;*.BIN) | *.bin *.BIN", "--file-filter=All Files (*.*) | *"}));
}

TEST(TerminalPrompt, ReadsOnePathOrCancels) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/roms/game.gba\n", "/roms/game.gba"},
      {"  '/roms/my game.gba'  \n", "/roms/my game.gba"},
      {"\"/x.bin\"\r\n", "/x.bin"},
      {"\n", std::nullopt},
      {"", std::nullopt},
      {"''\n", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_EQ(ask_on_terminal(kRequest, in, out), expected) << input;
    EXPECT_NE(out.str().find("Select your GBA BIOS dump (gba_bios.bin)"), std::string::npos);
  }
}

TEST(FindOnPath, FindsShellButNotNonsense) {
  EXPECT_TRUE(find_on_path("sh"));
  EXPECT_FALSE(find_on_path("no-such-program-tessaly"));
}

} // namespace
} // namespace velmora::platform
