/*
 * Builds the portrait index and the HD artwork library from the start-up inputs and hands both to
 * the game layer.
 */
#include "launch/portrait_setup.hpp"

#include <filesystem>

#include "launch/file_resolution.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

void give_portraits(GameLayer& layer, std::vector<PortraitSignature> signatures,
                    const std::string& program_path, const PortraitSwitches& switches) {
  std::error_code ec;
  // If the working folder cannot be read, ec is set instead of an exception thrown, and an empty
  // string takes its place.
  const std::filesystem::path working = std::filesystem::current_path(ec);
  std::vector<std::string> folders = portrait_asset_folders(
      program_directory(program_path), ec ? std::string() : path_to_utf8(working), switches.asset_dir);
  layer.set_portraits(build_portrait_index(std::move(signatures)),
                      HdPortraitLibrary(std::move(folders), switches.original));
}

} // namespace velmora
