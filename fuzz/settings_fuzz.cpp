// The settings file as a player's editor (or a broken disk) may leave it:
// any bytes are read line by line, and what comes out always lies within
// the ranges and writes back as the same record. A file that reads is
// never taken for one that could not be read (which is never saved over).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ui/settings_file.hpp"

namespace {

std::string scratch_path() {
  static const std::string path = "/tmp/tessaly-settings-fuzz-" + std::to_string(::getpid()) + ".ini";
  return path;
}

bool rate(std::int32_t hz) { return hz == 60 || hz == 120 || hz == 144 || hz == 165; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = scratch_path();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  velmora::SettingsRecord s;
  velmora::load_settings(s, path);
  if (s.file_unreadable) {
    std::abort();
  }
  if (s.volume < 0 || s.volume > 100 || s.scale < 1 || s.scale > 8 || s.edge_speed < 1 || s.edge_speed > 6 ||
      s.resolution < 0 || s.resolution > 5 || s.ui_scale % 25 != 0 || s.ui_scale < 75 || s.ui_scale > 150 ||
      !rate(s.presentation_hz)) {
    std::abort();
  }
  for (const std::uint32_t c : s.colours) {
    if (c > 0xFFFFFF) {
      std::abort();
    }
  }
  // What is written reads back to the same text.
  const std::string text = velmora::settings_text(s);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  velmora::SettingsRecord back;
  velmora::load_settings(back, path);
  if (velmora::settings_text(back) != text) {
    std::abort();
  }
  return 0;
}
