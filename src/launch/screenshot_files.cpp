/*
 * Picks a folder, a name and a free number for a screenshot, then writes it as PNG.
 * write_screenshot takes the folder and stem that screenshot_directory and screenshot_stem work
 * out, and reports failure in its result.
 */
#include "launch/screenshot_files.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "launch/image_writers.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

namespace {

// Both calls fill a tm owned by the caller rather than the shared one of std::localtime; their
// arguments come in opposite order.
std::tm local_time(std::time_t when) {
  std::tm out{};
#ifdef _WIN32
  localtime_s(&out, &when);
#else
  localtime_r(&when, &out);
#endif
  return out;
}

bool name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

std::string screenshot_directory(const std::string& save_path, const std::string& rom_path) {
  const std::string& beside = !save_path.empty() ? save_path : rom_path;
  std::filesystem::path folder = path_from_utf8(beside).parent_path();
  // A bare file name such as "game.sav" has no parent folder, so it leads to "./screenshots".
  if (beside.empty() || folder.empty()) {
    folder = ".";
  }
  return path_to_utf8(folder / "screenshots");
}

std::string screenshot_stem(const std::string& short_name, const std::string& rom_path) {
  std::string stem = short_name;
  if (stem.empty()) {
    stem = path_to_utf8(path_from_utf8(rom_path).stem());
  }
  if (stem.empty()) {
    stem = "screenshot";
  }
  // Works on bytes, so a UTF-8 letter of two bytes becomes two underscores.
  for (char& c : stem) {
    c = name_character(c) ? c : '_';
  }
  return stem;
}

std::string screenshot_base_name(const std::string& stem, const std::tm& local) {
  char stamp[64];
  // tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 0 give "2024-01".
  std::snprintf(stamp, sizeof stamp, "_%04d-%02d-%02d_%02d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return stem + stamp;
}

ScreenshotResult write_screenshot(const std::string& directory, const std::string& stem, std::time_t when,
                                  const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
  ScreenshotResult result;
  const std::filesystem::path folder = path_from_utf8(directory);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The folder itself decides, not the result of create_directories, which returns false for a
  // folder that already exists.
  if (!std::filesystem::is_directory(folder, ec)) {
    result.path = directory;
    result.error = "cannot create the folder";
    return result;
  }
  const std::string base = screenshot_base_name(stem, local_time(when));
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? base + ".png" : base + "_" + std::to_string(n) + ".png";
    const std::filesystem::path candidate = folder / path_from_utf8(name);
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name and is not written through.
    if (std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) {
      continue;
    }
    result.path = path_to_utf8(candidate);
    result.written = write_png(result.path, rgb, width, height);
    if (!result.written) {
      result.error = "cannot write the file";
    }
    return result;
  }
  result.path = path_to_utf8(folder / path_from_utf8(base + ".png"));
  result.error = "too many screenshots in the same second";
  return result;
}

} // namespace velmora
