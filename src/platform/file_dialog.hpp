#pragma once
// The file-open dialog and the error message box of the launcher.

#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

struct DialogFilter {
  std::string description; // "GBA BIOS (*.bin;*.BIN)"
  std::string patterns;    // "*.bin;*.BIN"
};

struct FileDialogRequest {
  std::string title;
  std::vector<DialogFilter> filters;
};

// Asks the player for an existing file. Nothing means cancelled.
//
// Windows shows the common open dialog. Elsewhere a desktop chooser
// (zenity) is used when a display and the tool are available, else a
// prompt on the terminal when standard input is one; otherwise the dialog
// counts as cancelled.
std::optional<std::string> open_file_dialog(const FileDialogRequest& request);

// Why no dialog can be shown here (no display and no terminal to ask on,
// say); nothing when one can.
std::optional<std::string> file_dialog_unavailable();

// Shows an error message box; falls back to standard error when no box can
// be shown.
void show_error_box(const std::string& caption, const std::string& text);

} // namespace velmora::platform
