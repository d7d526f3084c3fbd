/*
 * Converts text between UTF-8 and the UTF-16 that Windows uses, and builds on that to hand wmain's
 * arguments to a UTF-8 entry point. run_with_utf8_arguments converts the vector through
 * utf8_arguments and narrow, then calls the entry with pointers into the converted strings.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/wide_text.hpp"

namespace velmora::platform {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(utf8.size());
  // The first call, with no buffer, only measures. The length is passed explicitly, so the view
  // needs no terminator and none is counted.
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), count);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int size = static_cast<int>(wide.size());
  const int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), count, nullptr, nullptr);
  return utf8;
}

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    args.push_back(narrow(argv[i]));
  }
  return args;
}

int run_with_utf8_arguments(int argc, wchar_t** argv, int (*entry)(int, const char* const*)) {
  // These strings own the bytes that pointers refers to, so they must stay alive and unchanged
  // until entry returns.
  const std::vector<std::string> args = utf8_arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& arg : args) {
    pointers.push_back(arg.c_str());
  }
  // Keeps the C convention that argv[argc] is null.
  pointers.push_back(nullptr);
  return entry(argc, pointers.data());
}

} // namespace velmora::platform
