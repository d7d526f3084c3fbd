/*
 * Turns the lines of a small TOML subset into launch options. read_config_file strips comments,
 * tracks the current section and hands each key with its unquoted value to apply_key, which writes
 * straight into the options, so a later line or file replaces what an earlier one set.
 * load_game_config reads the main file first, then the overlays its region selects from the
 * "config" folder next to it. A false return carries a message in error but does not undo keys
 * already applied.
 */
#include "launch/game_config.hpp"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "launch/number_text.hpp"
#include "support/file_bytes.hpp"
#include "support/text.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Cuts the line at a '#' outside double quotes.
std::string_view strip_comment(std::string_view line) {
  // The quote state starts afresh on each line and knows no escapes: path = "a#b" # note keeps
  // path = "a#b" and loses only the note.
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == '#' && !quoted) {
      return line.substr(0, i);
    }
  }
  return line;
}

std::string unquote(std::string_view value) {
  // Trimming comes first so that the quotes are the outermost characters; blanks inside the quotes
  // stay in the value.
  value = trim(value);
  // The length test keeps a lone quote character from counting as both opening and closing quote.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  // TBD, quoted or bare, reads as an empty value, so keys guarded by an emptiness check treat it
  // as not set.
  if (value == "TBD") {
    return {};
  }
  return std::string(value);
}

// A region or short name that can only name a file inside the config
// folder.
bool is_plain_name(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  for (const char c : name) {
    // The cast is required because isalnum has undefined behaviour for negative char values, which
    // bytes above 127 can be.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') {
      return false;
    }
  }
  return true;
}

// The comparison is exact, so "True" or "yes" counts as false and switches an option off.
bool is_true(const std::string& value) { return value == "true" || value == "1"; }

// A path relative to the file being read is taken from that file's folder.
std::string resolve_relative(const std::string& value, const fs::path& config_dir) {
  const fs::path path = path_from_utf8(value);
  // A Windows drive letter followed by a slash counts as absolute everywhere.
  const bool drive_absolute = value.size() >= 3 && std::isalpha(static_cast<unsigned char>(value[0])) &&
                              value[1] == ':' && (value[2] == '/' || value[2] == '\\');
  // A root name alone, such as C:rom.gba on Windows, is also left as written, since joining it to
  // the folder would not give a path below that folder.
  if (drive_absolute || path.is_absolute() || path.has_root_name()) {
    return value;
  }
  // Normalising works on the text alone: ../roms/a.gba read from /games/cfg becomes
  // /games/roms/a.gba whether or not it exists.
  return path_to_utf8((config_dir / path).lexically_normal());
}

// Holds references and a view into the caller's buffers, so it is valid only for the one apply_key
// call it is built for.
struct ConfigLine {
  const std::string& section;
  std::string_view key;
  const std::string& value;
};

// Applies one key; false with `error` set for a value that is refused.
bool apply_key(const ConfigLine& line, const fs::path& config_dir, const std::string& file, LaunchOptions& o,
               std::string* region, std::string& error) {
  const std::string& s = line.section;
  const std::string_view k = line.key;
  const std::string& v = line.value;
  // Sections and keys that match no branch fall through to the final return and are ignored
  // without an error.
  if (s == "game") {
    if (k == "short_name") {
      o.short_name = v;
    } else if (k == "default_region" && region != nullptr) {
      *region = v;
    }
  } else if (s == "bios") {
    // An empty path keeps whatever an earlier layer chose.
    if (k == "path" && !v.empty()) {
      o.bios_path = resolve_relative(v, config_dir);
    } else if (k == "sha1") {
      o.expected_bios_sha1 = to_lower_ascii(v);
    } else if (k == "crc32") {
      o.expected_bios_crc32 = read_crc32_hex(v);
    } else if (k == "hle") {
      o.bios_hle = is_true(v);
    } else if (k == "hle_keep_intro") {
      o.hle_keep_intro = is_true(v);
    } else if (k == "skip_intro") {
      // Any value of this key leaves the automatic state -1: true or 1 gives 1, everything else,
      // even an empty value, gives 0.
      o.skip_intro = is_true(v) ? 1 : 0;
    }
  } else if (s == "rom") {
    if (k == "path" && !v.empty()) {
      o.rom_path = resolve_relative(v, config_dir);
    } else if (k == "sha1") {
      // There is no emptiness check here, so an empty or TBD value clears the digest from the
      // descriptor; the launch is refused if it is still empty when the ROM is looked up.
      o.expected_rom_sha1 = to_lower_ascii(v);
    } else if (k == "crc32") {
      o.expected_rom_crc32 = read_crc32_hex(v);
    }
  } else if (s == "save") {
    if (k == "path" && !v.empty()) {
      o.save_path = resolve_relative(v, config_dir);
    } else if (k == "type" && !v.empty()) {
      const auto type = gba::parse_save_type(v);
      if (!type) {
        error =
            "invalid [save].type value \"" + v + "\" in " + file + " (expected sram|eeprom|flash512|flash1m)";
        return false;
      }
      o.configured_save_type = *type;
      // Tells a type that was configured from the default None.
      o.save_type_configured = true;
    } else if (k == "size" && !v.empty()) {
      const auto size = read_whole_u64(v);
      if (!size) {
        error = "invalid [save].size value in " + file;
        return false;
      }
      o.configured_save_size = *size;
    }
  } else if (s == "video") {
    if (k == "screen") {
      o.screen = v;
    } else if (k == "view_width") {
      const IntResult width = read_int(v);
      // An unreadable width or one below 240 is ignored rather than refused, and the earlier width
      // stays.
      if (width.ok && width.value >= 240) {
        o.view_width = width.value;
      }
    } else if (k == "widescreen") {
      const IntResult n = read_int(v);
      if (n.ok && widescreen_in_range(n.value)) {
        // A value of 20 gives 240 + 2 * 20 = 280. Both width keys write the same field, so the
        // later line wins.
        o.view_width = widescreen_view_width(n.value);
      }
    } else if (k == "resize_view") {
      o.resize_view = is_true(v);
    } else if (k == "sharp_filter") {
      o.sharp_filter = is_true(v);
    } else if (k == "affine_filter") {
      o.affine_filter = is_true(v);
    }
  } else if (s == "rewind" && (k == "seconds" || k == "interval") && !v.empty()) {
    const auto n = read_rewind_setting(v);
    // Unlike the width keys, a bad rewind value stops the whole load.
    if (!n) {
      error = "invalid [rewind]." + std::string(k) + " value in " + file;
      return false;
    }
    (k == "seconds" ? o.rewind_seconds : o.rewind_interval) = *n;
  } else if (s == "audio" && k == "shadow") {
    o.audio_shadow = is_true(v);
  }
  return true;
}

} // namespace

std::optional<std::uint32_t> read_rewind_setting(std::string_view text) {
  // Up to ten minutes of history, captures up to ten seconds apart.
  const auto n = read_whole_u64(text);
  // 600 passes and 601 gives nothing; the bound also keeps the narrowing to 32 bits lossless.
  if (!n || *n > 600) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*n);
}

bool read_config_file(const std::string& path, LaunchOptions& options, std::string* region,
                      std::string& error) {
  const fs::path file_path = path_from_utf8(path);
  std::string text;
  switch (const ReadFailure failure = read_text_file(path, text)) {
  case ReadFailure::None:
    break;
  case ReadFailure::Open:
    error = "could not open config " + path;
    return false;
  default:
    error = "config: " + read_failure_text(failure, path);
    return false;
  }
  std::istringstream in(text);
  // Relative paths follow the file that contains them, so those in an overlay start from the
  // overlay folder and not from the main file's.
  const fs::path config_dir = file_path.parent_path();
  // Keys before the first section header carry an empty section name and so match nothing in
  // apply_key.
  std::string section;
  std::string raw;
  int line_number = 0, toml_lines = 0, stray_lines = 0, first_stray = 0;
  while (std::getline(in, raw)) {
    ++line_number;
    // The view points into raw and is valid only until the next getline; the key passed to
    // apply_key shares that limit.
    const std::string_view line = trim(strip_comment(raw));
    if (line.empty()) {
      continue;
    }
    // Matching both brackets needs at least two characters, so the length minus two below cannot
    // wrap around.
    if (line.front() == '[' && line.back() == ']') {
      section = std::string(trim(line.substr(1, line.size() - 2)));
      ++toml_lines;
      continue;
    }
    // The first equals sign splits the line, so path = "a=b.gba" gives the key path and the value
    // a=b.gba.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      // The old count is zero only for the first stray line, so later ones leave the remembered
      // number alone.
      first_stray = stray_lines++ == 0 ? line_number : first_stray;
      continue;
    }
    // Unknown keys count too: a file holding nothing but those still passes as TOML.
    ++toml_lines;
    const std::string value = unquote(line.substr(eq + 1));
    if (!apply_key({section, trim(line.substr(0, eq)), value}, config_dir, path, options, region, error)) {
      return false;
    }
  }
  // Lines that are neither a section nor a key are skipped, but never
  // silently; a file without any TOML is no configuration at all.
  if (stray_lines > 0 && toml_lines == 0) {
    // An empty or comment-only file does not get here, as it has no stray lines; it loads
    // successfully and changes nothing.
    error = "config " + path + " is not a TOML file (no [section] or key = value line)";
    return false;
  }
  if (stray_lines > 0) {
    std::fprintf(
        stderr,
        "[velmora:runtime] config %s: %d line(s) neither [section] nor key = value, from line %d; ignored\n",
        path.c_str(), stray_lines, first_stray);
  }
  return true;
}

bool load_game_config(LaunchOptions& options, std::string& error) {
  if (options.config_path.empty()) {
    return true;
  }
  const fs::path given = path_from_utf8(options.config_path);
  if (!fs::exists(given)) {
    // Only this exact spelling may be missing; ./game.toml would be reported as an error.
    if (options.config_path == "game.toml") {
      return true;
    }
    error = "config file does not exist: " + options.config_path;
    return false;
  }
  // With a bare file name the parent folder would be empty; the absolute form gives the overlay
  // folder and the resolved paths a full base.
  const fs::path main_file = fs::absolute(given);
  std::string region;
  if (!read_config_file(path_to_utf8(main_file), options, &region, error)) {
    return false;
  }
  // Without a region there are no overlays to look for.
  if (region.empty()) {
    return true;
  }
  // The region becomes part of a file name, so a separator or dot in it would reach outside the
  // overlay folder.
  if (!is_plain_name(region)) {
    error = "invalid default_region \"" + region + "\" in " + options.config_path +
            " (letters, digits, '_' and '-' only)";
    return false;
  }

  std::vector<std::string> overlays = {region + ".toml"};
  // The short name becomes part of a file name too; one that is not a plain
  // name contributes no overlay.
  const std::string& name = options.short_name;
  if (is_plain_name(name)) {
    overlays.push_back(name + "_" + region + ".toml");
    // For the name my_game and region usa the list becomes usa.toml, my_game_usa.toml,
    // mygame_usa.toml, and the last one present has the final word.
    if (name.find('_') != std::string::npos) {
      std::string joined;
      for (const char c : name) {
        if (c != '_') {
          joined.push_back(c);
        }
      }
      std::string candidate = joined + "_" + region + ".toml";
      if (candidate != overlays.back()) {
        overlays.push_back(std::move(candidate));
      }
    }
  }
  const fs::path overlay_dir = main_file.parent_path() / "config";
  // The list is complete before the first overlay is read, so a short_name set by an overlay does
  // not change which files are tried.
  for (const std::string& overlay : overlays) {
    const fs::path overlay_path = overlay_dir / path_from_utf8(overlay);
    // A name the file system cannot look up (too long, say) fails the load
    // instead of throwing.
    std::error_code ec;
    const bool present = fs::exists(overlay_path, ec);
    if (ec) {
      error = "could not look for overlay " + path_to_utf8(overlay_path) + ": " + ec.message();
      return false;
    }
    if (!present) {
      continue;
    }
    // The null region means an overlay's default_region is ignored and cannot start another round
    // of overlays.
    if (!read_config_file(path_to_utf8(overlay_path), options, nullptr, error)) {
      return false;
    }
  }
  return true;
}

} // namespace velmora
