#pragma once
// Screenshots the player asks for: PNG files in a "screenshots" folder
// beside the save, named after the game and the local date and time, and
// never written over an earlier one.

#include <cstdint>
#include <ctime>
#include <string>

namespace velmora {

// "<folder of the save>/screenshots"; the ROM's folder when there is no
// save path, the working folder when neither is known.
std::string screenshot_directory(const std::string& save_path, const std::string& rom_path);

// The name's stem: the game's short name, else the ROM file's stem, else
// "screenshot"; characters outside letters, digits, '-' and '_' become '_'.
std::string screenshot_stem(const std::string& short_name, const std::string& rom_path);

// "<stem>_YYYY-MM-DD_HH-MM-SS", with "_2", "_3" ... appended by the writer
// while a file of that name exists.
std::string screenshot_base_name(const std::string& stem, const std::tm& local);

struct ScreenshotResult {
  bool written = false;
  std::string path;  // the file written (or the one that failed)
  std::string error; // why it failed
};

// Creates the folder when missing and writes a W x H RGB24 picture at the
// first free name.
ScreenshotResult write_screenshot(const std::string& directory, const std::string& stem, std::time_t when,
                                  const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height);

} // namespace velmora
