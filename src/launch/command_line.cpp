/*
 * Turns the argument list into launch options in two passes. The pre-scan runs first and looks
 * only for the configuration path; the full parse then walks the same arguments through a cursor
 * and applies them from left to right, so a repeated option takes its last value. The table of
 * value-taking options ties the passes together: both use it to tell an option's value from a bare
 * argument. The parse stops at the first error, and options applied before it stay applied.
 */
#include "launch/command_line.hpp"

#include <cmath>
#include <cstdlib>

#include "launch/number_text.hpp"

namespace velmora {

namespace {

// Keeps the pointer without copying, so the text must outlive the table; string literals do.
constexpr CliValueFlag flag(std::string_view text) { return {text.data(), text.size()}; }

// Reads an integer option value; false (with the option's error) when the
// text is not a number or `accept` refuses it.
template <typename Accept>
bool int_value(std::string_view value, std::int32_t& out, Accept accept, const char* message,
               std::string& error) {
  const IntResult parsed = read_int(value);
  if (!parsed.ok || !accept(parsed.value)) {
    error = message;
    return false;
  }
  // Written only after both checks, so a refused value leaves the option as it was.
  out = parsed.value;
  return true;
}

bool any_int(std::int32_t) { return true; }

bool switch_value(std::string_view value, bool& out, const char* message, std::string& error) {
  std::int32_t n = 0;
  // Goes through the integer reader with a 0-or-1 test, so 2 is refused rather than taken as on.
  if (!int_value(
          value, n, [](std::int32_t v) { return v == 0 || v == 1; }, message, error)) {
    return false;
  }
  out = n == 1;
  return true;
}

// strtof needs a terminated string, hence the copy. The end pointer must reach the last character,
// which refuses "1.5x", and the empty text needs its own test because there the end pointer
// matches with nothing read. NaN would pass both range comparisons, so isfinite() has to catch it.
bool gyro_value(std::string_view value, float& out, std::string& error) {
  const std::string text(value);
  char* end = nullptr;
  const float parsed = std::strtof(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(parsed) || parsed < 0.25f ||
      parsed > 4.00f) {
    error = "invalid --gyro-sensitivity value (expected 0.25..4.00)";
    return false;
  }
  out = parsed;
  return true;
}

} // namespace

// Shared with the developer run's parser, so a switch added here is accepted by both. Of two
// opposite switches the later one wins.
bool apply_bios_switch(std::string_view arg, LaunchOptions& o) {
  if (arg == "--bios-hle") {
    o.bios_hle = true;
  } else if (arg == "--no-bios-hle") {
    o.bios_hle = false;
  } else if (arg == "--bios-hle-keep-intro") {
    o.hle_keep_intro = true;
  } else if (arg == "--bios-skip-intro") {
    o.skip_intro = 1;
  } else if (arg == "--no-bios-skip-intro") {
    o.skip_intro = 0;
  } else {
    return false;
  }
  return true;
}

namespace {

// Handles options without a value; false when `arg` is not one of them.
bool apply_switch(std::string_view arg, LaunchOptions& o) {
  if (arg == "--resize-view") {
    o.resize_view = true;
  } else if (arg == "--touch-emulation") {
    o.touch_emulation = true;
  } else if (arg == "--view-density") {
    o.view_density = true;
  } else if (arg == "--fullscreen") {
    o.fullscreen_mode = 1;
  } else if (arg == "--quiet") {
    o.quiet = true;
  } else if (apply_bios_switch(arg, o)) {
    // BIOS backend and boot choices.
  } else if (arg == "--window") {
    // Records that the window was chosen explicitly, whichever way, apart from the choice itself.
    o.window_chosen = true;
    o.windowed = true;
    o.quiet = true;
  } else if (arg == "--no-window") {
    o.window_chosen = true;
    o.windowed = false;
  } else if (arg == "--help" || arg == "-h") {
    // Accepted and ignored.
  } else {
    return false;
  }
  return true;
}

// Applies a value-taking option; false with `error` set when the value is
// refused.
bool apply_value(std::string_view arg, std::string_view value, LaunchOptions& o, std::string& error) {
  if (arg == "--config") {
    return true; // already taken by the pre-scan
  }
  if (arg == "--bios") {
    o.bios_path = value;
  } else if (arg == "--rom") {
    o.rom_path = value;
  } else if (arg == "--bios-sha1") {
    o.expected_bios_sha1 = to_lower_ascii(std::string(value));
  } else if (arg == "--rom-sha1") {
    o.expected_rom_sha1 = to_lower_ascii(std::string(value));
  } else if (arg == "--rom-crc32") {
    o.expected_rom_crc32 = read_crc32_hex(value);
  } else if (arg == "--steps") {
    if (!int_value(value, o.steps, any_int, "invalid --steps value", error)) {
      return false;
    }
    // The flag is kept apart from the number, so a given value can be told from a default that
    // happens to be equal. It is set only once the value has been accepted.
    o.steps_given = true;
  } else if (arg == "--frames") {
    if (!int_value(value, o.frames, any_int, "invalid --frames value", error)) {
      return false;
    }
    o.frames_given = true;
  } else if (arg == "--scale") {
    return int_value(value, o.scale, any_int, "invalid --scale value", error);
  } else if (arg == "--tcp") {
    if (!int_value(value, o.tcp_port, any_int, "invalid --tcp value", error)) {
      return false;
    }
    o.quiet = true;
  } else if (arg == "--dump-bmp") {
    o.dump_bmp_path = value;
  } else if (arg == "--dump-png") {
    o.dump_png_path = value;
  } else if (arg == "--load-state") {
    o.load_state_path = value;
  } else if (arg == "--view-width") {
    return int_value(
        value, o.view_width, [](std::int32_t v) { return v >= 240; },
        "invalid --view-width value (expected >= 240)", error);
  } else if (arg == "--tcp-observe") {
    return int_value(
        value, o.tcp_observe_port, [](std::int32_t v) { return v >= 1 && v <= 65535; },
        "invalid --tcp-observe port", error);
  } else if (arg == "--widescreen") {
    std::int32_t n = 0;
    if (!int_value(value, n, widescreen_in_range, "invalid --widescreen value (expected >= 0)", error)) {
      return false;
    }
    // Shares its field with --view-width, so whichever of the two comes later decides the width.
    o.view_width = widescreen_view_width(n);
  } else if (arg == "--save" || arg == "--save-path") {
    o.save_path = value;
  } else if (arg == "--screen") {
    o.screen = value;
  } else if (arg == "--volume") {
    std::int32_t v = 0;
    if (!int_value(
            value, v, [](std::int32_t n) { return n >= 0 && n <= 100; },
            "invalid --volume value (expected 0..100)", error)) {
      return false;
    }
    o.volume = static_cast<std::uint32_t>(v);
  } else if (arg == "--linear-filter") {
    return switch_value(value, o.linear_filter, "invalid --linear-filter value (expected 0 or 1)", error);
  } else if (arg == "--sharp-filter") {
    return switch_value(value, o.sharp_filter, "invalid --sharp-filter value (expected 0 or 1)", error);
  } else if (arg == "--affine-filter") {
    return switch_value(value, o.affine_filter, "invalid --affine-filter value (expected 0 or 1)", error);
  } else if (arg == "--gyro-sensitivity") {
    return gyro_value(value, o.gyro_sensitivity, error);
  } else {
    // Reached when a name is in kCliValueFlags but has no branch above. A new value option needs
    // both.
    error = "internal: value flag " + std::string(arg) + " has no handler";
    return false;
  }
  return true;
}

} // namespace

// The size is written out here and in the header, and both must follow the list. With an entry too
// few, the last element would be a null pointer of length 0, which compares equal to an empty
// argument.
const std::array<CliValueFlag, 24> kCliValueFlags = {{
    flag("--config"),
    flag("--bios"),
    flag("--rom"),
    flag("--bios-sha1"),
    flag("--rom-sha1"),
    flag("--rom-crc32"),
    flag("--steps"),
    flag("--frames"),
    flag("--scale"),
    flag("--tcp"),
    flag("--tcp-observe"),
    flag("--dump-bmp"),
    flag("--dump-png"),
    flag("--load-state"),
    flag("--view-width"),
    flag("--widescreen"),
    flag("--save"),
    flag("--save-path"),
    flag("--gyro-sensitivity"),
    flag("--sharp-filter"),
    flag("--linear-filter"),
    flag("--affine-filter"),
    flag("--screen"),
    flag("--volume"),
}};

bool is_cli_value_flag(std::string_view option) {
  for (const CliValueFlag& f : kCliValueFlags) {
    if (option == std::string_view(f.text, f.length)) {
      return true;
    }
  }
  return false;
}

void pre_scan_config(int argc, const char* const* argv, LaunchOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_next = i + 1 < argc;
    if (arg == "--config" && has_next) {
      options.config_path = argv[++i];
    } else if (has_next && is_cli_value_flag(arg)) {
      // Without this step the value of another option would be taken for the configuration path.
      ++i;
    } else if (!arg.empty() && arg.front() != '-') {
      options.config_path = arg;
    }
  }
}

std::optional<std::string_view> ArgCursor::fetch_value(std::string_view option, std::string& error) {
  if (!is_cli_value_flag(option)) {
    error = "internal: value flag " + std::string(option) + " is missing from kCliValueFlags";
    return std::nullopt;
  }
  // Tested before next(), which reads argv without a bounds check of its own.
  if (done()) {
    error = "missing value for " + std::string(option);
    return std::nullopt;
  }
  return next();
}

bool parse_command_line(int argc, const char* const* argv, LaunchOptions& options, std::string& error) {
  constexpr std::string_view kFullscreenPrefix = "--fullscreen=";
  ArgCursor cursor(argc, argv);
  while (!cursor.done()) {
    const std::string_view arg = cursor.next();
    // Value options come first and take the next argument even if it starts with a dash: "--volume
    // -5" reads -5 as the value, and the range test then refuses it.
    if (is_cli_value_flag(arg)) {
      const auto value = cursor.fetch_value(arg, error);
      if (!value || !apply_value(arg, *value, options, error)) {
        return false;
      }
    } else if (apply_switch(arg, options)) {
      continue;
    } else if (arg.starts_with(kFullscreenPrefix)) {
      const IntResult mode = read_int(arg.substr(kFullscreenPrefix.size()));
      if (!mode.ok) {
        error = "invalid --fullscreen value (expected 0..2)";
        return false;
      }
      // Numbers out of range are clamped, not refused: 7 becomes 2 and -3 becomes 0. Only text
      // that is not a number is an error. The form without "=" was handled by apply_switch, which
      // sets 1.
      options.fullscreen_mode = mode.value < 0 ? 0 : (mode.value > 2 ? 2 : mode.value);
    } else if (arg.empty() || arg.front() == '-') {
      error = "unknown argument " + std::string(arg);
      return false;
    }
    // Any other bare text was the pre-scan's business.
  }
  return true;
}

} // namespace velmora
