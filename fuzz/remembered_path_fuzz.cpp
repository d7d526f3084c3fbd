// bios.cfg and rom.cfg as a player (or a broken disk) may leave them: any
// bytes name the remembered file, which the resolver then verifies before
// asking the player (here: a dialog that is always cancelled). Whatever the
// path names (a device, a FIFO, a folder, a link loop), nothing blocks or
// reads more than the file holds, and the remembered file is only read.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "launch/file_resolution.hpp"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder the program runs from, and the working folder while a path
// is resolved, so relative remembered paths land here. It holds one file
// of each kind a path may name.
const fs::path& scratch() {
  static const fs::path dir = [] {
    const fs::path d = "/tmp/tessaly-remembered-path-fuzz-" + std::to_string(::getpid());
    fs::create_directories(d / "dir");
    write(d / "gba_bios.bin", std::string(16384, '\x5A'));
    write(d / "game.gba", std::string(4096, '\x21'));
    write(d / "empty", "");
    ::mkfifo((d / "fifo").c_str(), 0600);
    std::error_code ec;
    fs::create_symlink("/dev/zero", d / "zero", ec);
    fs::create_symlink("loop", d / "loop", ec);
    fs::create_symlink("gba_bios.bin", d / "bios_link", ec);
    return d;
  }();
  return dir;
}

// Paths that stay in the scratch folder, and devices, are followed; the
// rest of the file system is not the fuzzer's to read.
bool followed(const std::string& line) {
  if (line.starts_with("/dev/")) {
    return true;
  }
  const fs::path p = fs::path(line).is_absolute() ? fs::path(line) : scratch() / line;
  const std::string normal = p.lexically_normal().string();
  return normal.starts_with(scratch().string() + "/") || normal == scratch().string();
}

void resolve(const velmora::FileRequest& request, const std::string& line, const std::string& text) {
  const fs::path remembered = scratch() / request.remembered_file;
  write(remembered, text);
  int asked = 0;
  const velmora::FileChooser chooser{
      [&](const velmora::platform::FileDialogRequest&) -> std::optional<std::string> {
        ++asked;
        return std::nullopt;
      },
      [](const std::string&, const std::string&) { std::abort(); }};
  // Only for the call: the fuzzer's own paths may be relative.
  const fs::path before = fs::current_path();
  fs::current_path(scratch());
  const velmora::FileResolution r =
      velmora::resolve_file(request, "", (scratch() / "tessaly").string(), chooser);
  fs::current_path(before);
  if (r.accepted) {
    std::error_code ec;
    const auto size = fs::file_size(scratch() / line, ec); // an absolute line replaces the folder
    if (asked != 0 || r.path != line || r.bytes.empty() || ec || size != r.bytes.size() ||
        (request.expected_size != 0 && r.bytes.size() != request.expected_size)) {
      std::abort();
    }
  } else if (asked != 1 || r.error.empty() || !r.bytes.empty()) {
    std::abort();
  }
  // Taking the remembered file does not write it back.
  if (contents(remembered) != text) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const fs::path file = scratch() / "bios.cfg";
  write(file, text);
  const std::string line = velmora::read_remembered_path(file.string());
  // The first line, without its line ending.
  if (!text.starts_with(line) || line.find('\n') != std::string::npos || line.ends_with('\r')) {
    std::abort();
  }
  if (!followed(line)) {
    return 0;
  }
  resolve(velmora::bios_file_request("", 0), line, text);
  resolve(velmora::rom_file_request("", 0, "", 0), line, text);
  return 0;
}
