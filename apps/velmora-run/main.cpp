// velmora-run: the developers' runner for any GBA ROM.

#include "launch/developer_run.hpp"

#ifdef _WIN32
#include <string>
#include <vector>

#include "platform/wide_text.hpp"

// Windows hands the arguments over as UTF-16; the runner works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> args = velmora::platform::utf8_arguments(argc, argv);
  std::vector<const char*> utf8;
  for (const std::string& arg : args) {
    utf8.push_back(arg.c_str());
  }
  utf8.push_back(nullptr);
  return velmora::developer_run(argc, utf8.data());
}
#else
int main(int argc, char** argv) { return velmora::developer_run(argc, argv); }
#endif
