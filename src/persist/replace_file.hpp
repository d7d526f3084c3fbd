#pragma once
// Replacing a file in one step: the new bytes go to a new sibling file,
// created exclusively, which is then renamed over the target, so a failed
// or interrupted write never destroys what the target held. The sibling
// files an interrupted write left behind go at the next write of the same
// target (temporary_file.hpp). A target that is a symbolic link is
// replaced where the link points, the link stays. Targets that are not
// regular files, and read-only ones, are refused.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "persist/temporary_file.hpp"

namespace velmora {

enum class ReplaceFailure {
  None,
  Open,       // the temporary file could not be created
  Write,      // writing it or renaming it over the target failed
  NotRegular, // the target is a directory, device, FIFO or socket
  ReadOnly,   // the target may not be written
};

// What happens to a target that is a symbolic link: the bytes go where it
// points (a save the player keeps elsewhere), or a link there is refused
// and, should one be planted after that check, replaced rather than
// followed (a file written where someone else asked).
enum class AtLink { WriteThrough, Refuse };

// Writes the bytes into the temporary file; tests hand in writers that
// fail part way.
using WriteTemporary = std::function<bool(TemporaryFile&, std::span<const std::uint8_t>)>;

// Replaces `utf8_path` with `bytes`. On failure the temporary file is
// removed and the target is unchanged.
ReplaceFailure replace_file(const std::string& utf8_path, std::span<const std::uint8_t> bytes,
                            const WriteTemporary& write = {}, AtLink at_link = AtLink::WriteThrough);

// The same for text.
ReplaceFailure replace_file(const std::string& utf8_path, std::string_view text);

// "could not create a temporary file beside PATH", "could not write PATH",
// "PATH is not a regular file", "PATH is read-only"; empty for None.
std::string replace_failure_text(ReplaceFailure failure, const std::string& utf8_path);

} // namespace velmora
