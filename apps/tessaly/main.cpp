// Process entry of the player's program.

#include "launch/main_run.hpp"

#ifdef _WIN32
#include <vector>

#include "platform/wide_text.hpp"

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> args = velmora::platform::utf8_arguments(argc, argv);
  std::vector<const char*> utf8;
  for (const std::string& arg : args) {
    utf8.push_back(arg.c_str());
  }
  utf8.push_back(nullptr);
  return velmora::program_entry(argc, utf8.data());
}
#else
int main(int argc, char** argv) { return velmora::program_entry(argc, argv); }
#endif
