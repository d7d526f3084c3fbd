/*
 * Checks how launch arguments become LaunchOptions: refused values with their exact error text,
 * accepted values and switches, the separate scan that looks for the config path, and the defaults
 * built from a GameDescriptor. Most tests go through parse(), which puts a program name in front
 * of the arguments and starts from fresh options, so no case inherits another's state. The scan
 * and the defaults have entry points of their own and are called directly. Error texts are
 * compared whole, so rewording one in the parser means changing it here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/command_line.hpp"
#include "launch/game_descriptor.hpp"

namespace velmora {
namespace {

struct Parsed {
  bool ok;
  std::string error;
  LaunchOptions options;
};

Parsed parse(std::vector<const char*> args) {
  // argv[0] holds the program's name, so the arguments under test begin at index 1.
  args.insert(args.begin(), "tessaly");
  Parsed p{false, {}, {}};
  p.ok = parse_command_line(static_cast<int>(args.size()), args.data(), p.options, p.error);
  return p;
}

TEST(CommandLine, ValueFlagTableHoldsTheTwentyFourOptions) {
  // Adding or removing an option that takes a value means changing this count along with the
  // table.
  EXPECT_EQ(kCliValueFlags.size(), 24u);
  for (const CliValueFlag& f : kCliValueFlags) {
    // The table stores each flag's length beside its text, and the two must agree: "--rom" needs
    // 5.
    EXPECT_EQ(std::string(f.text).size(), f.length) << f.text;
  }
  EXPECT_TRUE(is_cli_value_flag("--gyro-sensitivity"));
  // A switch without a value does not belong in the table.
  EXPECT_FALSE(is_cli_value_flag("--window"));
}

TEST(CommandLine, RefusedValuesReportTheirOwnText) {
  // Several values sit just outside a limit: 239 is one below the narrowest view, 65536 one above
  // the highest port. The view is 240 pixels plus twice the --widescreen value, so 1073741704
  // gives 2147483648, one more than a 32-bit int holds; it is refused with the same text as a
  // negative value. "nan" needs care because it compares false with both ends of a range, so a
  // test for "too small or too large" would not catch it. "--fullscreen" takes its value only
  // after an equals sign, which makes "--fullscreenX" an unknown argument.
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"--steps", "ten"}, "invalid --steps value"},
      {{"--frames", "1x"}, "invalid --frames value"},
      {{"--scale", ""}, "invalid --scale value"},
      {{"--tcp", "port"}, "invalid --tcp value"},
      {{"--view-width", "239"}, "invalid --view-width value (expected >= 240)"},
      {{"--tcp-observe", "0"}, "invalid --tcp-observe port"},
      {{"--tcp-observe", "65536"}, "invalid --tcp-observe port"},
      {{"--widescreen", "-1"}, "invalid --widescreen value (expected >= 0)"},
      {{"--widescreen", "1073741704"}, "invalid --widescreen value (expected >= 0)"},
      {{"--volume", "101"}, "invalid --volume value (expected 0..100)"},
      {{"--volume", "-1"}, "invalid --volume value (expected 0..100)"},
      {{"--linear-filter", "2"}, "invalid --linear-filter value (expected 0 or 1)"},
      {{"--sharp-filter", "yes"}, "invalid --sharp-filter value (expected 0 or 1)"},
      {{"--affine-filter", "-1"}, "invalid --affine-filter value (expected 0 or 1)"},
      {{"--gyro-sensitivity", "0.2"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
      {{"--gyro-sensitivity", "4.01"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
      {{"--gyro-sensitivity", "1.0x"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
      {{"--gyro-sensitivity", "nan"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
      {{"--fullscreen=x"}, "invalid --fullscreen value (expected 0..2)"},
      {{"--fullscreenX"}, "unknown argument --fullscreenX"},
      {{"--bogus"}, "unknown argument --bogus"},
      {{"-x"}, "unknown argument -x"},
      {{""}, "unknown argument "},
      {{"--rom"}, "missing value for --rom"},
      {{"--quiet", "--volume"}, "missing value for --volume"},
  };
  for (const auto& [args, message] : cases) {
    const Parsed p = parse(args);
    EXPECT_FALSE(p.ok) << message;
    EXPECT_EQ(p.error, message);
  }
}

TEST(CommandLine, FirstFailureStopsParsing) {
  // Both arguments are bad, but the text stays that of the first: "--bogus" neither replaces it
  // nor adds to it.
  const Parsed p = parse({"--volume", "500", "--bogus"});
  EXPECT_EQ(p.error, "invalid --volume value (expected 0..100)");
}

TEST(CommandLine, AppliesValuesAndSwitches) {
  const Parsed p = parse({"--bios",
                          "b.bin",
                          "--rom",
                          "r.gba",
                          "--rom-sha1",
                          "ABCDEF",
                          "--bios-sha1",
                          "FFEE",
                          "--rom-crc32",
                          "0xCBF43926",
                          "--steps",
                          "-5",
                          "--frames",
                          "3",
                          "--scale",
                          "0",
                          "--tcp",
                          "5000",
                          "--volume",
                          "0x64",
                          "--widescreen",
                          "40",
                          "--save",
                          "s.sav",
                          "--screen",
                          "backlit",
                          "--linear-filter",
                          "1",
                          "--sharp-filter",
                          "1",
                          "--affine-filter",
                          "1",
                          "--gyro-sensitivity",
                          "2.5",
                          "--dump-png",
                          "f.png",
                          "--dump-bmp",
                          "f.bmp",
                          "--load-state",
                          "x.state",
                          "--tcp-observe",
                          "7000",
                          "--resize-view",
                          "--touch-emulation",
                          "--view-density",
                          "--bios-hle",
                          "--bios-hle-keep-intro",
                          "--no-bios-skip-intro",
                          "--help",
                          "-h",
                          "bare.toml"});
  ASSERT_TRUE(p.ok) << p.error;
  const LaunchOptions& o = p.options;
  EXPECT_EQ(o.bios_path, "b.bin");
  EXPECT_EQ(o.rom_path, "r.gba");
  // Digests are stored in lower case however they were typed. Neither of these has the 40 digits
  // of a SHA-1, so parsing does not check the length.
  EXPECT_EQ(o.expected_rom_sha1, "abcdef");
  EXPECT_EQ(o.expected_bios_sha1, "ffee");
  EXPECT_EQ(o.expected_rom_crc32, 0xCBF43926u);
  // Negative steps and a scale of 0 pass through as given; parsing sets no range for them.
  EXPECT_EQ(o.steps, -5);
  EXPECT_TRUE(o.steps_given);
  EXPECT_EQ(o.frames, 3);
  EXPECT_TRUE(o.frames_given);
  EXPECT_EQ(o.scale, 0);
  EXPECT_EQ(o.tcp_port, 5000);
  EXPECT_TRUE(o.quiet);
  // Numbers may be written in hex: 0x64 is 100, the top of the volume range.
  EXPECT_EQ(o.volume, 100u);
  // --widescreen 40 adds 40 pixels on each side: 240 + 2 * 40 = 320.
  EXPECT_EQ(o.view_width, 320);
  EXPECT_EQ(o.save_path, "s.sav");
  EXPECT_EQ(o.screen, "backlit");
  EXPECT_TRUE(o.linear_filter && o.sharp_filter && o.affine_filter);
  EXPECT_FLOAT_EQ(o.gyro_sensitivity, 2.5f);
  EXPECT_EQ(o.dump_png_path, "f.png");
  EXPECT_EQ(o.dump_bmp_path, "f.bmp");
  EXPECT_EQ(o.load_state_path, "x.state");
  EXPECT_EQ(o.tcp_observe_port, 7000);
  EXPECT_TRUE(o.resize_view && o.touch_emulation && o.view_density);
  EXPECT_TRUE(o.bios_hle && o.hle_keep_intro);
  EXPECT_EQ(o.skip_intro, 0);
  EXPECT_FALSE(o.window_chosen);
}

TEST(CommandLine, ValueIsTakenWhateverItLooksLike) {
  // "--window" is used up as the value of --rom, so it is not read again as a switch and both
  // window fields stay false.
  const Parsed p = parse({"--rom", "--window"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.options.rom_path, "--window");
  EXPECT_FALSE(p.options.window_chosen);
  EXPECT_FALSE(p.options.windowed);
}

TEST(CommandLine, MalformedRomCrcStoresZeroSilently) {
  const Parsed p = parse({"--rom-crc32", "not-hex"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.options.expected_rom_crc32, 0u);
}

TEST(CommandLine, FullscreenModeIsClamped) {
  // The bare flag means mode 1. A number outside 0..2 is moved to the nearer end, 7 to 2 and -3 to
  // 0, unlike --volume, which refuses numbers outside its range. Text that is no number is still
  // an error.
  const std::pair<const char*, int> cases[] = {{"--fullscreen", 1},
                                               {"--fullscreen=7", 2},
                                               {"--fullscreen=-3", 0},
                                               {"--fullscreen=0", 0},
                                               {"--fullscreen=2", 2}};
  for (const auto& [arg, mode] : cases) {
    const Parsed p = parse({arg});
    ASSERT_TRUE(p.ok) << arg;
    EXPECT_EQ(p.options.fullscreen_mode, mode) << arg;
  }
}

TEST(CommandLine, WindowChoices) {
  const Parsed window = parse({"--window"});
  EXPECT_TRUE(window.options.window_chosen && window.options.windowed && window.options.quiet);
  // The later switch decides windowed, while window_chosen stays true because it records that a
  // choice was made, not which one.
  const Parsed no_window = parse({"--window", "--no-window"});
  EXPECT_TRUE(no_window.options.window_chosen);
  EXPECT_FALSE(no_window.options.windowed);
  // Opposite switches follow the same rule: the last of each pair holds.
  const Parsed skip = parse({"--no-bios-skip-intro", "--bios-skip-intro", "--bios-hle", "--no-bios-hle"});
  EXPECT_EQ(skip.options.skip_intro, 1);
  EXPECT_FALSE(skip.options.bios_hle);
}

TEST(CommandLine, FetchValueRefusesOptionsOutsideTheTable) {
  // A value does follow, yet the fetch is refused, because the option must be in kCliValueFlags
  // first. A new value option left out of the table therefore fails with this text when it is
  // used.
  const char* args[] = {"tessaly", "x"};
  ArgCursor cursor(2, args);
  std::string error;
  EXPECT_FALSE(cursor.fetch_value("--window", error));
  EXPECT_EQ(error, "internal: value flag --window is missing from kCliValueFlags");
}

TEST(PreScan, FindsTheConfigPath) {
  // The last path named wins, whether it came bare or after --config. An empty argument and an
  // unknown "-x" are passed over here, though parse_command_line refuses both.
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{}, "game.toml"},
      {{"--config", "a.toml"}, "a.toml"},
      {{"first.toml", "second.toml"}, "second.toml"},
      {{"--rom", "rom.toml"}, "game.toml"}, // a value is never a bare argument
      {{"--config"}, "game.toml"},          // no value follows
      {{"--quiet", "x.toml", "--config", "y.toml"}, "y.toml"},
      {{"--config", "y.toml", "z.toml"}, "z.toml"},
      {{"", "-x"}, "game.toml"},
  };
  for (const auto& [args, expected] : cases) {
    std::vector<const char*> argv = {"tessaly"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Fresh options for each case, so a path found earlier cannot pass for this one's result.
    LaunchOptions options;
    pre_scan_config(static_cast<int>(argv.size()), argv.data(), options);
    EXPECT_EQ(options.config_path, expected);
  }
}

TEST(LaunchOptionsDefaults, TakeTheDescriptorLayer) {
  GameDescriptor d;
  d.title = "Game";
  d.expected_rom_sha1 = "ABCDEF0123";
  d.expected_rom_crc32 = 0x1234;
  const LaunchOptions o = default_launch_options(d, kRetailBiosSha1);
  // The descriptor sets no short name, so the title takes its place.
  EXPECT_EQ(o.short_name, "Game");
  EXPECT_EQ(o.expected_rom_sha1, "abcdef0123");
  EXPECT_EQ(o.expected_rom_crc32, 0x1234u);
  EXPECT_EQ(o.expected_bios_sha1, kRetailBiosSha1);
  EXPECT_EQ(o.config_path, "game.toml");
  EXPECT_EQ(o.steps, 16);
  EXPECT_EQ(o.frames, -1);
  EXPECT_EQ(o.scale, 3);
  // The skip-intro switches store 0 or 1, so -1 can still be told apart as "not chosen".
  EXPECT_EQ(o.skip_intro, -1);
  EXPECT_EQ(o.volume, 100u);
  EXPECT_FLOAT_EQ(o.gyro_sensitivity, 0.25f);
}

} // namespace
} // namespace velmora
