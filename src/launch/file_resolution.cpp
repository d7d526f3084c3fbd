/*
 * Finds a file the player must supply and accepts it only after its size and digests match the
 * request. Candidates come in a fixed order: the given path, the path remembered from an earlier
 * run, then the dialog, repeated until a file passes or the player cancels. All of them go through
 * the same verification, which fills one result with either the bytes and digests or the reason
 * for refusal. An accepted new choice is saved next to the program for the next run.
 */
#include "launch/file_resolution.hpp"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "persist/replace_file.hpp"
#include "support/digest.hpp"
#include "support/file_bytes.hpp"
#include "support/text.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

namespace fs = std::filesystem;

namespace {

bool is_existing_file(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes a failed lookup read as "no file" instead of throwing.
  return !path.empty() && fs::is_regular_file(path_from_utf8(path), ec);
}

std::string hex32(std::uint32_t value) {
  // Eight digits and the terminator; 0x1A2B prints as "00001A2B".
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::string remembered_path_file(const FileRequest& request, const std::string& program_path) {
  return path_to_utf8(path_from_utf8(program_directory(program_path)) /
                      path_from_utf8(request.remembered_file));
}

// Stored absolute, so the choice holds from any working folder.
void remember_path(const std::string& remembered_file, const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path_from_utf8(path), ec);
  // If the absolute path cannot be formed, the path is stored as it was given.
  const std::string line = (ec ? path : path_to_utf8(absolute.lexically_normal())) + '\n';
  // A failed save is only reported. The accepted file is still used for this run.
  if (replace_file(remembered_file, line) != ReplaceFailure::None) {
    std::fputs("Could not save file selection; extract the ZIP to a writable folder.\n", stderr);
  }
}

} // namespace

std::string read_remembered_path(const std::string& remembered_file) {
  const std::string text = read_optional_text_file(remembered_file);
  // Without a newline, find returns npos and substr takes the whole text.
  std::string line = text.substr(0, text.find('\n'));
  // Allows for a file with Windows line endings, where a carriage return would otherwise stay in
  // the path.
  while (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

namespace {

// Accepts `path` through verification and, when asked to, remembers it.
bool accept_candidate(const FileRequest& request, const std::string& path, const std::string& remembered_file,
                      bool write_remembered, FileResolution& result) {
  // The result is overwritten even on refusal, because the caller takes the message for the player
  // from it.
  result = verify_file(path, request);
  if (!result.accepted) {
    return false;
  }
  // The caller passes false for a path that came from the remembered file, as it is already stored
  // there.
  if (write_remembered && request.remember) {
    remember_path(remembered_file, path);
  }
  return true;
}

} // namespace

FileChooser platform_file_chooser() {
  // Filled by position: open, show_error, unavailable.
  return {platform::open_file_dialog, platform::show_error_box, platform::file_dialog_unavailable};
}

std::string program_directory(const std::string& program_path) {
  const fs::path program = path_from_utf8(program_path);
  if (!program.has_parent_path()) {
    return ".";
  }
  std::error_code ec;
  const fs::path absolute = fs::absolute(program, ec);
  return path_to_utf8(ec ? program.parent_path() : absolute.parent_path());
}

std::string bindings_directory(const std::string& program_path) {
  std::error_code ec;
  // A program started by bare name through the search path is usually not a file in the working
  // folder, so this test fails and "." is used.
  const bool program_file = !program_path.empty() && fs::is_regular_file(path_from_utf8(program_path), ec);
  return program_file ? program_directory(program_path) : ".";
}

// Checks run from cheap to costly: size, then contents, then digests. Each early return leaves
// `accepted` false with `error` set.
FileResolution verify_file(const std::string& path, const FileRequest& request) {
  FileResolution result;
  result.path = path;
  std::uint64_t size = 0;
  const ReadFailure stat_failure = regular_file_size(path, size);
  if (stat_failure == ReadFailure::NotRegular) {
    result.error = request.kind + ": not a regular file: " + path;
    return result;
  }
  // Tested before reading, so an oversized file is never loaded. An expected size of 0 skips the
  // exact match but not the 64 MiB limit.
  if (stat_failure != ReadFailure::None || size > kMaxImageFileSize ||
      (request.expected_size != 0 && size != request.expected_size)) {
    result.error = request.kind + ": missing file, wrong size, or exceeds 64 MiB limit";
    return result;
  }
  // The limit is passed again because the file can grow between the size query and the read.
  switch (read_file_bytes(path, result.bytes, kMaxImageFileSize)) {
  case ReadFailure::None:
    break;
  case ReadFailure::NotRegular:
  case ReadFailure::TooLarge:
  case ReadFailure::Open:
    result.error = "open failed: " + path;
    return result;
  case ReadFailure::Size:
    result.error = "ftell failed: " + path;
    return result;
  case ReadFailure::Read:
    result.error = "short read: " + path;
    return result;
  }
  // An empty file gets past the first size check when no size is expected, and is stopped here.
  if (result.bytes.empty()) {
    result.error = "read failed: " + path;
    return result;
  }
  // Compares the bytes actually read, since the file may have changed after its size was queried.
  if (request.expected_size != 0 && result.bytes.size() != request.expected_size) {
    result.error = request.kind + " size mismatch: got " + std::to_string(result.bytes.size()) +
                   " bytes, expected " + std::to_string(request.expected_size) + " bytes.";
    return result;
  }
  result.sha1 = sha1_hex(result.bytes);
  result.crc32 = crc32(result.bytes);
  // An empty SHA-1 or a zero CRC32 counts as a match, so a request with neither accepts any
  // contents of a permitted size.
  const bool sha_ok =
      request.expected_sha1.empty() || equals_ignoring_case(request.expected_sha1, result.sha1);
  const bool crc_ok = request.expected_crc32 == 0 || request.expected_crc32 == result.crc32;
  if (sha_ok && crc_ok) {
    result.accepted = true;
    return result;
  }
  std::string text = request.kind + " hash mismatch:\n  SHA-1 got " + result.sha1;
  if (!request.expected_sha1.empty()) {
    text += "\n        expected " + request.expected_sha1;
  }
  text += "\n  CRC32 got " + hex32(result.crc32);
  if (request.expected_crc32 != 0) {
    text += "\n        expected " + hex32(request.expected_crc32);
  }
  result.error = std::move(text);
  return result;
}

namespace {

// Why `path` was refused, on one line: what is wrong with the file, its
// size against the expected one, or the digests its verification found.
std::string rejection_reason(const std::string& path, const FileRequest& request,
                             const FileResolution& verified) {
  // The file is queried afresh because `verified` may be empty or belong to an earlier candidate:
  // resolve_file skips verification for a path that is not an existing file. The returns before
  // the loop do not use it.
  std::uint64_t size = 0;
  switch (regular_file_size(path, size)) {
  case ReadFailure::None:
    break;
  case ReadFailure::NotRegular:
    return "not a regular file";
  default:
    return "no such file";
  }
  if (request.expected_size != 0 && size != request.expected_size) {
    return std::to_string(size) + " bytes, expected " + std::to_string(request.expected_size);
  }
  if (size > kMaxImageFileSize) {
    return std::to_string(size) + " bytes, over the 64 MiB limit";
  }
  // A regular file of the right size was verified: `verified` is its result.
  std::string reason;
  std::istringstream lines(verified.error);
  for (std::string line; std::getline(lines, line);) {
    const std::string_view part = trim(line);
    if (!reason.empty()) {
      // Joins the lines of the message: "ROM hash mismatch:", "SHA-1 got A", "expected B" become
      // "ROM hash mismatch: SHA-1 got A; expected B".
      reason += reason.back() == ':' ? " " : "; ";
    }
    reason += part;
  }
  return reason;
}

// Candidates are tried before the dialog opens; one that fails says why on
// stderr, since without a desktop the dialog cannot.
void report_rejection(const FileRequest& request, const std::string& path, const char* where,
                      const std::string& reason) {
  std::fprintf(stderr, "[velmora:runtime] %s: skipped %s (%s): %s\n", request.kind.c_str(), path.c_str(),
               where, reason.c_str());
}

} // namespace

FileResolution resolve_file(const FileRequest& request, const std::string& given_path,
                            const std::string& program_path, const FileChooser& chooser) {
  const std::string remembered_file = remembered_path_file(request, program_path);
  FileResolution result;
  // The existence test comes first, so a missing path never reaches verification. A given path
  // that passes replaces the remembered one.
  if (is_existing_file(given_path) && accept_candidate(request, given_path, remembered_file, true, result)) {
    return result;
  }
  if (!given_path.empty()) {
    report_rejection(request, given_path, "given", rejection_reason(given_path, request, result));
  }
  // With `remember` off, the stored path is neither read here nor written on acceptance.
  if (request.remember) {
    const std::string remembered = read_remembered_path(remembered_file);
    if (is_existing_file(remembered) &&
        accept_candidate(request, remembered, remembered_file, false, result)) {
      return result;
    }
    if (!remembered.empty()) {
      report_rejection(request, remembered, ("remembered in " + request.remembered_file).c_str(),
                       rejection_reason(remembered, request, result));
    }
  }
  // Calling an empty std::function throws, so it is tested before the call.
  if (chooser.unavailable) {
    if (const std::optional<std::string> why = chooser.unavailable()) {
      // Clears what a refused candidate left behind, so its bytes and digests are not returned
      // with this error.
      result = {};
      result.error = request.kind + ": no file selected (no dialog shown: " + *why + ").";
      return result;
    }
  }
  for (;;) {
    const std::optional<std::string> chosen = chooser.open(request.dialog);
    if (!chosen) {
      result = {};
      result.error = request.kind + ": no file selected (dialog cancelled).";
      return result;
    }
    if (accept_candidate(request, *chosen, remembered_file, true, result)) {
      return result;
    }
    chooser.show_error(request.kind, result.error + "\n\nPlease pick a different file.");
  }
}

FileRequest bios_file_request(const std::string& expected_sha1, std::uint32_t expected_crc32) {
  FileRequest request;
  request.kind = "GBA BIOS";
  request.dialog.title = "Select your GBA BIOS dump (gba_bios.bin)";
  request.dialog.filters = {{"GBA BIOS (*.bin;*.BIN)", "*.bin;*.BIN"}, {"All Files (*.*)", "*.*"}};
  request.remembered_file = "bios.cfg";
  // 16 KiB, the size of the GBA BIOS; a file of another size is refused before any digest is
  // computed.
  request.expected_size = 16384;
  request.expected_sha1 = expected_sha1;
  request.expected_crc32 = expected_crc32;
  return request;
}

FileRequest rom_file_request(const std::string& short_name, std::uint64_t expected_size,
                             const std::string& expected_sha1, std::uint32_t expected_crc32) {
  FileRequest request;
  request.kind = short_name.empty() ? "game ROM" : short_name;
  request.dialog.title = "Select the game ROM (.gba)";
  request.dialog.filters = {{"GBA ROM (*.gba;*.GBA)", "*.gba;*.GBA"}, {"All Files (*.*)", "*.*"}};
  request.remembered_file = "rom.cfg";
  // 0 here lets a ROM of any size up to the general limit through.
  request.expected_size = expected_size;
  request.expected_sha1 = expected_sha1;
  request.expected_crc32 = expected_crc32;
  return request;
}

} // namespace velmora
