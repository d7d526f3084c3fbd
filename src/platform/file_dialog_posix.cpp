// File chooser for desktops without the Windows common dialogs.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "platform/environment.hpp"
#include "platform/file_dialog.hpp"
#include "platform/file_dialog_posix.hpp"

extern char** environ;

namespace velmora::platform {

namespace {

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const auto value = get_environment(name);
    if (value && !value->empty()) {
      return true;
    }
  }
  return false;
}

// Runs argv[0] (looked up on PATH) without a shell and collects its
// standard output. Nothing when it could not be started.
std::optional<ProcessOutput> run_and_capture(const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);

  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }

  ProcessOutput result;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
    if (n > 0) {
      result.text.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string trim_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

} // namespace

bool find_on_path(const std::string& program) {
  const auto path = get_environment("PATH");
  if (!path) {
    return false;
  }
  std::size_t start = 0;
  while (start <= path->size()) {
    std::size_t end = path->find(':', start);
    if (end == std::string::npos) {
      end = path->size();
    }
    const std::string dir = end > start ? path->substr(start, end - start) : ".";
    if (access((dir + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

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
      if (!pattern.empty()) {
        patterns += (patterns.empty() ? "" : " ") + pattern;
      }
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
  line = line.substr(first, last - first + 1);
  // Paths dropped into a terminal arrive quoted.
  if (line.size() >= 2 && (line.front() == '\'' || line.front() == '"') && line.back() == line.front()) {
    line = line.substr(1, line.size() - 2);
  }
  if (line.empty()) {
    return std::nullopt;
  }
  return line;
}

std::optional<std::string> open_file_dialog(const FileDialogRequest& request) {
  if (has_display() && find_on_path("zenity")) {
    const auto output = run_and_capture(zenity_arguments(request));
    if (!output || output->exit_code != 0) {
      return std::nullopt;
    }
    std::string path = trim_line_end(output->text);
    if (path.empty()) {
      return std::nullopt;
    }
    return path;
  }
  if (isatty(STDIN_FILENO) != 0) {
    return ask_on_terminal(request, std::cin, std::cerr);
  }
  return std::nullopt;
}

} // namespace velmora::platform
