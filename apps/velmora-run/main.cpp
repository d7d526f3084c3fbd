// velmora-run: the developers' runner for any GBA ROM.

#include "launch/developer_run.hpp"

#ifdef _WIN32
#include "platform/wide_text.hpp"

// Windows hands the arguments over as UTF-16; the runner works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  return velmora::platform::run_with_utf8_arguments(argc, argv, velmora::developer_entry);
}
#else
int main(int argc, char** argv) { return velmora::developer_entry(argc, argv); }
#endif
