/*
 * Gives the window's touch layer the emulation switch and the config.ini text.
 */
#include "launch/touch_setup.hpp"

#include "host/host_window.hpp"
#include "launch/file_resolution.hpp"
#include "support/file_bytes.hpp"

namespace velmora {

void set_up_touch(HostWindow& window, bool touch_emulation, const std::string& program_path) {
  std::string directory = bindings_directory(program_path);
  // Without this, an empty directory would make the path "/config.ini", at the file system's root.
  if (directory.empty()) {
    directory = ".";
  }
  window.touch().set_up(touch_emulation, read_optional_text_file(directory + "/config.ini"));
}

} // namespace velmora
