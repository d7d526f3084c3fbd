#pragma once
// An X server of the test's own. Windowed tests run side by side on one
// display, where another test's window opened over ours, or its pointer
// moves, reach our window too; a test whose result depends on where the
// pointer is starts its own Xvfb and points DISPLAY at it before SDL opens.

#include <string>
#include <sys/types.h>

namespace velmora::test {

class PrivateDisplay {
public:
  // Starts Xvfb on a free display number; ready() tells whether it runs.
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ready() const { return pid_ > 0 && !name_.empty(); }
  const std::string& name() const { return name_; }

private:
  pid_t pid_ = -1;
  std::string name_;
  std::string previous_;
  bool had_previous_ = false;
};

} // namespace velmora::test
