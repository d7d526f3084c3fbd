/*
 * Builds an ordered list of font paths and returns the first one that both reads and parses. A
 * reason string carries each failure from the reading step to the search, where an empty string
 * means success. The reasons are gathered along the way, so the final exception can explain the
 * whole search.
 */
#include "game/ui_font.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/system_fonts.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

namespace {

// The file's bytes, or the reason it cannot be a font.
std::string read_candidate(const std::string& path, std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path file = path_from_utf8(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    return "not readable";
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return "not readable";
  }
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size < kSmallestFont || size > kLargestFont) {
    return "invalid size";
  }
  bytes.resize(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return "read failed";
  }
  return {};
}

} // namespace

std::vector<std::string> ui_font_candidates(const std::string& program_path,
                                            const std::string& windows_directory) {
  std::vector<std::string> candidates;
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::absolute(path_from_utf8(program_path), ec);
  // An empty program path names no folder to look in, so the list then starts with the Windows
  // fonts.
  if (!ec && !program_path.empty()) {
    const std::filesystem::path own = program.parent_path() / "assets" / "fonts" / "quillmark.ttf";
    // symlink_status looks at the entry itself, so a link in this place is skipped, not followed.
    const auto status = std::filesystem::symlink_status(own, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status) &&
        !std::filesystem::is_symlink(status)) {
      candidates.push_back(path_to_utf8(own));
    }
  }
  const std::filesystem::path fonts =
      path_from_utf8(windows_directory.empty() ? "C:/Windows" : windows_directory) / "Fonts";
  candidates.push_back(path_to_utf8(fonts / "arial.ttf"));
  candidates.push_back(path_to_utf8(fonts / "segoeui.ttf"));
  for (std::string& system : platform::system_font_files()) {
    candidates.push_back(std::move(system));
  }
  return candidates;
}

UiFont load_first_font(const std::vector<std::string>& candidates, bool only) {
  std::string reasons;
  for (const std::string& path : candidates) {
    // Each candidate gets a new buffer, because load_font is handed the previous one by move.
    std::vector<std::uint8_t> bytes;
    std::string reason = read_candidate(path, bytes);
    if (reason.empty()) {
      try {
        return UiFont{path, load_font(std::move(bytes))};
      } catch (const std::runtime_error& e) {
        reason = e.what();
      }
    }
    reasons += path + ": " + reason + "; ";
    // A forced font fails without the stderr line, since the exception below already carries its
    // reason.
    if (only) {
      break;
    }
    std::fprintf(stderr, "Font candidate rejected: %s (%s)\n", path.c_str(), reason.c_str());
  }
  throw std::runtime_error("No supported system TrueType font. Set TESSALY_FONT to a local TTF. " + reasons);
}

UiFont find_ui_font(const std::string& program_path, const UiFontSwitches& switches) {
  if (!switches.forced_path.empty()) {
    return load_first_font({switches.forced_path}, true);
  }
  return load_first_font(ui_font_candidates(program_path, switches.windows_directory), false);
}

} // namespace velmora
