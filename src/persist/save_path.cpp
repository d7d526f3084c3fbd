/*
 * Builds the path of the default battery save and makes sure its folder exists first.
 */
#include "persist/save_path.hpp"

#include <filesystem>

#include "support/utf8_path.hpp"

namespace velmora {

bool prepare_default_save_path(const std::string& program_directory, std::string& save_path,
                               std::string& error) {
  const std::filesystem::path folder = path_from_utf8(program_directory) / "saves";
  try {
    // A folder that already exists is no error. The caller's save_path is assigned only after this
    // step, so on failure it stays as it was.
    std::filesystem::create_directories(folder);
  } catch (const std::filesystem::filesystem_error& e) {
    error = "create_directories " + path_to_utf8(folder) + ": " + e.code().message();
    return false;
  }
  save_path = path_to_utf8(folder / "tessaly.sav");
  return true;
}

} // namespace velmora
