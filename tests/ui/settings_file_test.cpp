// The settings file: each kind of line read or skipped on its own, the
// theme migration and the HD preset, the exact text written back, and a
// save that cannot write keeping both the old file and the record.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "temp_dir.hpp"
#include "ui/settings_file.hpp"

namespace velmora {
namespace {

// Each test goes through real files in a temporary directory, driving load_settings, save_settings
// and settings_text, with SettingsRecord carrying state from one call to the next. That state
// includes the path to write, the save_failed result and the file_unreadable mark, so a load
// decides whether a later save may write. The two constants are positions in the record's colour
// array, 5 for hd_color_name_text and 18 for hd_color_free_move_outline.
constexpr int kNameText = 5, kFreeMove = 18;

// Loads into a new record, so whatever the text does not name, or names with a rejected value,
// still shows its default to the caller.
SettingsRecord read_lines(const std::string& text) {
  test::TempDir dir;
  const std::string path = dir.write_text("tessaly-settings.ini", text);
  SettingsRecord s;
  load_settings(s, path);
  return s;
}

TEST(SettingsFile, ReadsEachLineOnItsOwn) {
  struct Case {
    const char* line;
    std::function<bool(const SettingsRecord&)> holds;
  };
  // Out-of-range numbers are pulled to the nearest limit (ui_scale=999 gives 150, volume=-5 gives
  // 0), while text that is not wholly a usable number leaves the default: 50x keeps volume at 100
  // rather than 50. The last two cases differ only in the version line: without it 65D875 becomes
  // 338B48, with it the colour stays.
  const Case cases[] = {
      {"presentation_hz=100", [](const SettingsRecord& s) { return s.presentation_hz == 165; }},
      {"presentation_hz=144", [](const SettingsRecord& s) { return s.presentation_hz == 144; }},
      {"ui_scale=110", [](const SettingsRecord& s) { return s.ui_scale == 100; }},
      {"ui_scale=10", [](const SettingsRecord& s) { return s.ui_scale == 75; }},
      {"ui_scale=999", [](const SettingsRecord& s) { return s.ui_scale == 150; }},
      {"volume=-5", [](const SettingsRecord& s) { return s.volume == 0; }},
      {"volume=abc", [](const SettingsRecord& s) { return s.volume == 100; }},
      {"volume=50x", [](const SettingsRecord& s) { return s.volume == 100; }},
      {"volume=99999999999", [](const SettingsRecord& s) { return s.volume == 100; }},
      {"scale=12", [](const SettingsRecord& s) { return s.scale == 8; }},
      {"edge_speed=0", [](const SettingsRecord& s) { return s.edge_speed == 1; }},
      {"resolution=9", [](const SettingsRecord& s) { return s.resolution == 5; }},
      {"mute=2", [](const SettingsRecord& s) { return !s.mute; }},
      {"mute=1", [](const SettingsRecord& s) { return s.mute; }},
      {"mouse = 0", [](const SettingsRecord& s) { return s.mouse; }}, // the key carries a space
      {"mouse=0", [](const SettingsRecord& s) { return !s.mouse; }},
      {"fps", [](const SettingsRecord& s) { return !s.fps; }},
      {"unknown_key=1", [](const SettingsRecord& s) { return s.mouse && !s.fps; }},
      {"hd_color_name_text=fff", [](const SettingsRecord& s) { return s.colours[kNameText] == 0xF0DEB4; }},
      {"hd_color_name_text=a0b1c2", [](const SettingsRecord& s) { return s.colours[kNameText] == 0xA0B1C2; }},
      {"hd_color_name_text=a0b1cz", [](const SettingsRecord& s) { return s.colours[kNameText] == 0xF0DEB4; }},
      {"hd_color_free_move_outline=65D875",
       [](const SettingsRecord& s) { return s.colours[kFreeMove] == 0x338B48; }},
      {"command_theme_version=1\nhd_color_free_move_outline=65D875",
       [](const SettingsRecord& s) { return s.colours[kFreeMove] == 0x65D875; }},
  };
  for (const Case& c : cases) {
    // A case may hold several lines joined by newlines; only the last one needs its line end added
    // here.
    EXPECT_TRUE(c.holds(read_lines(std::string(c.line) + "\n"))) << c.line;
  }
}

TEST(SettingsFile, TheHdPresetRestoresWhatThePlayerHad) {
  // HD off in the file: the switches go off and the preset's colours show.
  const SettingsRecord off =
      read_lines("hd_enabled=0\nhd_preset_smooth=1\nhd_preset_hd_color_name_text=112233\n"
                 "smooth=0\nexpanded_view=1\nhd_color_name_text=445566\n");
  // The file says expanded_view=1, yet HD off overrides it in the loaded record.
  EXPECT_FALSE(off.expanded_view);
  EXPECT_FALSE(off.blend);
  EXPECT_EQ(off.colours[kNameText], 0x112233u);
  EXPECT_TRUE(off.preset_switches[1]); // smooth, kept for turning HD back on
  // HD on (or not named): the preset follows the current values.
  const SettingsRecord on = read_lines("hd_preset_smooth=1\nsmooth=0\nhd_color_name_text=445566\n");
  // With hd_enabled absent, the current smooth=0 replaces the stored hd_preset_smooth=1.
  EXPECT_FALSE(on.preset_switches[1]);
  EXPECT_EQ(on.preset_colours[kNameText], 0x445566u);
}

TEST(SettingsFile, WritesTheFixedOrderAndReadsItBack) {
  test::TempDir dir;
  SettingsRecord s;
  s.path = dir.str("tessaly-settings.ini");
  s.colours[kNameText] = 0xA0B1C2;
  s.volume = 40;
  s.mute = true;
  s.presentation_hz = 120;
  s.mouse = false;
  s.osd_messages = false;
  s.stereo = false;
  ASSERT_TRUE(save_settings(s));
  const std::string text = test::read_text(s.path);
  EXPECT_EQ(
      text.rfind("# Tessaly PC host settings v3\ncommand_theme_version=1\nhd_enabled=1\nhd_preset_blend=1\n",
                 0),
      0u);
  EXPECT_NE(text.find("\nresolution=0\nui_scale=100\nhd_color_background_top=00100D\n"), std::string::npos);
  EXPECT_NE(text.find("\nhd_color_name_text=A0B1C2\n"), std::string::npos);
  EXPECT_NE(text.find("\nhd_preset_hd_color_name_text=A0B1C2\n"), std::string::npos); // refreshed on save
  EXPECT_NE(text.find("\ncamera_smoothing=0\npresentation_hz=120\nsprite_cache=0\nhd_command_panel=1\n"),
            std::string::npos);
  EXPECT_NE(text.find("\noutside_scroll=1\nedge_speed=3\nblend=1\nsmooth=0\nfullscreen=0\nscale=3\nfps=0\n"
                      "volume=40\nmute=1\nosd_messages=0\nstereo=0\n"),
            std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 1 + 8 + 22 + 2 + 22 + 27 + 2);
  SettingsRecord back;
  load_settings(back, s.path);
  EXPECT_EQ(settings_text(back), text);
  EXPECT_FALSE(back.osd_messages);
  EXPECT_TRUE(SettingsRecord{}.osd_messages); // on in a new file
  EXPECT_FALSE(back.stereo);
  EXPECT_TRUE(SettingsRecord{}.stereo);
}

TEST(SettingsFile, AFailedSaveKeepsTheOldFileAndTheRecord) {
  test::TempDir dir;
  SettingsRecord s;
  EXPECT_FALSE(save_settings(s)); // no path
  EXPECT_TRUE(s.save_failed);
  s.path = dir.str("tessaly-settings.ini");
  ASSERT_TRUE(save_settings(s));
  // A successful save clears the mark left by the failed one.
  EXPECT_FALSE(s.save_failed);
  const std::string before = test::read_text(s.path);
  // On POSIX a rename can replace a read-only file in a writable directory, so the save has to
  // respect the file's own permission.
  std::filesystem::permissions(s.path, std::filesystem::perms::owner_read); // the player locked it
  s.volume = 10;
  EXPECT_FALSE(save_settings(s));
  EXPECT_TRUE(s.save_failed);
  EXPECT_EQ(s.volume, 10);
  EXPECT_EQ(test::read_text(s.path), before);
}

// A settings file that is there but could not be read holds values the
// program does not know: they are not replaced with the defaults when the
// menu saves. A missing file is simply created.
TEST(SettingsFile, AFileThatCouldNotBeReadIsNeverSavedOver) {
  test::TempDir dir;
  // Past the 1 MiB limit: the player's values, then a long comment.
  const std::string large = "volume=40\nscale=5\n#" + std::string(1u << 20, 'x') + "\n";
  // Each maker puts its file in a separate folder, so the same file name can be used without the
  // cases meeting.
  const std::function<std::string(const test::TempDir&)> cases[] = {
      [&large](const test::TempDir& d) { return d.write_text("large/tessaly-settings.ini", large); },
      [](const test::TempDir& d) {
        const std::string path = d.str("folder/tessaly-settings.ini");
        // The settings path itself becomes a directory, and its content shows later whether the
        // save disturbed it.
        std::filesystem::create_directories(path + "/inside");
        return path;
      },
#ifndef _WIN32
      [](const test::TempDir& d) {
        std::filesystem::create_directories(d.path() / "fifo");
        const std::string path = d.str("fifo/tessaly-settings.ini");
        // A blocking open for reading would wait for a writer that never comes, so a load that
        // tried it would hang the test.
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
      },
#endif
  };
  for (const auto& make : cases) {
    const std::string path = make(dir);
    SCOPED_TRACE(path);
    SettingsRecord s;
    load_settings(s, path);
    EXPECT_TRUE(s.file_unreadable);
    // The large file starts with volume=40, so 100 shows that no part of it was taken over.
    EXPECT_EQ(s.volume, 100); // the defaults, for this run
    s.volume = 10;
    EXPECT_FALSE(save_settings(s));
    EXPECT_TRUE(s.save_failed);
    EXPECT_EQ(s.volume, 10);
  }
  EXPECT_EQ(test::read_text(dir.path() / "large/tessaly-settings.ini"), large);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "folder/tessaly-settings.ini/inside"));
  const auto names = [&dir](const char* folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / folder)) {
      found.push_back(entry.path().filename().string());
    }
    return found;
  };
  EXPECT_EQ(names("large"), std::vector<std::string>{"tessaly-settings.ini"}) << "no temporary either";

  SettingsRecord fresh;
  load_settings(fresh, dir.str("tessaly-settings.ini"));
  EXPECT_FALSE(fresh.file_unreadable);
  // The test never sets fresh.path: the load stores it even when the file is missing, and the save
  // depends on that.
  EXPECT_TRUE(save_settings(fresh));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "tessaly-settings.ini"));
}

} // namespace
} // namespace velmora
