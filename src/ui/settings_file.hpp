#pragma once
// The player's preferences: one record, read from "tessaly-settings.ini"
// at start-up and rewritten (through a temporary file) after every change.
// Besides switches and numbers it holds the 22-colour HD panel palette and
// the HD preset, a second copy of the HD switches and palette that lets
// the HD PRESET switch turn every HD feature off and later restore them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

inline constexpr int kPaletteColours = 22;
inline constexpr int kPresetSwitches = 8;

struct PaletteEntry {
  const char* suffix;     // after "hd_color_"
  std::uint32_t new_file; // 0xRRGGBB of a new file
  std::uint32_t reset;    // what the colour editor's reset restores
};
const std::array<PaletteEntry, kPaletteColours>& hd_palette();

struct SettingsRecord {
  bool mouse = true;
  bool edge_camera = true;
  bool outside_scroll = true;
  bool blend = true;
  bool smooth = false;
  bool fullscreen = false;
  bool fps = false;
  bool mute = false;
  bool native_ai = false;
  bool skip_combat = false;
  bool native_graphics = false;
  bool fast_path = false;
  bool expanded_view = true;
  bool hd_unit_panel = true;
  bool hd_command_panel = true;
  bool hd_battle_menus = true;
  bool ability_descriptions = true;
  bool hd_portraits = true;
  bool combat_skip_button = false;
  bool damage_numbers = true;
  bool fast_combat_skip = true;
  bool camera_smoothing = false;
  std::int32_t presentation_hz = 165;
  bool sprite_cache = false;
  std::int32_t edge_speed = 3;
  std::int32_t scale = 3;
  std::int32_t volume = 100;
  std::int32_t resolution = 0;
  std::int32_t ui_scale = 100;
  bool hd_enabled = true;
  bool osd_messages = true; // the on-screen messages
  bool stereo = true;       // left/right sound; off: the mono mix
  // blend, smooth, expanded_view, hd_unit_panel, hd_command_panel,
  // hd_battle_menus, ability_descriptions, hd_portraits
  std::array<bool, kPresetSwitches> preset_switches{true, false, true, true, true, true, true, true};
  std::array<std::uint32_t, kPaletteColours> preset_colours{};
  std::array<std::uint32_t, kPaletteColours> colours{};
  std::string path; // UTF-8
  // The file is there but could not be read (too large, unreadable, not a
  // regular file): what it holds is unknown, so it is never saved over.
  bool file_unreadable = false;
  bool save_failed = false;

  SettingsRecord();
};

// What the start-up sets before the file is read.
struct SettingsSwitches {
  std::optional<int> presentation_hz; // camera smoothing on at this rate (TESSALY_PRESENT_HZ)
  bool sprite_cache = false;          // TESSALY_DITHER_OAM_CACHE
};

// The defaults with the start-up's switches over them.
SettingsRecord starting_settings(const SettingsSwitches& switches);

// Reads `path` over the record (a missing file leaves it as it is); bad
// lines and values are skipped one by one. Remembers the path, and whether
// the file could not be read (with a line on stderr).
void load_settings(SettingsRecord& settings, const std::string& path);

// The file's text, in its fixed order.
std::string settings_text(const SettingsRecord& settings);

// Writes the record through "<path>.tmp" and a rename; false (and the
// save-failed flag) when there is no path, the file could not be read or
// the write failed, the old file then untouched.
bool save_settings(SettingsRecord& settings);

} // namespace velmora
