/*
 * Checks how load_game_config turns TOML text into LaunchOptions and which inputs it refuses.
 * Tests write small files into a temporary folder, pass a path to load(), and compare the returned
 * flag, error text and options. Some put further files in a config folder beside the main one,
 * because default_region and short_name pick overlays there that are applied on top of it. Several
 * messages are compared whole, so rewording one in the loader breaks tests here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "captured_output.hpp"
#include "launch/game_config.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

// The options are kept even when ok is false, so a test can check that a refused load did not pick
// up a value.
struct Loaded {
  bool ok;
  std::string error;
  LaunchOptions options;
};

// Takes the options by value, so the caller's starting values stay untouched. The loader finds its
// path in config_path and writes its results into the same object.
Loaded load(const std::string& path, LaunchOptions options = {}) {
  options.config_path = path;
  Loaded l{false, {}, options};
  l.ok = load_game_config(l.options, l.error);
  return l;
}

// Mixes quoted and bare values, padded section names, an unknown section and a line without an
// equals sign; none of these may fail the load.
TEST(GameConfig, ReadsEveryKnownKey) {
  test::TempDir dir;
  const std::string path = dir.write_text("game.toml", R"(# the game
[game]
short_name = "my_game"
[bios]
path = "bios/gba_bios.bin"
sha1 = "ABCDEF"
crc32 = 0x81977335
hle = true
hle_keep_intro = 1
skip_intro = True
[ rom ]
path = /abs/game.gba
sha1 = "0123ABC"   # trailing comment
crc32 = deadbeef
[save]
path = saves/x.sav
type = FLASH1M
size = 0x20000
[video]
screen = "backlit"
view_width = 320
sharp_filter = true
affine_filter = yes
resize_view = 1
[audio]
shadow = true
[rewind]
seconds = 60
interval = 0x0f
[unknown]
whatever = 1
no equals sign here
)");
  const Loaded l = load(path);
  ASSERT_TRUE(l.ok) << l.error;
  const LaunchOptions& o = l.options;
  EXPECT_EQ(o.short_name, "my_game");
  // A relative path is joined to the folder of the config file, while the absolute ROM path below
  // stays as written.
  EXPECT_EQ(o.bios_path, (dir.path() / "bios/gba_bios.bin").string());
  // Hashes come out in lower case whatever case the file uses.
  EXPECT_EQ(o.expected_bios_sha1, "abcdef");
  EXPECT_EQ(o.expected_bios_crc32, 0x81977335u);
  EXPECT_TRUE(o.bios_hle);
  EXPECT_TRUE(o.hle_keep_intro);
  EXPECT_EQ(o.skip_intro, 0); // "True" is not true
  EXPECT_EQ(o.rom_path, "/abs/game.gba");
  EXPECT_EQ(o.expected_rom_sha1, "0123abc");
  // A CRC is read as hexadecimal with or without the 0x prefix.
  EXPECT_EQ(o.expected_rom_crc32, 0xDEADBEEFu);
  EXPECT_EQ(o.save_path, (dir.path() / "saves/x.sav").string());
  // The type name matches in any case here. FLASH1M counts bits: 1 Mbit is 128 KiB, or 0x20000
  // bytes, the same as the size key.
  EXPECT_EQ(o.configured_save_type, gba::SaveType::Flash128K);
  EXPECT_TRUE(o.save_type_configured);
  EXPECT_EQ(o.configured_save_size, 0x20000u);
  EXPECT_EQ(o.screen, "backlit");
  EXPECT_EQ(o.view_width, 320);
  EXPECT_TRUE(o.sharp_filter);
  // "yes" does not switch a flag on; "true" and "1" do.
  EXPECT_FALSE(o.affine_filter);
  EXPECT_TRUE(o.resize_view);
  EXPECT_TRUE(o.audio_shadow);
  EXPECT_EQ(o.rewind_seconds, 60u);
  EXPECT_EQ(o.rewind_interval, 15u);
}

TEST(GameConfig, QuotesCommentsAndTbd) {
  test::TempDir dir;
  const std::string path = dir.write_text("c.toml", "[game]\nshort_name = \"a#b\"  # real comment\r\n"
                                                    "[rom]\nsha1 = TBD\n[video]\nscreen = \"\"\n"
                                                    "view_width = 200\nwidescreen = 40\n");
  // Both fields start non-empty, so a value cleared by the file can be told from one never
  // touched.
  LaunchOptions start;
  start.expected_rom_sha1 = "abc";
  start.screen = "frontlit";
  const Loaded l = load(path, start);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(l.options.short_name, "a#b");
  // TBD stands for no hash yet, so it replaces "abc" with an empty string instead of being stored
  // as text.
  EXPECT_EQ(l.options.expected_rom_sha1, "");
  EXPECT_EQ(l.options.screen, "");      // always assigned
  EXPECT_EQ(l.options.view_width, 320); // 200 ignored, widescreen 40 applied
}

TEST(GameConfig, RefusedSaveValuesNameTheFile) {
  test::TempDir dir;
  // Plain "flash" is refused because it does not say which of the two flash sizes is meant.
  const std::string type_path = dir.write_text("t.toml", "[save]\ntype = flash\n");
  Loaded l = load(type_path);
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error, "invalid [save].type value \"flash\" in " + type_path +
                         " (expected sram|eeprom|flash512|flash1m)");

  const std::string size_path = dir.write_text("s.toml", "[save]\nsize = 8k\n");
  l = load(size_path);
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error, "invalid [save].size value in " + size_path);

  // One value too large, one negative and one not whole; each must be refused, not clamped or
  // rounded.
  for (const char* key : {"seconds = 601", "interval = -1", "seconds = 1.5"}) {
    const std::string rewind_path = dir.write_text("r.toml", std::string("[rewind]\n") + key + "\n");
    l = load(rewind_path);
    EXPECT_FALSE(l.ok) << key;
    // The key up to its first space, so "seconds = 601" gives "seconds" for the expected message.
    const std::string name = std::string(key).substr(0, std::string(key).find(' '));
    EXPECT_EQ(l.error, "invalid [rewind]." + name + " value in " + rewind_path);
  }

  // An empty value, bare or quoted, counts as not given, so neither key raises the errors above.
  const std::string empty_path = dir.write_text("e.toml", "[save]\ntype =\nsize = \"\"\n");
  l = load(empty_path);
  EXPECT_TRUE(l.ok) << l.error;
  EXPECT_FALSE(l.options.save_type_configured);
}

// An empty path and the bare default name may lack a file, but a custom path must exist.
TEST(GameConfig, MissingFiles) {
  EXPECT_TRUE(load("").ok);
  const Loaded default_name = load("game.toml");
  EXPECT_TRUE(default_name.ok); // no game.toml in the test's working folder is fine
  const Loaded named = load("/nonexistent/custom.toml");
  EXPECT_FALSE(named.ok);
  EXPECT_EQ(named.error, "config file does not exist: /nonexistent/custom.toml");
}

TEST(GameConfig, AConfigThatIsNoTextFileFailsBeforeReading) {
  test::TempDir dir;
  const std::string folder = dir.str("folder.toml");
  std::filesystem::create_directories(folder);
  const std::string pipe = dir.str("pipe.toml");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0); // opening it would wait for a writer
  // 1048577 bytes, one more than the limit of 1 << 20.
  const std::string big = dir.write_text("big.toml", std::string((1u << 20) + 1, '#'));
  const std::pair<std::string, std::string> cases[] = {
      {folder, "config: not a regular file: " + folder},
      {pipe, "config: not a regular file: " + pipe},
      {big, "config: " + big + " is larger than 1048576 bytes"},
  };
  for (const auto& [path, error] : cases) {
    const Loaded l = load(path);
    EXPECT_FALSE(l.ok) << path;
    EXPECT_EQ(l.error, error);
  }
}

// A file with no recognisable line at all is refused; one with some good lines loads and only gets
// a warning.
TEST(GameConfig, LinesThatAreNotTomlAreReported) {
  test::TempDir dir;
  const std::string prose = dir.write_text("notes.toml", "These are my notes\nabout the game\n");
  const Loaded refused = load(prose);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "config " + prose + " is not a TOML file (no [section] or key = value line)");

  const std::string mixed = dir.write_text("game.toml", "[video]\nscreen = x\noops\n# fine\nagain\n");
  Loaded l{false, {}, {}};
  const auto out = test::capture_output([&] {
    l = load(mixed);
    return 0;
  });
  EXPECT_TRUE(l.ok) << l.error;
  EXPECT_EQ(l.options.screen, "x");
  EXPECT_EQ(out.err, "[velmora:runtime] config " + mixed +
                         ": 2 line(s) neither [section] nor key = value, from line 3; ignored\n");
}

TEST(GameConfig, ARegionMustNameAFileInsideTheConfigFolder) {
  test::TempDir dir;
  dir.write_text("outside.toml", "[video]\nscreen = outside\n");
  dir.write_text("config/en-GB_2.toml", "[video]\nscreen = inside\n");
  // "../outside" would lead from the config folder to the file written above, and the absolute
  // path names it directly. The others contain a space or a dot.
  const std::vector<std::string> refused = {"../outside", dir.str("outside"), "a b", "eu.x", "..", "."};
  for (const std::string& region : refused) {
    const std::string main = dir.write_text("game.toml", "[game]\ndefault_region = \"" + region + "\"\n");
    const Loaded l = load(main);
    EXPECT_FALSE(l.ok) << region;
    EXPECT_EQ(l.error, "invalid default_region \"" + region + "\" in " + main +
                           " (letters, digits, '_' and '-' only)");
    EXPECT_NE(l.options.screen, "outside");
  }
  const std::string main = dir.write_text("game.toml", "[game]\ndefault_region = en-GB_2\n");
  const Loaded l = load(main);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(l.options.screen, "inside");
}

// Unlike a bad default_region, a short name with a slash does not fail the load; it only yields no
// overlay.
TEST(GameConfig, AShortNameThatIsNoPlainNameAddsNoOverlay) {
  test::TempDir dir;
  dir.write_text("outside_eu.toml", "[video]\nscreen = outside\n");
  const std::string main =
      dir.write_text("game.toml", "[game]\nshort_name = \"../outside\"\ndefault_region = eu\n");
  const Loaded l = load(main);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_NE(l.options.screen, "outside");
}

TEST(GameConfig, RegionOverlaysApplyInOrderFromTheConfigFolder) {
  test::TempDir dir;
  const std::string main = dir.write_text("game.toml", "[game]\nshort_name = my_game\ndefault_region = eu\n");
  // Each overlay records its name in [video] screen; the last one read wins,
  // and [rom] path shows which folder relative paths resolve against.
  dir.write_text("config/eu.toml", "[video]\nscreen = eu\n[rom]\npath = from_region.gba\n");
  dir.write_text("config/my_game_eu.toml", "[video]\nscreen = my_game_eu\n");
  // This default_region must not be followed: if it were, us.toml would be read last and screen
  // would end as "us".
  dir.write_text("config/mygame_eu.toml", "[video]\nscreen = mygame_eu\n[game]\ndefault_region = us\n");
  dir.write_text("config/us.toml", "[video]\nscreen = us\n");
  const Loaded l = load(main);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(l.options.screen, "mygame_eu");
  EXPECT_EQ(l.options.rom_path, (dir.path() / "config/from_region.gba").string());

  // Without the last overlay the one before it shows through, which proves the order region, short
  // name, short name without underscores.
  std::filesystem::remove(dir.path() / "config/mygame_eu.toml");
  EXPECT_EQ(load(main).options.screen, "my_game_eu");
}

TEST(GameConfig, AFailingOverlayFailsTheLoad) {
  test::TempDir dir;
  const std::string main = dir.write_text("game.toml", "[game]\nshort_name = x\ndefault_region = jp\n");
  // There is no config/jp.toml, and that is no error. The message must name the overlay, not
  // game.toml.
  const std::string overlay = dir.write_text("config/x_jp.toml", "[save]\ntype = tape\n");
  const Loaded l = load(main);
  EXPECT_FALSE(l.ok);
  EXPECT_NE(l.error.find("\"tape\" in " + overlay), std::string::npos) << l.error;
}

// Inputs found by fuzz/game_config_fuzz.cpp, each loaded as game.toml
// beside an empty config folder: refused or accepted, never thrown.
TEST(GameConfig, FuzzerRegressionsLoadWithoutThrowing) {
  // Found through __FILE__, so the source tree must be present at the compiled path when the test
  // runs.
  const std::filesystem::path cases =
      std::filesystem::path(__FILE__).parent_path() / "game_config_regressions";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(cases)) {
    // A fresh folder for each input keeps files of one case from affecting the next.
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "config");
    std::filesystem::copy_file(entry.path(), dir.path() / "game.toml");
    Loaded l{false, {}, {}};
    EXPECT_NO_THROW(l = load(dir.str("game.toml"))) << entry.path();
    EXPECT_TRUE(l.ok || !l.error.empty()) << entry.path();
    if (entry.path().filename() == "long_short_name_overlay.toml") {
      // The overlay named after the short name is longer than a file name
      // may be.
      EXPECT_FALSE(l.ok);
      // rfind with position 0 tests for a prefix; the rest of the message is left open.
      EXPECT_EQ(l.error.rfind("could not look for overlay " + dir.str("config/de_mioi"), 0), 0u) << l.error;
    }
    ++count;
  }
  // An empty case folder would otherwise pass without testing anything.
  EXPECT_GT(count, 0);
}

} // namespace
} // namespace velmora
