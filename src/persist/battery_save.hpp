#pragma once
// Battery save files: which save medium the cartridge has, loading an
// existing file at start-up, and writing the medium back through a sibling
// temporary file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gba/gba_backup.hpp"
#include "gba/save_type.hpp"

namespace velmora {

enum class SaveSource : int { RomSignature = 0, GameConfig = 1, Environment = 2 };

// "rom-signature", "game-config", "environment"; "unknown" otherwise.
const char* save_source_name(int source);

struct SaveConfig {
  gba::SaveType type = gba::SaveType::None;
  std::uint64_t size = 0;
  SaveSource source = SaveSource::RomSignature;
};

// Type from the ROM's signature, overridden by the game configuration and
// then by VELMORA_SAVE_TYPE (when set, even empty); size from the
// configuration or the type's default, checked against the type.
bool select_save_config(gba::SaveType detected, gba::SaveType configured, bool configured_set,
                        std::uint64_t configured_size, const std::optional<std::string>& env_value,
                        SaveConfig& out, std::string& error);

// Writes `bytes` to `path` (creating its folder), replacing it through a
// temporary file; a symlinked save is written where the link points.
bool write_save_file(const std::vector<std::uint8_t>& bytes, const std::string& path, std::string& error);

// The battery save of one run.
class BatterySave {
public:
  // Creates the medium for `config` on `backup` and loads an existing file at
  // `path`. Failures print their line and return false.
  bool open(gba::GbaBackup& backup, const SaveConfig& config, const std::string& path, bool quiet);

  // Writes the medium when it changed; true when nothing needed writing or
  // the write succeeded. A failure prints its line unless the same failure
  // was printed since the last write that succeeded.
  bool flush();

  // Called after each frame-loop iteration: flushes a changed medium once
  // more than 59 guest frames passed since the last attempt. Without a save
  // file, the first change says once that nothing keeps it.
  void flush_if_due(std::uint64_t guest_frame);

  // Whether the medium holds data not yet written, and where it goes.
  bool unwritten() const;
  const std::string& path() const { return path_; }

private:
  gba::GbaBackup* backup_ = nullptr;
  gba::SaveType type_ = gba::SaveType::None;
  std::string path_;
  bool quiet_ = false;
  std::uint64_t last_attempt_frame_ = 0;
  bool warned_unkept_ = false;
  std::vector<std::string> reported_failures_; // since the last write that succeeded
};

} // namespace velmora
