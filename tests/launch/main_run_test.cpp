/*
 * Drives main_run() inside the test process with fixture BIOS and ROM files and checks its exit
 * code, its output lines and the files it leaves. A test first adjusts the profile, the
 * environment struct or files in the temporary folder, then calls run(), or run_windowed() for
 * queued key presses and dummy audio. The profile expects the digests of the fixtures, so a test
 * that changes the ROM must also update the expected digest to get past that check. The file
 * chooser only counts its calls and returns no file, so a run cannot block on a dialog. Tests that
 * open a window skip that part when DISPLAY is not set.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "captured_output.hpp"
#include "environment.hpp"
#include "fixtures.hpp"
#include "launch/main_run.hpp"
#include "launch/startup_environment.hpp"
#include "queued_keys.hpp"
#include "support/digest.hpp"
#include "temp_dir.hpp"
#include "tiny_font.hpp"

namespace velmora {
namespace {

// Runs the real start-up in this process against fixture files in a
// temporary folder that also plays the program's own folder.
class MainRunTest : public ::testing::Test {
protected:
  // Must stay the first member: the initializers below write into it or build paths from it, and
  // members are initialized in the order of declaration. For the same reason bios and rom come
  // before the paths they are written to.
  test::TempDir dir;
  std::vector<std::uint8_t> bios = test::fixture_bios();
  std::vector<std::uint8_t> rom = test::fixture_rom(4096);
  std::string bios_path = dir.write("dumps/bios.bin", bios);
  std::string rom_path = dir.write("dumps/game.gba", rom);
  // No file is written at this path. Only the folder around it counts: saves, settings, the font
  // and the remembered paths are expected beside it.
  std::string program = dir.str("app/tessaly");
  int dialogs_opened = 0;
  LaunchProfile profile;
  // What the start-up read from the environment: nothing, unless a test
  // sets a switch.
  StartupEnvironment env;

  // The program's own UI font beside it, so the choice does not depend on
  // the machine's fonts.
  std::string font_path = dir.str("app/assets/fonts/quillmark.ttf");
  // The first line on stderr for runs that get as far as choosing a font. Runs refused earlier,
  // such as those with a wrong BIOS or ROM digest, end without it, so the exact comparisons below
  // also show how far the start-up went.
  std::string font_line = "UI font: " + font_path + "\n";

  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "app");
    // One box glyph is enough for the file to be accepted as a font.
    test::TinyFont font;
    font.add('A', test::tiny_box(0, 0, 500, 500));
    dir.write("app/assets/fonts/quillmark.ttf", font.build());
    profile.descriptor.title = "Test Game";
    profile.descriptor.expected_rom_sha1 = sha1_hex(rom);
    profile.expected_bios_sha1 = sha1_hex(bios);
    // Zero leaves the file size open, so the 4096-byte fixture is accepted. With kRomImageSize
    // here the same file would be skipped as too small.
    profile.rom_file_size = 0;
    // Returning an empty optional is what a cancelled dialog looks like to the start-up, which
    // then fails with "no file selected". The counter lets a test prove that a dialog was or was
    // not asked for.
    profile.chooser = {[this](const platform::FileDialogRequest&) {
                         ++dialogs_opened;
                         return std::optional<std::string>();
                       },
                       [](const std::string&, const std::string&) {},
                       {}};
  }

  // Takes the arguments without the program name and puts it in front as argv[0]. The profile and
  // env are used as they stand at the call, so one test can run several times with different
  // settings.
  test::Captured run(std::vector<std::string> args) {
    args.insert(args.begin(), program);
    // The pointers are collected only after the insertion above, which may move the strings; args
    // then stays unchanged until main_run() returns.
    std::vector<const char*> argv;
    for (const std::string& a : args) {
      argv.push_back(a.c_str());
    }
    return test::capture_output(
        [&] { return main_run(static_cast<int>(argv.size()), argv.data(), profile, env); });
  }

  // A run whose window reads `keys` as presses once it opens; the audio
  // device is the dummy one.
  test::Captured run_windowed(std::vector<std::string> args, std::initializer_list<SDL_Keycode> keys = {}) {
    // Both this object and the audio setting below are locals so that they last until run() has
    // returned.
    const test::QueuedKeys queued(keys);
    EXPECT_TRUE(queued.ok()) << SDL_GetError();
    const test::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    return run(std::move(args));
  }

  // Puts the extra options behind the two file options: {"--frames", "1"} gives six arguments, and
  // run() makes it seven with the program name. It reads bios_path and rom_path at the call, so a
  // test that writes another ROM must assign rom_path first.
  std::vector<std::string> with_files(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--bios", bios_path, "--rom", rom_path};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
};

TEST_F(MainRunTest, LoadsBootsAndRunsHeadless) {
  const auto r = run(with_files({"--frames", "1"}));
  EXPECT_EQ(r.result, 0) << r.err;
  // All of stderr is compared, so a start-up line that is added, dropped or moved fails here.
  EXPECT_EQ(r.err, font_line + "cpu_backend=interpreter (VELMORA_FORCE_INTERP)\n"
                               "tessaly_settings=F10/Escape mouse=ON middle=Select\n"
                               "tessaly_performance graphics=OFF pathfinding=OFF (experimental interpreter "
                               "enhancements)\n"
                               "tessaly_native_ai=OFF (interpreter only; 32 guest cycles per native lookup)\n"
                               "[velmora:runtime] headless present-in-place ON (unwind at final frame only; "
                               "VELMORA_PRESENT_IN_PLACE=0 to disable)\n"
                               "tessaly_native_ai calls=0 nodes=0 fallback=0\n"
                               "tessaly_native_graphics calls=0 bytes=0 fallback=0\n"
                               "tessaly_fast_path calls=0 fallback=0\n");
  // Stdout is compared exactly only up to "steps="; the counts behind it are left out so that this
  // text does not depend on how many instructions a frame takes.
  const std::string expected_start =
      "bios_loaded sha1=" + sha1_hex(bios) + " size=16384\n" + "rom_loaded sha1=" + sha1_hex(rom) +
      " size=4096 title=\"FIXTURE ROM\" code=TSTE entry=0x080000c0 save=unknown signature=\n"
      "bios_backend=LLE (recompiled BIOS)\n"
      "force_interp=ENABLED\n"
      "force-interp: main-thread instructions interpreted (recomp backend disabled)\n"
      "bios_boot=LLE (real intro)\n"
      "input_replay=DISABLED\n"
      "\nfinal_pc=0x080000c0 unmapped=0 io_unhandled=0 steps=";
  EXPECT_EQ(r.out.substr(0, expected_start.size()), expected_start);
  // One frame ends at its VBlank: line 160.
  EXPECT_NE(r.out.find(" ppu_vcount=160 ppu_frames=0 frames_presented=0\n"
                       "pal_nonzero=0/1024 vram_nonzero=0/98304 oam_nonzero=0/1024\n"),
            std::string::npos)
      << r.out;
  // The default save folder is made even though the ROM reports no known save type and the run
  // writes no save.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "app/saves"));
  EXPECT_EQ(dialogs_opened, 0);
}

TEST_F(MainRunTest, HighLevelBiosSkipsTheIntro) {
  const auto r = run(with_files({"--frames", "2", "--bios-hle"}));
  EXPECT_EQ(r.result, 0) << r.err;
  EXPECT_NE(r.out.find("bios_backend=HLE (with LLE fallback)\n"), std::string::npos);
  EXPECT_NE(r.out.find("bios_boot=HLE (intro skipped)\n"), std::string::npos);
  EXPECT_NE(r.out.find("final_pc=0x080000c0 "), std::string::npos);
  EXPECT_NE(r.out.find(" ppu_vcount=160 ppu_frames=1 "), std::string::npos) << r.out;
}

TEST_F(MainRunTest, QuietKeepsOnlyTheEndOfRunLines) {
  const auto r = run(with_files({"--steps", "100", "--quiet"}));
  EXPECT_EQ(r.result, 0) << r.err;
  // rfind with position 0 can match only at the start, so this is a prefix test: nothing may be
  // printed before the end-of-run lines.
  EXPECT_EQ(r.out.rfind("\nfinal_pc=0x", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" steps=100 "), std::string::npos);
  // Zero steps is a real limit, not a missing one: the run ends at once with no cycles spent.
  const auto none = run(with_files({"--steps", "0", "--quiet"}));
  EXPECT_NE(none.out.find(" steps=0 cycles=0 "), std::string::npos) << none.out;
}

TEST_F(MainRunTest, FinalFrameDumps) {
  const auto r = run(with_files({"--frames", "1", "--quiet", "--dump-png", dir.str("f.png"), "--dump-bmp",
                                 dir.str("f.bmp"), "--affine-filter", "1"}));
  EXPECT_EQ(r.result, 0) << r.err;
  // The screen is 240 by 160 with three bytes per pixel: 115200 bytes of pixels plus 54 bytes of
  // BMP headers.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "f.bmp"), 115254u);
  // The PNG is not compressed. 160 rows of 1 filter byte and 720 pixel bytes make 115360; two
  // stored deflate blocks add 10, the zlib wrapper 6, and the signature and chunks 57, which gives
  // 115433. A change of the compression would change this number.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "f.png"), 115433u);
  // The folder "missing" does not exist and the dump does not create it, so the write fails.
  const auto failed = run(with_files({"--frames", "1", "--quiet", "--dump-png", dir.str("missing/f.png")}));
  EXPECT_EQ(failed.result, 1); // a dump asked for that fails is a failed run
  EXPECT_NE(failed.err.find("[velmora:runtime] failed to write " + dir.str("missing/f.png") + "\n"),
            std::string::npos);
}

TEST_F(MainRunTest, SaveConfigurationMessages) {
  // An optional that holds "" counts as a named save type and is refused, while an empty optional
  // means no choice was made. Hence the reset() before the second run, which lets the config file
  // decide.
  env.save_type = "";
  const auto bad = run(with_files({"--frames", "1"}));
  env.save_type.reset();
  EXPECT_EQ(bad.result, 1);
  EXPECT_NE(bad.err.find(
                "[velmora:runtime] unknown VELMORA_SAVE_TYPE=\"\" (expected sram|eeprom|flash512|flash1m)\n"),
            std::string::npos)
      << bad.err;

  const std::string config = dir.write_text("game.toml", "[save]\ntype = flash1m\n");
  const auto r =
      run(with_files({"--config", config, "--frames", "61", "--quiet", "--save", dir.str("g.sav")}));
  EXPECT_EQ(r.result, 0) << r.err;
  // Detection finds nothing in the fixture ROM, so both the source and the size (128 KB is 131072
  // bytes) can come only from the config file.
  EXPECT_NE(
      r.out.find("save_config source=game-config type=Flash 128KB (1 Mbit) size=131072 (detected=unknown "
                 "signature=\"\" @ 0x000000)\n"),
      std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "g.sav")); // nothing was written to the chip
}

TEST_F(MainRunTest, OversizedSaveFileStopsStartUp) {
  // 40000 bytes is 7232 more than SRAM holds. The limit depends on the chip, so the config names
  // the type; the fixture ROM alone would be reported as unknown.
  dir.write("g.sav", std::vector<std::uint8_t>(40000, 0));
  const std::string config = dir.write_text("game.toml", "[save]\ntype = sram\n");
  const auto r = run(with_files({"--config", config, "--frames", "1", "--save", dir.str("g.sav")}));
  EXPECT_EQ(r.result, 1);
  EXPECT_NE(r.err.find("[velmora:runtime] save file too large: " + dir.str("g.sav") +
                       " (40000 bytes, SRAM is 32768 bytes)\n"),
            std::string::npos)
      << r.err;
}

TEST_F(MainRunTest, ASaveThatIsAFolderStopsStartUp) {
  // A save path that does not exist yet is fine, as the flash1m run above shows, but one that
  // exists and is no regular file must stop the run.
  std::filesystem::create_directories(dir.path() / "g.sav");
  const std::string config = dir.write_text("game.toml", "[save]\ntype = sram\n");
  const auto r = run(with_files({"--config", config, "--frames", "1", "--save", dir.str("g.sav")}));
  EXPECT_EQ(r.result, 1);
  EXPECT_NE(r.err.find("[velmora:runtime] not a regular file: " + dir.str("g.sav") + "\n"), std::string::npos)
      << r.err;
}

TEST_F(MainRunTest, SolarSensorOnRequest) {
  // The switch and the level are separate fields; the fixed level is what the "pinned" in the line
  // refers to.
  env.solar = true;
  env.devices.cartridge.solar.level = 0x40;
  const auto r = run(with_files({"--frames", "1", "--quiet"}));
  EXPECT_EQ(r.result, 0) << r.err;
  // The line comes first and is printed in spite of --quiet.
  EXPECT_EQ(r.out.rfind("solar_sensor=ENABLED (RECOMP_SOLAR_FIXED pinned)\n", 0), 0u) << r.out;
}

TEST_F(MainRunTest, StrictStaticModeIsRefused) {
  env.strict_static = true;
  const auto r = run(with_files({"--frames", "1"}));
  EXPECT_EQ(r.result, 1);
  // The fixture runs on the interpreter, which strict mode does not accept. Comparing all of
  // stderr shows that the start-up ends here, before the settings lines of a normal run.
  EXPECT_EQ(r.err, font_line +
                       "cpu_backend=interpreter (VELMORA_FORCE_INTERP)\n"
                       "force_interp=REJECTED strict static mode requires the generated native backend\n");
}

TEST_F(MainRunTest, WindowedRunShowsTheGameInTheHostWindow) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  const auto r = run_windowed(with_files({"--window", "--frames", "3", "--scale", "2"}));
  EXPECT_EQ(r.result, 0) << r.err;
  EXPECT_NE(r.err.find("host_window: two-frame display blending ON (VELMORA_FRAME_BLEND=0 disables)\n"),
            std::string::npos)
      << r.err;
  // Scale 2 doubles the 240 by 160 screen to 480 by 320.
  EXPECT_NE(r.err.find("host_window: presentation drawable=480x320 "), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("final_pc="), std::string::npos) << r.out;
}

// The player's settings beside the program reach the window; the
// environment's switches win over the file.
TEST_F(MainRunTest, SettingsBesideTheProgramAndTheEnvironmentOverThem) {
  // The file's values differ from what a run without it prints: mouse=0 turns ON into OFF, and
  // fast_path=1 shows up as pathfinding=ON. So each changed line proves that the file was read.
  dir.write_text("app/tessaly-settings.ini",
                 "mouse=0\ncamera_smoothing=1\npresentation_hz=120\nvolume=40\nfast_path=1\nnative_ai=1\n");
  const auto file = run(with_files({"--frames", "1"}));
  EXPECT_NE(file.err.find("tessaly_settings=F10/Escape mouse=OFF middle=Select\n"), std::string::npos)
      << file.err;
  EXPECT_NE(file.err.find("tessaly_performance graphics=OFF pathfinding=ON "), std::string::npos) << file.err;
  EXPECT_NE(file.err.find("tessaly_native_ai=ON "), std::string::npos) << file.err;
  // Both switches say the opposite of the file, so the output tells which side won. They are reset
  // after this run so that the windowed run below uses the file alone.
  env.mouse = true;
  env.native_ai = false;
  const auto over = run(with_files({"--frames", "1"}));
  env.mouse.reset();
  env.native_ai.reset();
  EXPECT_NE(over.err.find("mouse=ON"), std::string::npos) << over.err;
  EXPECT_NE(over.err.find("tessaly_native_ai=OFF "), std::string::npos) << over.err;
  // The checks above need no window and have already run; the presentation line is looked for only
  // in a windowed run.
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  const auto windowed = run_windowed(with_files({"--window", "--frames", "2"}));
  EXPECT_EQ(windowed.result, 0) << windowed.err;
  EXPECT_NE(windowed.err.find("tessaly_presentation smoothing=ON target_hz=120\n"), std::string::npos)
      << windowed.err;
}

// A settings file the program could not read (here over the size limit)
// is named once and kept as it is: a change in the menu is not saved over
// it, and the footer says so.
TEST_F(MainRunTest, ASettingsFileThatCouldNotBeReadIsNotSavedOver) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  // The text is 1048596 bytes long: 1 << 20 filler characters plus 20 for the rest, so 20 over the
  // limit. It starts with valid settings, so the size is the only thing wrong with it.
  const std::string large = "volume=40\nscale=2\n#" + std::string(1u << 20, 'x') + "\n";
  const std::string settings = dir.write_text("app/tessaly-settings.ini", large);
  // The menu, its AUDIO category, the volume one step down, and back.
  const auto r = run_windowed(with_files({"--window", "--frames", "3"}),
                              {SDLK_F10, SDLK_TAB, SDLK_TAB, SDLK_LEFT, SDLK_F10});
  EXPECT_EQ(r.result, 0) << r.err;
  EXPECT_NE(r.err.find("[velmora:runtime] ignoring " + settings +
                       " is larger than 1048576 bytes; the menu's "
                       "changes are not saved over it\n"),
            std::string::npos)
      << r.err;
  // The volume step in the menu gave the program a change to save. Without it, an unchanged file
  // would prove nothing.
  EXPECT_EQ(test::read_text(settings), large);
  EXPECT_FALSE(std::filesystem::exists(settings + ".tmp"));
}

// EXIT GAME in the pause menu ends a windowed run normally (exit code 0,
// the end-of-run lines), long before its frames limit, and leaves the
// suspend state and its marker beside the ROM.
TEST_F(MainRunTest, ExitGameInTheMenuEndsTheRun) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  // Open, EXIT GAME, confirm.
  const auto r =
      run_windowed(with_files({"--window", "--frames", "100000"}), {SDLK_F10, SDLK_UP, SDLK_RETURN});
  EXPECT_EQ(r.result, 0) << r.err;
  EXPECT_NE(r.out.find("final_pc="), std::string::npos) << r.out;
  // Reaching the frames limit would also end the run with code 0, so this rules that out as the
  // reason for the end.
  EXPECT_EQ(r.out.find("frames_presented=100000"), std::string::npos);
  // The name comes from the ROM path with .gba replaced: dumps/game.gba gives
  // dumps/game.suspend.state, and the marker below follows the same pattern.
  const std::string state = dir.str("dumps/game.suspend.state");
  EXPECT_NE(r.err.find("[velmora:runtime] terminating: save=flushed suspend_state=" + state + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(std::filesystem::exists(state));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "dumps/game.suspend.pending"));
}

// The rewind key (scripted) while rewind is off names the file and key
// that switch it on; with rewind on it goes back.
TEST_F(MainRunTest, TheRewindKeySaysHowToSwitchRewindOn) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  const std::string off_config = dir.write_text("off.toml", "[rewind]\nseconds = 0\n");
  const std::string on_config = dir.write_text("on.toml", "[rewind]\nseconds = 5\n");
  // Each case pairs extra arguments with the message expected; an empty message marks the case
  // where rewind is on. Without a config the message falls back to the name game.toml, otherwise
  // it gives the path that was passed.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "rewind is off: set seconds (1 to 600) under [rewind] in game.toml to keep a history\n"},
      {{"--config", off_config},
       "rewind is off: set seconds (1 to 600) under [rewind] in " + off_config + " to keep a history\n"},
      {{"--config", on_config}, ""},
  };
  // Set here because the loop calls run() directly: the action comes from the script, so no keys
  // are queued.
  const test::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
  // The number is the pump at which the action fires, as the event line below shows. It has to
  // come before the 10 frames are over.
  env.assist_script = "3:rewind";
  for (const auto& [config, off_line] : cases) {
    std::vector<std::string> args = with_files({"--window", "--frames", "10"});
    args.insert(args.end(), config.begin(), config.end());
    const auto r = run(args);
    EXPECT_EQ(r.result, 0) << r.err;
    EXPECT_NE(r.out.find("assist_script_event pump=3 action=rewind\n"), std::string::npos) << r.out;
    if (off_line.empty()) {
      EXPECT_NE(r.out.find("\nrewind_loaded frame="), std::string::npos) << r.out;
      EXPECT_EQ(r.err.find("rewind is off"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find(off_line), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find("rewind_loaded"), std::string::npos) << r.out;
    }
  }
}

TEST_F(MainRunTest, RememberedPathsAreUsedOnTheSecondRun) {
  // ASSERT rather than EXPECT: the rest reads files that this first run leaves behind.
  ASSERT_EQ(run(with_files({"--quiet", "--frames", "1"})).result, 0);
  EXPECT_EQ(test::read_text(dir.path() / "app/bios.cfg"), bios_path + "\n");
  EXPECT_EQ(test::read_text(dir.path() / "app/rom.cfg"), rom_path + "\n");
  // No file options this time, so both paths can come only from the two .cfg files. The dialog
  // count below confirms that nobody was asked.
  const auto second = run({"--frames", "1"});
  EXPECT_EQ(second.result, 0) << second.err;
  EXPECT_NE(second.out.find("rom_loaded sha1=" + sha1_hex(rom)), std::string::npos);
  EXPECT_EQ(dialogs_opened, 0);
}

TEST_F(MainRunTest, TbdRomDigestRefusesToLaunch) {
  // The config's value wins over the correct digest in the profile, and "TBD" counts as no digest
  // at all, so the run stops instead of skipping the check.
  const std::string config = dir.write_text("game.toml", "[rom]\nsha1 = \"TBD\"\n");
  const auto r = run(with_files({"--config", config}));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.err, "[velmora:runtime] missing expected ROM SHA-1; refusing to launch (per-game TOML must set "
                   "[rom].sha1)\n");
}

TEST_F(MainRunTest, RomDigestMismatch) {
  // Forty zeros have the form of a SHA-1, so the run fails in the comparison and not because the
  // option is malformed. The profile still holds the right digest, so the option must have won
  // over it.
  const std::string other(40, '0');
  const auto r = run(with_files({"--rom-sha1", other}));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.err,
            "[velmora:runtime] ROM SHA-1 mismatch: got " + sha1_hex(rom) + " expected " + other + "\n");
}

TEST_F(MainRunTest, RomSizeLimits) {
  // 191 bytes is below the header; 192 bytes reaches the header check.
  for (const std::size_t size : {191u, 192u}) {
    // Built at 192 bytes and then cut, so the two cases differ only in the last byte. Byte 178
    // (0xB2) lies inside both.
    auto small = test::fixture_rom(192);
    small.resize(size);
    small[178] = 0; // breaks the header so that reaching the check shows
    rom_path = dir.write("dumps/small.gba", small);
    // Taken after the edits; with the old digest the run could end in a mismatch instead of the
    // check under test.
    profile.descriptor.expected_rom_sha1 = sha1_hex(small);
    const auto r = run(with_files());
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.err, size == 191 ? "[velmora:runtime] invalid ROM size: 191 bytes\n"
                                 : "[velmora:runtime] invalid ROM header: fixed byte 0xB2 != 0x96\n");
  }
}

TEST_F(MainRunTest, InvalidHeader) {
  // Byte 179 follows the fixed byte 178, which is left intact so that this later check is the one
  // that fails.
  rom[179] = 1;
  rom_path = dir.write("dumps/bad-unit.gba", rom);
  profile.descriptor.expected_rom_sha1 = sha1_hex(rom);
  const auto r = run(with_files());
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.err, "[velmora:runtime] invalid ROM header: main unit code != 0\n");
}

TEST_F(MainRunTest, UnsupportedReleaseStopsAfterReportingTheRom) {
  // A build without the supported digest can verify a ROM named by
  // --rom-sha1, but never runs it.
  profile.descriptor.expected_rom_sha1.clear();
  const auto r = run(with_files({"--rom-sha1", sha1_hex(rom), "--frames", "1"}));
  EXPECT_EQ(r.result, 1);
  EXPECT_NE(r.out.find("rom_loaded sha1=" + sha1_hex(rom)), std::string::npos);
  // Two digests are in play: --rom-sha1 lets the file load and be reported, but the empty one in
  // the profile matches no ROM. All of stderr is this one line, so the run ends before a font is
  // chosen.
  EXPECT_EQ(r.err, "Release setup failed: Unsupported release ROM revision\n");
}

TEST_F(MainRunTest, APortraitThatDoesNotDecodeStopsTheStartUp) {
  // The game's portrait tables lie far beyond this small ROM.
  profile.descriptor.portraits_in_rom = true;
  const auto r = run(with_files({"--frames", "1"}));
  EXPECT_EQ(r.result, 1);
  // The same prefix as for an unsupported ROM: both failures come out of the release setup, before
  // the font line.
  EXPECT_EQ(r.err, "Release setup failed: Portrait resource outside ROM\n");
}

TEST_F(MainRunTest, WrongBiosOpensTheDialogAndCancelFails) {
  // The size is the same 16384 bytes as the fixture BIOS, so only the digest can give the file
  // away.
  const std::string wrong = dir.write("dumps/other.bin", std::vector<std::uint8_t>(16384, 0));
  const auto r = run({"--bios", wrong, "--rom", rom_path});
  EXPECT_EQ(r.result, 1);
  // A refused file does not end the run at once; the dialog gets one chance, and its cancellation
  // is what fails the run.
  EXPECT_EQ(dialogs_opened, 1);
  // Before the dialog, the given file that was refused and why, on one line.
  EXPECT_EQ(r.err,
            "[velmora:runtime] GBA BIOS: skipped " + wrong + " (given): GBA BIOS hash mismatch: SHA-1 got " +
                sha1_hex(std::vector<std::uint8_t>(16384, 0)) + "; expected " + sha1_hex(bios) +
                "; CRC32 got AB54D286\n"
                "[velmora:runtime] BIOS resolution failed: GBA BIOS: no file selected (dialog cancelled).\n");
}

TEST_F(MainRunTest, FullSizeRomIsRequiredByDefault) {
  // From here on the size must match exactly. The 4096-byte file is then skipped while searching,
  // so the run fails for want of a file and not with a digest error.
  profile.rom_file_size = kRomImageSize;
  const auto small = run(with_files());
  EXPECT_EQ(small.result, 1);
  EXPECT_EQ(small.err,
            "[velmora:runtime] Test Game: skipped " + rom_path +
                " (given): 4096 bytes, expected 16777216\n"
                "[velmora:runtime] ROM resolution failed: Test Game: no file selected (dialog cancelled).\n");

  // The larger image needs its own path and digest, since with_files() and the profile would
  // otherwise still refer to the small one.
  rom = test::fixture_rom(kRomImageSize);
  rom_path = dir.write("dumps/full.gba", rom);
  profile.descriptor.expected_rom_sha1 = sha1_hex(rom);
  const auto full = run(with_files({"--frames", "1"}));
  EXPECT_EQ(full.result, 0) << full.err;
  EXPECT_NE(full.out.find("size=16777216"), std::string::npos);
}

TEST_F(MainRunTest, UncreatableSaveFolderFailsCleanly) {
  // A regular file already holds the folder's name, so creating the folder must fail.
  dir.write_text("app/saves", "a file where the folder should be");
  const auto r = run(with_files());
  EXPECT_EQ(r.result, 1);
  // Only the start is compared because the text after the last colon is the reason for the
  // failure, which may differ between systems.
  EXPECT_EQ(r.err.rfind(font_line + "[velmora:runtime] create_directories " + dir.str("app/saves") + ": ", 0),
            0u)
      << r.err;
}

TEST_F(MainRunTest, NamedSavePathSkipsTheDefaultFolder) {
  const auto r = run(with_files({"--save", dir.str("my.sav"), "--frames", "1"}));
  EXPECT_EQ(r.result, 0) << r.err;
  // The first test finds this folder after a run without --save, so its absence here is due to the
  // named path.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "app/saves"));
}

} // namespace
} // namespace velmora
