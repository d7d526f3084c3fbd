// Process entry of the player's program.

#include "launch/main_run.hpp"

#ifdef _WIN32
#include "platform/wide_text.hpp"

// Windows hands the arguments over as UTF-16; the program works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  return velmora::platform::run_with_utf8_arguments(argc, argv, velmora::program_entry);
}
#else
int main(int argc, char** argv) { return velmora::program_entry(argc, argv); }
#endif
