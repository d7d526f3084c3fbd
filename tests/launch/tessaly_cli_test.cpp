// Runs the built program as a player would start it, for everything that
// happens before the BIOS is found.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "launch/command_line.hpp"

#include "subprocess.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

// Starts the built program in a new temporary folder with no desktop display, so a start either
// fails at a check or stops at the BIOS step, then compares its exit code and both output streams.
// A test first puts any files it needs into the folder, then calls the fixture's run(), which
// starts one process per call. Starts that go past the help and version requests print this banner
// on standard error before their message, so exact comparisons put it in front.
const std::string kBanner =
    "Tessaly PC \xE2\x80\x94 review build. Select your owned ROM and BIOS when prompted.\n";

class TessalyCliTest : public ::testing::Test {
protected:
  test::TempDir dir;

  // The working folder is the temporary folder itself while the program's own folder is app/ below
  // it, so a test can tell which of the two a file was read from or written to.
  test::ProcessResult run(std::vector<std::string> args) {
    // Succeeds when the folder is already there, which lets a test call run() in a loop.
    std::filesystem::create_directories(dir.path() / "app");
    args.insert(args.begin(), dir.str("app/tessaly")); // the program's folder is the temporary one
    return test::run_process(
        {TESSALY_BINARY, args, dir.str(), {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}});
  }
};

TEST_F(TessalyCliTest, CommandLineErrorsExitWithOne) {
  // The empty argument is refused like any other unknown one, so its message ends in the space
  // before the missing name.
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
  // The path is expected in its canonical form, so a temporary folder reached through a symbolic
  // link still matches.
  EXPECT_EQ(r.err, kBanner + "[velmora:runtime] invalid [save].type value \"tape\" in " +
                       std::filesystem::canonical(dir.path()).string() +
                       "/game.toml (expected sram|eeprom|flash512|flash1m)\n");
}

TEST_F(TessalyCliTest, MissingNamedConfigIsNotAnError) {
  const auto r = run({"--config", dir.str("nowhere.toml")});
  EXPECT_EQ(r.exit_code, 1); // it still stops later, at the BIOS dialog
  EXPECT_EQ(r.err.find("config"), std::string::npos) << r.err;
}

TEST_F(TessalyCliTest, NoDialogWithoutDisplayOrTerminalSaysWhy) {
  const auto r = run({"--volume", "50"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, kBanner +
                       "[velmora:runtime] BIOS resolution failed: GBA BIOS: no file selected (no dialog "
                       "shown: no desktop display (DISPLAY and WAYLAND_DISPLAY are unset), and standard "
                       "input is not a terminal).\n");
  // With no file chosen there is no BIOS path to remember for the next start.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "app/bios.cfg"));
}

// The options the help text names, with a placeholder value where it shows
// one: "  --scale N ...", "  --bios-hle, --no-bios-hle ...".
std::vector<std::vector<std::string>> documented_options(const std::string& usage) {
  // Each entry is an argument list ready to run: "  --scale N" gives {"--scale", "1"}, and "
  // --bios-hle, --no-bios-hle" gives two entries of one argument.
  std::vector<std::vector<std::string>> options;
  // Group 1 is the name, group 2 an optional literal "[=0..2]", and group 3 the placeholder in
  // capitals with its leading space.
  const std::regex option(R"((--[a-z0-9-]+)(\[=0\.\.2\])?( [A-Z0-9:.|]+)?)");
  std::istringstream in(usage);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  -", 0) != 0) {
      continue;
    }
    for (auto it = std::sregex_iterator(line.begin(), line.end(), option); it != std::sregex_iterator();
         ++it) {
      std::vector<std::string> args = {(*it)[1].str()};
      if ((*it)[3].matched) {
        args.push_back(args[0] == "--view-width" ? "240" : "1");
      }
      options.push_back(args);
      if (line.find(", --") == std::string::npos) {
        break; // the rest of the line describes it
      }
    }
  }
  return options;
}

TEST_F(TessalyCliTest, ARomWithoutRomIsNotTakenForTheConfiguration) {
  dir.write("game.gba", std::vector<std::uint8_t>(256, 0));
  const auto r = run({"game.gba"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, kBanner + "[velmora:runtime] game.gba is a ROM or BIOS, not a configuration file: give it "
                             "with --rom or --bios\n");
}

TEST_F(TessalyCliTest, HelpAndVersionPrintAndExitZero) {
  for (const std::string arg : {"--help", "-h"}) {
    const auto r = run({"--volume", "50", arg});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.rfind("Usage: tessaly", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "") << arg; // no banner before the help
    // The names come from the parser's own table, so a value option added there without a help
    // line fails here; --save-path is the one exception.
    for (const CliValueFlag& flag : kCliValueFlags) {
      const std::string name(flag.text, flag.length);
      EXPECT_TRUE(name == "--save-path" || r.out.find("  " + name + " ") != std::string::npos) << name;
    }
  }
  const auto version = run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("tessaly [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
  EXPECT_EQ(version.err, "");
  // As the value of an option it is no request for help.
  EXPECT_EQ(run({"--screen", "--help"}).exit_code, 1);
}

TEST_F(TessalyCliTest, EveryOptionTheHelpNamesIsKnown) {
  const auto options = documented_options(run({"--help"}).out);
  // Guards against a change in the help's layout that leaves nothing to parse, which would let the
  // loop pass without checking an option.
  EXPECT_GT(options.size(), 30u);
  for (std::vector<std::string> args : options) {
    if (args[0] == "--help" || args[0] == "--version" || args[0] == "--tcp") {
      continue; // --tcp would serve
    }
    // A named configuration that does not exist is accepted, so this adds no error of its own to
    // the run.
    args.insert(args.end(), {"--config", dir.str("nowhere.toml")});
    const auto r = run(args);
    EXPECT_EQ(r.err.find("unknown argument"), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err.find("invalid"), std::string::npos) << args[0] << ": " << r.err;
  }
}

} // namespace
} // namespace velmora
