#include <windows.h>

#include "persist/temporary_file.hpp"

namespace velmora {

namespace {

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Marks the open file for removal when its last handle closes.
bool remove_on_close(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE}; // positional: windows.h turns DeleteFile into a macro
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

} // namespace

bool TemporaryFile::create(const std::filesystem::path& path, std::error_code& ec) {
  // CREATE_NEW refuses any existing name, a link included. While this
  // handle is open no other process can open the file at all unless it
  // shares reading and deleting; it shares deleting so that the rename
  // over the target can happen while the file is still held.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    ec = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
             ? std::make_error_code(std::errc::file_exists)
             : std::error_code(static_cast<int>(error), std::system_category());
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  ec.clear();
  return true;
}

void TemporaryFile::remove_if_abandoned(const std::filesystem::path& path) {
  // Sharing nothing: the open fails while a writer holds the file.
  const HANDLE file = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if (GetFileInformationByHandle(file, &info) != 0 && (info.dwFileAttributes & not_plain) == 0) {
    remove_on_close(file);
  }
  CloseHandle(file);
}

bool TemporaryFile::write(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (WriteFile(as_handle(handle_), data, chunk, &written, nullptr) == 0 || written == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool TemporaryFile::sync() { return FlushFileBuffers(as_handle(handle_)) != 0; }

void TemporaryFile::remove_held() {
  if (!remove_on_close(as_handle(handle_))) {
    close();
    DeleteFileW(path_.c_str());
  }
}

void TemporaryFile::close() {
  if (handle_ != -1) {
    CloseHandle(as_handle(handle_));
    handle_ = -1;
  }
}

} // namespace velmora
