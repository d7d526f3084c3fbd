#pragma once
// The one procedure that owns a session: options, BIOS and ROM, then the
// run itself.

#include <cstdint>
#include <string>

#include "launch/file_resolution.hpp"
#include "launch/game_descriptor.hpp"
#include "launch/startup_environment.hpp"

namespace velmora {

inline constexpr std::uint64_t kRomImageSize = 16777216;

// What the process entry hands to the main run besides the arguments.
struct LaunchProfile {
  GameDescriptor descriptor;
  std::string expected_bios_sha1 = kRetailBiosSha1;
  std::uint64_t rom_file_size = kRomImageSize; // exact size the ROM file must have; 0 for any
  FileChooser chooser = platform_file_chooser();
};

// Runs the session with the environment the start-up read; the result is
// the process exit code (0 normal end, 1 start-up failure).
int main_run(int argc, const char* const* argv, const LaunchProfile& profile, const StartupEnvironment& env);

// The process entry after argument conversion: switches the self-healing
// machinery off, prints the banner, reads the environment and runs the
// supported game.
int program_entry(int argc, const char* const* argv);

} // namespace velmora
