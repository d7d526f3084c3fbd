#pragma once
// Replacing a file in one step: the new bytes go to a sibling temporary
// file, which is then renamed over the target, so a failed or interrupted
// write never destroys what the target held.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>

namespace velmora {

enum class ReplaceFailure {
  None,
  Open,  // the temporary file could not be created
  Write, // writing it or renaming it over the target failed
};

// Makes the output stream of the temporary file; tests hand in streams
// that fail.
using OpenOutput = std::function<std::unique_ptr<std::ostream>(const std::filesystem::path&)>;

// Writes `bytes` to `utf8_path` + ".tmp" and renames it over `utf8_path`.
// On failure the temporary file is removed and the target is unchanged.
ReplaceFailure replace_file(const std::string& utf8_path, std::span<const std::uint8_t> bytes,
                            const OpenOutput& open = {});

} // namespace velmora
