#pragma once
// UTF-8 <-> UTF-16 conversion for Windows system calls.

#ifdef _WIN32

#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// Converts a wide argument vector to UTF-8 strings.
std::vector<std::string> utf8_arguments(int argc, wchar_t** argv);

// Runs a program entry that takes UTF-8 arguments with the wide ones wmain
// received.
int run_with_utf8_arguments(int argc, wchar_t** argv, int (*entry)(int, const char* const*));

} // namespace velmora::platform

#endif
