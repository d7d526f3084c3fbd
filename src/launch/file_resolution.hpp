#pragma once
// Finding and verifying the BIOS and ROM files the player supplies.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialog.hpp"

namespace velmora {

struct FileRequest {
  std::string kind; // message prefix and message-box caption
  platform::FileDialogRequest dialog;
  std::string remembered_file;      // "bios.cfg" / "rom.cfg", next to the program
  std::uint64_t expected_size = 0;  // 0 for any
  std::string expected_sha1;        // may be empty
  std::uint32_t expected_crc32 = 0; // 0 for none
  bool remember = true;
};

struct FileResolution {
  bool accepted = false;
  std::string path;
  std::vector<std::uint8_t> bytes;
  std::string sha1;
  std::uint32_t crc32 = 0;
  std::string error;
};

// How the resolver talks to the player: the file-open dialog and the
// message box of a rejected choice. Tests substitute their own.
struct FileChooser {
  std::function<std::optional<std::string>(const platform::FileDialogRequest&)> open;
  std::function<void(const std::string& caption, const std::string& text)> show_error;
  // Why no dialog can be shown; unset or nothing when one can.
  std::function<std::optional<std::string>()> unavailable;
};

FileChooser platform_file_chooser();

inline constexpr std::uint64_t kMaxImageFileSize = 64ull * 1024 * 1024;

// The folder of the program file: its directory part made absolute, or "."
// when the path names no folder.
std::string program_directory(const std::string& program_path);

// Where the key bindings (keybinds.ini, config.ini) are read: the program's
// folder when it was started by its path, else the working folder.
std::string bindings_directory(const std::string& program_path);

FileResolution verify_file(const std::string& path, const FileRequest& request);

// Tries the given path, then the remembered one, then asks the player until
// an acceptable file is chosen or the dialog is cancelled.
FileResolution resolve_file(const FileRequest& request, const std::string& given_path,
                            const std::string& program_path, const FileChooser& chooser);

// The path a remembered file ("bios.cfg") holds: its first line without the
// line ending; empty when the file is missing or unreadable.
std::string read_remembered_path(const std::string& remembered_file);

// The request for the GBA BIOS, checked against `expected_sha1`.
FileRequest bios_file_request(const std::string& expected_sha1, std::uint32_t expected_crc32);

// The request for the game ROM of `kind` (the short name, or "game ROM").
FileRequest rom_file_request(const std::string& short_name, std::uint64_t expected_size,
                             const std::string& expected_sha1, std::uint32_t expected_crc32);

} // namespace velmora
