/*
 * Starts an Xvfb child that reports its display number through a pipe, then points DISPLAY at that
 * server. The destructor puts DISPLAY back before it stops and reaps the child. An empty name
 * marks a failed start, and then DISPLAY is left alone.
 */
#include "private_display.hpp"

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {

PrivateDisplay::PrivateDisplay() {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    return;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return;
  }
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const std::string fd = std::to_string(pipe_fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // Kept before the read, so the destructor reaps the child even when no number arrives.
  pid_ = pid;
  // Xvfb writes the display number it took once it accepts clients.
  std::string number;
  char c = 0;
  // A failed exec closes the last write end, so this loop ends at once.
  while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  ::close(pipe_fds[0]);
  if (number.empty()) {
    return;
  }
  name_ = ":" + number;
  if (const char* was = std::getenv("DISPLAY")) {
    previous_ = was;
    had_previous_ = true;
  }
  ::setenv("DISPLAY", name_.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
  if (!name_.empty()) {
    if (had_previous_) {
      ::setenv("DISPLAY", previous_.c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

} // namespace velmora::test
