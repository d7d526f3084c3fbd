/*
 * Looks programs up on PATH and runs a helper while collecting what it prints. run_and_capture
 * spawns the child with its standard output tied to a pipe, drains the pipe to its end and only
 * then waits for the exit status; waiting first could hang both sides once the output filled the
 * pipe.
 */
#include "platform/child_process_posix.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/environment.hpp"

extern char** environ;

namespace velmora::platform {

bool find_on_path(const std::string& program) {
  const auto path = get_environment("PATH");
  if (!path) {
    return false;
  }
  std::size_t start = 0;
  // The <= also visits an empty last entry: for "/bin:" start reaches 5, the size, and dir becomes
  // ".", as an empty entry means the current directory.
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
  // While the parent keeps its own write end open, read() below can't report end of file.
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
  // A child ended by a signal has no exit status and gives -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

} // namespace velmora::platform
