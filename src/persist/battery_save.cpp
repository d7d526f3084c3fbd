/*
 * Chooses the cartridge's save medium, loads its file at start and writes it back as the guest
 * changes it. select_save_config settles type and size, BatterySave::open configures the backup
 * and fills it from the file, and flush_if_due later calls flush at a limited pace. The backup's
 * dirty flag links these steps: it is cleared only after a successful write, so a failed save
 * stays pending. With no medium or no path, flush has nothing to do and reports success.
 */
#include "persist/battery_save.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "persist/replace_file.hpp"
#include "support/file_bytes.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

namespace fs = std::filesystem;

namespace {

std::uint64_t default_size(gba::SaveType type) {
  switch (type) {
  case gba::SaveType::Sram:
    return 32768;
  case gba::SaveType::Flash64K:
    return 65536;
  case gba::SaveType::Flash128K:
    return 131072;
  case gba::SaveType::Eeprom:
    return 8192;
  default:
    return 0;
  }
}

// Besides the verdict, sets `allowed` on every path to the sizes that would fit, for the caller's
// error message.
bool size_allowed(gba::SaveType type, std::uint64_t size, const char*& allowed) {
  switch (type) {
  case gba::SaveType::None:
    allowed = "0";
    return size == 0;
  case gba::SaveType::Sram:
    allowed = "32768";
    return size == 32768;
  case gba::SaveType::Flash64K:
    allowed = "65536";
    return size == 65536;
  case gba::SaveType::Flash128K:
    allowed = "131072";
    return size == 131072;
  case gba::SaveType::Eeprom:
    allowed = "512 or 8192";
    return size == 512 || size == 8192;
  }
  allowed = "0";
  return false;
}

// The medium's word in messages.
const char* medium_word(gba::SaveType type) {
  switch (type) {
  case gba::SaveType::Sram:
    return "SRAM";
  case gba::SaveType::Eeprom:
    return "EEPROM";
  default:
    return "flash";
  }
}

void report(const std::string& error) { std::fprintf(stderr, "[velmora:runtime] %s\n", error.c_str()); }

} // namespace

const char* save_source_name(int source) {
  switch (source) {
  case 0:
    return "rom-signature";
  case 1:
    return "game-config";
  case 2:
    return "environment";
  default:
    return "unknown";
  }
}

bool select_save_config(gba::SaveType detected, gba::SaveType configured, bool configured_set,
                        std::uint64_t configured_size, const std::optional<std::string>& env_value,
                        SaveConfig& out, std::string& error) {
  // Three sources are applied in rising priority: the detected type, then the game configuration,
  // then the environment. Each later one replaces both type and source.
  SaveConfig config{detected, 0, SaveSource::RomSignature};
  if (configured_set) {
    config.type = configured;
    config.source = SaveSource::GameConfig;
  }
  if (env_value) {
    const auto type = gba::parse_save_type(*env_value);
    if (!type) {
      error = "unknown VELMORA_SAVE_TYPE=\"" + *env_value + "\" (expected sram|eeprom|flash512|flash1m)";
      // An unknown name fails the whole selection instead of falling back to the configured or
      // detected type.
      return false;
    }
    config.type = *type;
    config.source = SaveSource::Environment;
  }
  // The configured size applies even when the environment picked the type. A configured 32768 with
  // "eeprom" from the environment is therefore rejected, since EEPROM takes 512 or 8192.
  config.size = configured_size;
  // Zero stands for "not given" and takes the medium's usual size, such as 131072 for Flash128K.
  // Without a medium it must stay 0, the one size accepted there.
  if (config.size == 0 && config.type != gba::SaveType::None) {
    config.size = default_size(config.type);
  }
  const char* allowed = "0";
  if (!size_allowed(config.type, config.size, allowed)) {
    error = "save size " + std::to_string(config.size) + " is incompatible with " +
            gba::save_type_display_name(config.type) + " (expected " + allowed + ")";
    return false;
  }
  // Assigned only after every check has passed, so a failed call leaves the caller's configuration
  // as it was.
  out = config;
  return true;
}

bool write_save_file(const std::vector<std::uint8_t>& bytes, const std::string& path, std::string& error) {
  const fs::path file = path_from_utf8(path);
  // A bare file name has no parent, and there is then no directory to create.
  if (file.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // The error code is tested, not the return value, because create_directories also returns
    // false when the directory already exists.
    if (ec) {
      error = "could not create save directory " + path_to_utf8(file.parent_path()) + ": " + ec.message();
      return false;
    }
  }
  if (const ReplaceFailure failure = replace_file(path, bytes); failure != ReplaceFailure::None) {
    error = "save not written: " + replace_failure_text(failure, path);
    return false;
  }
  return true;
}

bool BatterySave::open(gba::GbaBackup& backup, const SaveConfig& config, const std::string& path,
                       bool quiet) {
  // Only the address is kept, so the backup must outlive this object's later flushes.
  backup_ = &backup;
  type_ = config.type;
  path_ = path;
  quiet_ = quiet;
  switch (config.type) {
  case gba::SaveType::None:
    return true; // no medium, nothing to load or write
  case gba::SaveType::Sram:
    backup.configure_sram(config.size);
    break;
  case gba::SaveType::Eeprom:
    backup.configure_eeprom(config.size);
    break;
  default:
    backup.configure_flash(config.size);
    break;
  }
  std::error_code ec;
  if (path.empty() || !fs::exists(path_from_utf8(path), ec)) {
    return true; // a missing file is not an error
  }
  std::uint64_t file_size = 0;
  if (const ReadFailure failure = regular_file_size(path, file_size); failure != ReadFailure::None) {
    report(read_failure_text(failure, path));
    return false;
  }
  // A larger file is refused, not cut to fit. A smaller one is passed on with its real length, so
  // a 512-byte file reaches an 8192-byte EEPROM as 512 bytes.
  if (file_size > config.size) {
    std::fprintf(stderr, "[velmora:runtime] save file too large: %s (%llu bytes, %s is %zu bytes)\n",
                 path.c_str(), static_cast<unsigned long long>(file_size), medium_word(config.type),
                 static_cast<std::size_t>(config.size));
    return false;
  }
  std::vector<std::uint8_t> bytes;
  // The limit is given again because the file may have grown since its size was read.
  if (const ReadFailure failure = read_file_bytes(path, bytes, config.size); failure != ReadFailure::None) {
    report(read_failure_text(failure, path, config.size));
    return false;
  }
  bool loaded;
  if (config.type == gba::SaveType::Sram) {
    loaded = backup.load_sram(bytes.data(), bytes.size());
  } else if (config.type == gba::SaveType::Eeprom) {
    loaded = backup.load_eeprom(bytes.data(), bytes.size());
  } else {
    loaded = backup.load_flash(bytes.data(), bytes.size());
  }
  if (!loaded) {
    std::fprintf(stderr, "[velmora:runtime] failed to load %s save %s\n", medium_word(config.type),
                 path.c_str());
    return false;
  }
  if (!quiet) {
    std::printf("save_loaded path=\"%s\" size=%zu/%zu\n", path.c_str(), bytes.size(),
                static_cast<std::size_t>(config.size));
  }
  return true;
}

bool BatterySave::flush() {
  // Having nothing to write counts as success, so callers can flush at any time, even before
  // open().
  if (backup_ == nullptr || type_ == gba::SaveType::None || path_.empty() || !backup_->dirty()) {
    return true;
  }
  std::vector<std::uint8_t> image = backup_->export_sram();
  // The exports are tried in turn and the first non-empty image is used. This relies on a backup
  // returning an empty image for a medium it does not have.
  if (image.empty()) {
    image = backup_->export_flash();
  }
  if (image.empty()) {
    image = backup_->export_eeprom();
  }
  std::string error;
  if (!write_save_file(image, path_, error)) {
    // Each flush point tries again: the same failure is said once, until
    // a save gets through.
    if (std::find(reported_failures_.begin(), reported_failures_.end(), error) == reported_failures_.end()) {
      report(error);
      reported_failures_.push_back(error);
    }
    return false;
  }
  // Forgetting the old failures lets the same error be reported again if it comes back after a
  // good save.
  reported_failures_.clear();
  backup_->clear_dirty();
  if (!quiet_) {
    std::printf("save_flushed path=\"%s\" size=%zu\n", path_.c_str(), image.size());
  }
  return true;
}

bool BatterySave::unwritten() const {
  // These are the conditions under which flush() would try to write, so true means that guest data
  // has not reached the file.
  return backup_ != nullptr && type_ != gba::SaveType::None && !path_.empty() && backup_->dirty();
}

void BatterySave::flush_if_due(std::uint64_t guest_frame) {
  if (path_.empty() && !warned_unkept_ && type_ != gba::SaveType::None && backup_ != nullptr &&
      backup_->dirty()) {
    // Set once and never reset here, so a game that saves often gives one warning, not one per
    // frame.
    warned_unkept_ = true;
    std::fputs("[velmora:runtime] the game saved, but no save file keeps it: pass --save PATH to keep it\n",
               stderr);
  }
  // Attempts are at least 60 frames apart, about a second of guest time: after one at frame 100,
  // frame 159 returns here and frame 160 goes on. The subtraction is unsigned, so a frame number
  // below the last attempt wraps to a huge distance and does not block the flush.
  if (backup_ == nullptr || !backup_->dirty() || guest_frame - last_attempt_frame_ <= 59) {
    return;
  }
  // Recorded before the outcome is known, so a failing write also waits 60 frames before the next
  // try. The result can be ignored because the dirty flag survives a failure.
  last_attempt_frame_ = guest_frame;
  flush();
}

} // namespace velmora
