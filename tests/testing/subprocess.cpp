/*
 * Spawns a program with a merged environment and its output going to files in a scratch folder,
 * waits for it to end and then reads the files back. The optional callback runs between spawn and
 * wait, while the child may still be writing.
 */
#include "subprocess.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "temp_dir.hpp"

extern char** environ;

namespace velmora::test {

ProcessResult run_process(const ProcessRun& run, const WhileRunning& while_running) {
  // Output goes to files, so neither pipe can fill up and stall the child.
  TempDir scratch;
  const std::string out_path = scratch.str("stdout");
  const std::string err_path = scratch.str("stderr");

  // Starts from this process's own variables; entries in run.env then replace or remove them by
  // name.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq != nullptr) {
      env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
    }
  }
  for (const auto& [name, value] : run.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> env_lines;
  for (const auto& [name, value] : env) {
    env_lines.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  // The pointers lead into env_lines, which must not grow or change from here until the spawn. The
  // arguments below are copied for the same use, as argv needs writable char pointers.
  for (std::string& line : env_lines) {
    envp.push_back(line.data());
  }
  envp.push_back(nullptr);
  std::vector<std::string> args = run.args;
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (!run.working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, run.working_dir.c_str());
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, run.executable.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (spawned != 0) {
    throw std::runtime_error("posix_spawn failed: " + std::string(std::strerror(spawned)));
  }
  if (while_running) {
    while_running(static_cast<int>(pid), out_path);
  }
  int status = 0;
  // A signal to this process can interrupt the wait; only then is it tried again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ProcessResult result;
  // A child ended by a signal reports 128 plus its number, as shells do: SIGTERM, 15, gives 143.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read before scratch goes out of scope and takes the files with it.
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  return result;
}

} // namespace velmora::test
