#include "game/hd_portraits.hpp"

#include <filesystem>

#include "support/file_bytes.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

namespace {

constexpr int kMostFoldersPerWalk = 6;

void walk_up(const std::string& start, std::vector<std::string>& folders) {
  if (start.empty()) {
    return;
  }
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(path_from_utf8(start), ec).lexically_normal();
  if (ec) {
    dir = path_from_utf8(start);
  }
  for (int n = 0; n < kMostFoldersPerWalk; ++n) {
    folders.push_back(path_to_utf8(dir / "assets"));
    const std::filesystem::path parent = dir.parent_path();
    if (parent.empty() || parent == dir) {
      break;
    }
    dir = parent;
  }
}

} // namespace

std::vector<std::string> portrait_asset_folders(const std::string& program_directory,
                                                const std::string& working_directory,
                                                const std::string& asset_dir) {
  if (!asset_dir.empty()) {
    return {asset_dir};
  }
  std::vector<std::string> folders;
  walk_up(program_directory, folders);
  walk_up(working_directory, folders);
  return folders;
}

std::shared_ptr<const HdImage> HdPortraitLibrary::hd_portrait(int key) {
  if (original_ || key < 0 || key >= kPortraitKeys || missing_[key]) {
    return nullptr;
  }
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->first == key) {
      cache_.splice(cache_.begin(), cache_, it);
      return cache_.front().second;
    }
  }
  std::shared_ptr<const HdImage> image = load(key);
  if (!image) {
    missing_[key] = true;
    return nullptr;
  }
  cache_.emplace_front(key, image);
  if (cache_.size() > kHdPortraitCacheSize) {
    cache_.pop_back();
  }
  return image;
}

std::shared_ptr<const HdImage> HdPortraitLibrary::load(int key) {
  ++disk_searches_;
  const std::string name = std::string(portrait_key_text(key)) + ".bmp";
  for (const std::string& folder : folders_) {
    const std::string path = path_to_utf8(path_from_utf8(folder) / "portraits" / path_from_utf8(name));
    std::uint64_t size = 0;
    if (regular_file_size(path, size) != ReadFailure::None) {
      continue;
    }
    ++file_reads_;
    std::vector<std::uint8_t> bytes;
    auto image = std::make_shared<HdImage>();
    std::string error;
    if (read_file_bytes(path, bytes, kMostPortraitBmpBytes) == ReadFailure::None &&
        read_portrait_bmp(bytes, *image, error)) {
      return image;
    }
  }
  return nullptr;
}

} // namespace velmora
