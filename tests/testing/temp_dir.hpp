#pragma once
// A fresh folder under the system's temporary folder, removed afterwards.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str(const std::string& name = "") const;

  // Writes `bytes` to `name` inside the folder (creating sub-folders) and
  // returns the full path.
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  std::string write_text(const std::string& name, const std::string& text) const;

private:
  std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& path);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

} // namespace velmora::test
