// File chooser for desktops without the Windows common dialogs.

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/child_process_posix.hpp"
#include "platform/environment.hpp"
#include "platform/file_dialog.hpp"
#include "platform/file_dialog_posix.hpp"

namespace velmora::platform {

namespace {

// A variable that is set but empty counts as no display.
bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const auto value = get_environment(name);
    if (value && !value->empty()) {
      return true;
    }
  }
  return false;
}

std::string trim_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

} // namespace

// The pattern list "*.bin;*.BIN" becomes "*.bin *.BIN" after the description and a bar. Each
// element reaches zenity as one argument, so spaces in titles need no quoting.
std::vector<std::string> zenity_arguments(const FileDialogRequest& request) {
  std::vector<std::string> args = {"zenity", "--file-selection", "--title=" + request.title};
  for (const DialogFilter& filter : request.filters) {
    // zenity separates patterns with spaces, and "*.*" would demand a dot.
    std::string patterns;
    std::size_t start = 0;
    while (start <= filter.patterns.size()) {
      std::size_t end = filter.patterns.find(';', start);
      if (end == std::string::npos) {
        end = filter.patterns.size();
      }
      std::string pattern = filter.patterns.substr(start, end - start);
      if (pattern == "*.*") {
        pattern = "*";
      }
      // Empty pieces, as from a doubled or trailing semicolon, are dropped so that no stray space
      // is added.
      if (!pattern.empty()) {
        patterns += (patterns.empty() ? "" : " ") + pattern;
      }
      // After the last piece end is the size, so start passes it and the loop stops.
      start = end + 1;
    }
    args.push_back("--file-filter=" + filter.description + " | " + patterns);
  }
  return args;
}

std::optional<std::string> ask_on_terminal(const FileDialogRequest& request, std::istream& in,
                                           std::ostream& out) {
  out << request.title << '\n';
  for (const DialogFilter& filter : request.filters) {
    out << "  " << filter.description << '\n';
  }
  out << "Path (empty line to cancel): " << std::flush;
  std::string line;
  if (!std::getline(in, line)) {
    return std::nullopt;
  }
  const auto first = line.find_first_not_of(" \t\r");
  const auto last = line.find_last_not_of(" \t\r");
  if (first == std::string::npos) {
    return std::nullopt;
  }
  // Both ends are inclusive, hence the + 1: with first 2 and last 5, four characters stay. Spaces
  // inside the path are kept.
  line = line.substr(first, last - first + 1);
  // Paths dropped into a terminal arrive quoted.
  if (line.size() >= 2 && (line.front() == '\'' || line.front() == '"') && line.back() == line.front()) {
    // Removes one matching pair only. A line of just two quotes becomes empty here, which is why
    // emptiness is tested again below.
    line = line.substr(1, line.size() - 2);
  }
  if (line.empty()) {
    return std::nullopt;
  }
  return line;
}

std::optional<std::string> file_dialog_unavailable() {
  const bool display = has_display();
  // These are the conditions open_file_dialog chooses by; a change to one must be made in the
  // other, or the reason given won't match what happens.
  if ((display && find_on_path("zenity")) || isatty(STDIN_FILENO) != 0) {
    return std::nullopt;
  }
  return std::string(display ? "zenity, the desktop file chooser, is not installed"
                             : "no desktop display (DISPLAY and WAYLAND_DISPLAY are unset)") +
         ", and standard input is not a terminal";
}

std::optional<std::string> open_file_dialog(const FileDialogRequest& request) {
  if (has_display() && find_on_path("zenity")) {
    const auto output = run_and_capture(zenity_arguments(request));
    // Once zenity is chosen, a failed start or a non-zero exit, which is also how it reports a
    // cancel, ends the request without turning to the terminal.
    if (!output || output->exit_code != 0) {
      return std::nullopt;
    }
    // zenity prints the path followed by a newline, which isn't part of the name.
    std::string path = trim_line_end(output->text);
    if (path.empty()) {
      return std::nullopt;
    }
    return path;
  }
  if (isatty(STDIN_FILENO) != 0) {
    // Prompting on standard error keeps the question out of redirected standard output.
    return ask_on_terminal(request, std::cin, std::cerr);
  }
  return std::nullopt;
}

} // namespace velmora::platform
