#pragma once
// Files written where a client of the debug server asks. Any program on
// the machine, and a web page through the user's browser, may reach that
// server, so a requested path is written only where nothing is lost but
// an earlier file of the same kind: a name that is free, or a regular file
// (not a symbolic link) whose first bytes say it is of that kind, and
// never one of the run's own files.

#include <span>
#include <string>
#include <string_view>

namespace velmora {

// A file of the run that no request may replace: {"game.gba", "the ROM"}.
struct KeptFile {
  std::string path;
  std::string what;
};

// Whether a file of the kind that starts with `magic` (`kind`, e.g.
// "savestate") may be written at `utf8_path`; false with the reason.
bool may_write_requested_file(const std::string& utf8_path, std::string_view magic, std::string_view kind,
                              std::span<const KeptFile> kept, std::string& error);

} // namespace velmora
