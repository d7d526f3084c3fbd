#pragma once
// Files a run writes because it was asked to (pictures, memory dumps,
// recorded sound): complete, or not left behind. A write that fails after
// the file was opened (a full disk, a size limit) would otherwise leave an
// empty or cut-off file that looks like a result.

#include <cstdint>
#include <span>
#include <string>

namespace velmora {

// Writes `bytes` to `utf8_path`, replacing what it held; false when the
// file could not be opened or written, and then a file it opened is gone.
bool write_output_file(const std::string& utf8_path, std::span<const std::uint8_t> bytes);

// Removes what a failed write left at `utf8_path`: a regular file only,
// never a link, device or folder given as the output.
void remove_failed_output(const std::string& utf8_path);

} // namespace velmora
