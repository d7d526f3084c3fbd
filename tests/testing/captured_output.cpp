/*
 * Points standard output and standard error at temporary files on the descriptor level, runs the
 * call, then puts both back and returns the text with the call's result.
 */
#include "captured_output.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace velmora::test {

namespace {

// Points one file descriptor at a temporary file until restored.
class Redirect {
public:
  explicit Redirect(int fd) : fd_(fd), file_(std::tmpfile()) {
    if (file_ == nullptr) {
      throw std::runtime_error("tmpfile failed");
    }
    saved_ = dup(fd_);
    dup2(fileno(file_), fd_);
  }
  ~Redirect() {
    // Still redirected here when the call threw, since restore() sets saved_ to -1.
    if (saved_ >= 0) {
      restore();
    }
    std::fclose(file_);
  }
  std::string restore() {
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    std::string text;
    // The descriptor shares this file's offset, which stands at the end after the writes.
    std::rewind(file_);
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) {
      text.append(chunk, n);
    }
    return text;
  }

private:
  int fd_;
  std::FILE* file_;
  int saved_ = -1;
};

} // namespace

Captured capture_output(const std::function<int()>& call) {
  // Flushed first, or text buffered earlier would land in the capture; flushed again after the
  // call, or its last text would miss it.
  std::fflush(stdout);
  std::fflush(stderr);
  Redirect out(STDOUT_FILENO);
  Redirect err(STDERR_FILENO);
  Captured captured;
  captured.result = call();
  std::fflush(stdout);
  std::fflush(stderr);
  captured.out = out.restore();
  captured.err = err.restore();
  return captured;
}

} // namespace velmora::test
