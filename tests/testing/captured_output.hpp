#pragma once
// Captures what the process writes to standard output and standard error
// (through any API) while a call runs.

#include <functional>
#include <string>

namespace velmora::test {

struct Captured {
  int result = 0;
  std::string out;
  std::string err;
};

Captured capture_output(const std::function<int()>& call);

} // namespace velmora::test
