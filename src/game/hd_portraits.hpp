#pragma once
// The player's HD portraits: "portraits/<key text>.bmp" in the asset
// folders, each file read at most once. A key whose file is missing or
// does not load is remembered as missing and never looked up again; loaded
// images stay in a small cache that holds every portrait one present can
// show (the 12 found in the picture and the panels' three).

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/portrait_bmp.hpp"
#include "game/portrait_keys.hpp"

namespace velmora {

inline constexpr std::size_t kHdPortraitCacheSize = 16;

// What the start-up names for the HD portraits.
struct PortraitSwitches {
  bool original = false; // TESSALY_ORIGINAL_PORTRAITS is exactly "1": the game's own portraits only
  std::string asset_dir; // TESSALY_ASSET_DIR; empty: beside the program, then the working folder
};

// The folders searched, in order: `asset_dir` alone when it is not empty;
// otherwise "assets" in the program's folder and up to five of its parents
// (stopping at the root), then the same from the working folder.
std::vector<std::string> portrait_asset_folders(const std::string& program_directory,
                                                const std::string& working_directory,
                                                const std::string& asset_dir);

class HdPortraitLibrary {
public:
  HdPortraitLibrary() = default;
  HdPortraitLibrary(std::vector<std::string> folders, bool original)
      : folders_(std::move(folders)), original_(original) {}

  bool original() const { return original_; }
  // The key's image, or null: original portraits forced, a key above 69, or
  // no file that loads.
  std::shared_ptr<const HdImage> hd_portrait(int key);
  // Files opened so far, and keys searched for on disk (tests count them).
  int file_reads() const { return file_reads_; }
  int disk_searches() const { return disk_searches_; }

private:
  std::shared_ptr<const HdImage> load(int key);

  std::vector<std::string> folders_;
  bool original_ = false;
  bool missing_[kPortraitKeys] = {};
  std::list<std::pair<int, std::shared_ptr<const HdImage>>> cache_; // most recent first
  int file_reads_ = 0;
  int disk_searches_ = 0;
};

} // namespace velmora
