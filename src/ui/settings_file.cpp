/*
 * Turns the settings record into key=value text and back, skipping lines it cannot use. Shared
 * tables name the switches and colours for both directions. load_settings() takes in all the lines
 * first and only then settles how the live HD values and the preset relate, since that depends on
 * keys that may stand anywhere in the file. It also leaves the path and the unreadable flag in the
 * record, and save_settings() uses both to decide whether it may write.
 */
#include "ui/settings_file.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>

#include "persist/replace_file.hpp"
#include "support/file_bytes.hpp"
#include "support/presentation_rate.hpp"
#include "support/text.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

namespace {

// An entry's position is its index into `colours` and `preset_colours`. The two values differ only
// for background_top, health_fill, low_health_fill and health_track.
constexpr std::array<PaletteEntry, kPaletteColours> kPalette = {{
    {"background_top", 0x00100D, 0x19251F},    {"background_bottom", 0x121E18, 0x121E18},
    {"border_light", 0xB39B63, 0xB39B63},      {"border_dark", 0x786943, 0x786943},
    {"portrait_border", 0x938254, 0x938254},   {"name_text", 0xF0DEB4, 0xF0DEB4},
    {"health_text", 0xDEDED0, 0xDEDED0},       {"stat_text", 0xDEDED0, 0xDEDED0},
    {"sword_icon", 0xF0DEB4, 0xF0DEB4},        {"bow_icon", 0xF0DEB4, 0xF0DEB4},
    {"foot_icon", 0xF0DEB4, 0xF0DEB4},         {"health_fill", 0x18DB18, 0x9CAF83},
    {"low_health_fill", 0xFF0000, 0xBF775B},   {"health_track", 0x000000, 0x070D0B},
    {"spirit_text", 0x87CBD5, 0x87CBD5},       {"turn_text", 0xF0DEB4, 0xF0DEB4},
    {"spirit_icon", 0x87CBD5, 0x87CBD5},       {"turn_icon", 0xF0DEB4, 0xF0DEB4},
    {"free_move_outline", 0x338B48, 0x338B48}, {"rally_outline", 0xB98AF0, 0xB98AF0},
    {"disorder_outline", 0xEF6565, 0xEF6565},  {"onslaught_outline", 0xF0A24B, 0xF0A24B},
}};
// Position of free_move_outline in kPalette, counted from 0; an entry inserted before it means
// changing this number.
constexpr int kFreeMoveOutline = 18;
constexpr std::uint32_t kOldFreeMoveOutline = 0x65D875;

// The HD switches the preset keeps, in its order.
constexpr std::array<std::pair<const char*, bool SettingsRecord::*>, kPresetSwitches> kHdSwitches = {{
    {"blend", &SettingsRecord::blend},
    {"smooth", &SettingsRecord::smooth},
    {"expanded_view", &SettingsRecord::expanded_view},
    {"hd_unit_panel", &SettingsRecord::hd_unit_panel},
    {"hd_command_panel", &SettingsRecord::hd_command_panel},
    {"hd_battle_menus", &SettingsRecord::hd_battle_menus},
    {"ability_descriptions", &SettingsRecord::ability_descriptions},
    {"hd_portraits", &SettingsRecord::hd_portraits},
}};

// The plain 0/1 keys, in the order the file's last block writes them.
constexpr std::array<std::pair<const char*, bool SettingsRecord::*>, 24> kSwitches = {{
    {"hd_battle_menus", &SettingsRecord::hd_battle_menus},
    {"ability_descriptions", &SettingsRecord::ability_descriptions},
    {"hd_portraits", &SettingsRecord::hd_portraits},
    {"camera_smoothing", &SettingsRecord::camera_smoothing},
    {"sprite_cache", &SettingsRecord::sprite_cache},
    {"hd_command_panel", &SettingsRecord::hd_command_panel},
    {"hd_unit_panel", &SettingsRecord::hd_unit_panel},
    {"expanded_view", &SettingsRecord::expanded_view},
    {"native_graphics", &SettingsRecord::native_graphics},
    {"fast_path", &SettingsRecord::fast_path},
    {"skip_combat", &SettingsRecord::skip_combat},
    {"fast_combat_skip", &SettingsRecord::fast_combat_skip},
    {"combat_skip_button", &SettingsRecord::combat_skip_button},
    {"damage_numbers", &SettingsRecord::damage_numbers},
    {"native_ai", &SettingsRecord::native_ai},
    {"mouse", &SettingsRecord::mouse},
    {"edge_camera", &SettingsRecord::edge_camera},
    {"outside_scroll", &SettingsRecord::outside_scroll},
    {"blend", &SettingsRecord::blend},
    {"smooth", &SettingsRecord::smooth},
    {"fullscreen", &SettingsRecord::fullscreen},
    {"fps", &SettingsRecord::fps},
    {"osd_messages", &SettingsRecord::osd_messages}, // the player's additions from here on
    {"stereo", &SettingsRecord::stereo},
}};

std::int32_t clamp_to(long v, long lo, long hi) {
  return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

// Exactly six hexadecimal digits.
bool parse_colour(const std::string& text, std::uint32_t& out) {
  if (text.size() != 6) {
    return false;
  }
  // Collected in a local, so a bad digit halfway leaves `out`, and with it the earlier colour,
  // unchanged.
  std::uint32_t v = 0;
  for (const char c : text) {
    const int digit = hex_digit_value(c);
    if (digit < 0) {
      return false;
    }
    v = v << 4 | static_cast<std::uint32_t>(digit);
  }
  out = v;
  return true;
}

// Index of the colour a key names, or -1. The whole suffix must match: "hd_color_turn_icon" gives
// 17, "hd_color_turn" gives -1.
int palette_index(std::string_view key) {
  constexpr std::string_view kPrefix = "hd_color_";
  if (key.substr(0, kPrefix.size()) != kPrefix) {
    return -1;
  }
  for (int i = 0; i < kPaletteColours; ++i) {
    if (key.substr(kPrefix.size()) == kPalette[static_cast<std::size_t>(i)].suffix) {
      return i;
    }
  }
  return -1;
}

// Makes the preset a snapshot of the live HD switches and palette, with the switches in
// kHdSwitches order.
void copy_to_preset(SettingsRecord& s) {
  for (int i = 0; i < kPresetSwitches; ++i) {
    s.preset_switches[static_cast<std::size_t>(i)] = s.*(kHdSwitches[static_cast<std::size_t>(i)].second);
  }
  s.preset_colours = s.colours;
}

// What load_settings must know once the lines are read: whether a valid hd_enabled was there, and
// a command_theme_version of at least 1.
struct ReadState {
  bool named_hd_enabled = false;
  bool theme_current = false;
};

// Applies one numeric key. Ranged values are clamped, while a rate that is_presentation_rate
// refuses, or a switch value other than 0 or 1, leaves the field as it was. Unknown keys do
// nothing.
void read_number_key(SettingsRecord& s, const std::string& key, long v, ReadState& state) {
  if (key == "hd_enabled") {
    if (v == 0 || v == 1) {
      s.hd_enabled = v == 1;
      state.named_hd_enabled = true;
    }
  } else if (key == "command_theme_version") {
    state.theme_current = state.theme_current || v >= 1;
  } else if (key == "presentation_hz") {
    if (is_presentation_rate(v)) {
      s.presentation_hz = static_cast<std::int32_t>(v);
    }
  } else if (key == "edge_speed") {
    s.edge_speed = clamp_to(v, 1, 6);
  } else if (key == "scale") {
    s.scale = clamp_to(v, 1, 8);
  } else if (key == "volume") {
    s.volume = clamp_to(v, 0, 100);
  } else if (key == "resolution") {
    s.resolution = clamp_to(v, 0, 5);
  } else if (key == "ui_scale") {
    // Rounds down to a step of 25 within 75..150: 110 / 25 = 4 gives 100, and 60 / 25 = 2 is
    // raised to 3 and gives 75.
    s.ui_scale = clamp_to(v / 25, 3, 6) * 25;
  } else if (v == 0 || v == 1) {
    for (const auto& [name, field] : kSwitches) {
      if (key == name) {
        s.*field = v == 1;
      }
    }
    if (key == "mute") {
      s.mute = v == 1;
    }
  }
}

} // namespace

const std::array<PaletteEntry, kPaletteColours>& hd_palette() { return kPalette; }

SettingsRecord::SettingsRecord() {
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    colours[i] = preset_colours[i] = kPalette[i].new_file;
  }
}

SettingsRecord starting_settings(const SettingsSwitches& switches) {
  SettingsRecord s;
  // A given rate also turns smoothing on; without one both fields keep their defaults.
  if (switches.presentation_hz) {
    s.camera_smoothing = true;
    s.presentation_hz = *switches.presentation_hz;
  }
  s.sprite_cache = switches.sprite_cache;
  return s;
}

void load_settings(SettingsRecord& s, const std::string& path) {
  s.path = path;
  std::string text;
  const ReadFailure failure = read_text_file(path, text);
  std::error_code ec;
  // An open failure with no file present counts as a missing file and does not block saving; other
  // failures do. The `ec` overload keeps exists() from throwing.
  s.file_unreadable = failure != ReadFailure::None &&
                      (failure != ReadFailure::Open || std::filesystem::exists(path_from_utf8(path), ec));
  if (s.file_unreadable) {
    std::fprintf(stderr, "[velmora:runtime] ignoring %s; the menu's changes are not saved over it\n",
                 read_failure_text(failure, path).c_str());
  }
  std::istringstream in(text);
  ReadState state;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back(); // edited on Windows
    }
    // Nothing is trimmed around the sign, so "volume = 50" yields the key "volume " and matches
    // nothing. The value starts after the first '='.
    const std::size_t eq = line.find('=');
    if (line.empty() || eq == std::string::npos) {
      continue;
    }
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key.rfind("hd_preset_", 0) == 0) {
      // 10 is the length of "hd_preset_". The rest is an ordinary key name, so
      // "hd_preset_hd_color_turn_icon" goes through palette_index like a live colour.
      const std::string rest = key.substr(10);
      if (const int colour = palette_index(rest); colour >= 0) {
        parse_colour(value, s.preset_colours[static_cast<std::size_t>(colour)]);
      } else if (value == "0" || value == "1") {
        for (int i = 0; i < kPresetSwitches; ++i) {
          if (rest == kHdSwitches[static_cast<std::size_t>(i)].first) {
            s.preset_switches[static_cast<std::size_t>(i)] = value == "1";
          }
        }
      }
      continue;
    }
    // Colours are taken out before the number parse because their values are hexadecimal even when
    // they look decimal, as 786943 does.
    if (const int colour = palette_index(key); colour >= 0) {
      parse_colour(value, s.colours[static_cast<std::size_t>(colour)]);
      continue;
    }
    long number = 0;
    if (parse_decimal_int32(value, number)) {
      read_number_key(s, key, number, state);
    }
  }
  // Without the version line, 65D875 is replaced by the new-file colour. settings_text() writes
  // the version, so a player who picks 65D875 later keeps it. The check waits for the whole file,
  // as the version may follow the colour.
  if (!state.theme_current && s.colours[kFreeMoveOutline] == kOldFreeMoveOutline) {
    s.colours[kFreeMoveOutline] = kPalette[kFreeMoveOutline].new_file;
  }
  // With the preset on, or no valid hd_enabled in the file, the live values win and replace any
  // hd_preset_ values just read.
  if (!state.named_hd_enabled || s.hd_enabled) {
    copy_to_preset(s);
    return;
  }
  // With the preset off, the HD switches become false whatever their own lines said, and
  // preset_switches keeps what to restore: blend=1 with hd_preset_blend=1 loads as blend false,
  // preset true.
  for (const auto& [name, field] : kHdSwitches) {
    s.*field = false;
  }
  s.colours = s.preset_colours;
}

std::string settings_text(const SettingsRecord& s) {
  std::string out = "# Tessaly PC host settings v3\ncommand_theme_version=1\n";
  const auto put = [&out](const std::string& key, long value) {
    out += key + "=" + std::to_string(value) + "\n";
  };
  const auto put_colour = [&out](const std::string& key, std::uint32_t colour) {
    char hex[8];
    // The mask keeps 24 bits, so six digits and the terminator fit. The zero padding matters:
    // 0x00100D becomes "00100D", and parse_colour accepts only six digits.
    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(colour & 0xFFFFFF));
    out += key + "=" + hex + "\n";
  };
  put("hd_enabled", s.hd_enabled);
  for (int i = 0; i < kPresetSwitches; ++i) {
    put(std::string("hd_preset_") + kHdSwitches[static_cast<std::size_t>(i)].first,
        s.preset_switches[static_cast<std::size_t>(i)]);
  }
  for (int i = 0; i < kPaletteColours; ++i) {
    put_colour(std::string("hd_preset_hd_color_") + kPalette[static_cast<std::size_t>(i)].suffix,
               s.preset_colours[static_cast<std::size_t>(i)]);
  }
  put("resolution", s.resolution);
  put("ui_scale", s.ui_scale);
  for (int i = 0; i < kPaletteColours; ++i) {
    put_colour(std::string("hd_color_") + kPalette[static_cast<std::size_t>(i)].suffix,
               s.colours[static_cast<std::size_t>(i)]);
  }
  for (std::size_t i = 0; i < 4; ++i) { // hd_battle_menus .. camera_smoothing
    put(kSwitches[i].first, s.*(kSwitches[i].second));
  }
  put("presentation_hz", s.presentation_hz);
  for (std::size_t i = 4; i < 18; ++i) { // sprite_cache .. outside_scroll
    put(kSwitches[i].first, s.*(kSwitches[i].second));
  }
  put("edge_speed", s.edge_speed);
  // The remaining switches are named one by one, because scale, volume and mute stand between
  // them.
  put("blend", s.blend);
  put("smooth", s.smooth);
  put("fullscreen", s.fullscreen);
  put("scale", s.scale);
  put("fps", s.fps);
  put("volume", s.volume);
  put("mute", s.mute);
  put("osd_messages", s.osd_messages);
  put("stereo", s.stereo);
  return out;
}

bool save_settings(SettingsRecord& s) {
  // Only while the preset is on: copying with it off would overwrite the remembered switches with
  // the false live ones.
  if (s.hd_enabled) {
    copy_to_preset(s);
  }
  if (s.path.empty() || s.file_unreadable) {
    s.save_failed = true;
    return false;
  }
  const std::string text = settings_text(s);
  const bool saved = replace_file(s.path, text) == ReplaceFailure::None;
  s.save_failed = !saved;
  return saved;
}

} // namespace velmora
