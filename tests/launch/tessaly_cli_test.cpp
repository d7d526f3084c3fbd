// Runs the built program as a player would start it, for everything that
// happens before the BIOS is found.

#include <gtest/gtest.h>

#include <filesystem>

#include "subprocess.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

const std::string kBanner =
    "Tessaly PC \xE2\x80\x94 review build. Select your owned ROM and BIOS when prompted.\n";

class TessalyCliTest : public ::testing::Test {
protected:
  test::TempDir dir;

  test::ProcessResult run(std::vector<std::string> args) {
    std::filesystem::create_directories(dir.path() / "app");
    args.insert(args.begin(), dir.str("app/tessaly")); // the program's folder is the temporary one
    return test::run_process(
        {TESSALY_BINARY, args, dir.str(), {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}});
  }
};

TEST_F(TessalyCliTest, CommandLineErrorsExitWithOne) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "unknown argument --bogus"},
      {{"--quiet", "--rom"}, "missing value for --rom"},
      {{"--volume", "150"}, "invalid --volume value (expected 0..100)"},
      {{""}, "unknown argument "},
  };
  for (const auto& [args, message] : cases) {
    const auto r = run(args);
    EXPECT_EQ(r.exit_code, 1) << message;
    EXPECT_EQ(r.err, kBanner + "[velmora:runtime] " + message + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(TessalyCliTest, BrokenGameConfigInTheWorkingFolderStopsStartUp) {
  dir.write_text("game.toml", "[save]\ntype = tape\n");
  const auto r = run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, kBanner + "[velmora:runtime] invalid [save].type value \"tape\" in " +
                       std::filesystem::canonical(dir.path()).string() +
                       "/game.toml (expected sram|eeprom|flash512|flash1m)\n");
}

TEST_F(TessalyCliTest, MissingNamedConfigIsNotAnError) {
  const auto r = run({"--config", dir.str("nowhere.toml")});
  EXPECT_EQ(r.exit_code, 1); // it still stops later, at the BIOS dialog
  EXPECT_EQ(r.err.find("config"), std::string::npos) << r.err;
}

TEST_F(TessalyCliTest, CancelledDialogWithoutDisplayOrTerminal) {
  const auto r = run({"--help"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            kBanner +
                "[velmora:runtime] BIOS resolution failed: GBA BIOS: no file selected (dialog cancelled).\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "app/bios.cfg"));
}

} // namespace
} // namespace velmora
