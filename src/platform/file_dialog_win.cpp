// The Windows common open dialog.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// After windows.h, which it builds on.
#include <commdlg.h>

#include "platform/file_dialog.hpp"
#include "platform/wide_text.hpp"

namespace velmora::platform {

std::optional<std::string> file_dialog_unavailable() { return std::nullopt; }

std::optional<std::string> open_file_dialog(const FileDialogRequest& request) {
  // The filter is a list of description/pattern pairs, each null-terminated,
  // with one more null at the end.
  std::wstring filter;
  for (const DialogFilter& entry : request.filters) {
    filter += widen(entry.description);
    filter.push_back(L'\0');
    filter += widen(entry.patterns);
    filter.push_back(L'\0');
  }
  filter.push_back(L'\0');
  const std::wstring title = widen(request.title);

  std::wstring buffer(32768, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = nullptr;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&ofn)) {
    return std::nullopt;
  }
  buffer.resize(wcslen(buffer.c_str()));
  return narrow(buffer);
}

} // namespace velmora::platform
