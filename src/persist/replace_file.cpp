#include "persist/replace_file.hpp"

#include <fstream>
#include <system_error>

#include "support/utf8_path.hpp"

namespace velmora {

namespace fs = std::filesystem;

ReplaceFailure replace_file(const std::string& utf8_path, std::span<const std::uint8_t> bytes,
                            const OpenOutput& open) {
  const fs::path target = path_from_utf8(utf8_path);
  const fs::path temporary = path_from_utf8(utf8_path + ".tmp");
  std::unique_ptr<std::ostream> out =
      open ? open(temporary) : std::make_unique<std::ofstream>(temporary, std::ios::binary | std::ios::trunc);
  if (out == nullptr || !*out) {
    return ReplaceFailure::Open;
  }
  out->write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out->flush();
  if (auto* file = dynamic_cast<std::ofstream*>(out.get())) {
    file->close(); // a full disk may only show when the last block goes out
  }
  const bool written = static_cast<bool>(*out);
  out.reset(); // closed before the rename
  std::error_code ec;
  if (written) {
    fs::rename(temporary, target, ec);
  }
  if (!written || ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return ReplaceFailure::Write;
  }
  return ReplaceFailure::None;
}

} // namespace velmora
