#pragma once
// Whole-machine snapshots: the sections of the "GBAS" container
// (snapshot_container.hpp) for the CPU, bus, I/O, sound, save media,
// picture unit, run counters and extension providers, written to memory or
// to a file and read back after a full validation (checksums, catalog,
// each section's layout), so a rejected snapshot leaves the machine
// untouched.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "persist/replace_file.hpp"

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace velmora {

inline constexpr std::size_t kMaxProviderIdLength = 64;
inline constexpr std::uint32_t kMaxProviderPayload = 4 * 1024 * 1024;
// Far above any machine's snapshot; a file past it is not one of ours.
inline constexpr std::uint64_t kMaxSnapshotFileSize = 64ull * 1024 * 1024;

// State an extension keeps beside the machine.
struct SnapshotProvider {
  std::string id;
  std::uint32_t schema = 0;
  std::function<bool(std::vector<std::uint8_t>& out, std::string& error)> save;
  std::function<bool(std::span<const std::uint8_t> payload, std::string& error)> validate;
  std::function<void(std::span<const std::uint8_t> payload)> apply;
};

using ProviderCatalog = std::vector<SnapshotProvider>;

// What a snapshot is taken of and restored into. Any counter may be absent.
struct SnapshotContext {
  gba::GbaBus* bus = nullptr;
  gba::GbaPpu* ppu = nullptr;
  std::string rom_sha1; // empty: no check on load
  std::uint64_t* steps = nullptr;
  std::uint64_t* cycles = nullptr;
  std::uint64_t* frames = nullptr;
  const ProviderCatalog* providers = nullptr;
};

// Builds a snapshot of the machine (brought up to date first) in `out`.
bool write_snapshot(const SnapshotContext& context, std::vector<std::uint8_t>* out, std::string& error);

// Validates the whole snapshot, then restores it.
bool read_snapshot(const std::uint8_t* data, std::size_t size, const SnapshotContext& context,
                   std::string& error);

// write_snapshot into a file, through a sibling temporary file so a failed
// write leaves an existing file as it was.
bool save_snapshot_file(const std::string& path, const SnapshotContext& context, std::string& error,
                        AtLink at_link = AtLink::WriteThrough);

bool load_snapshot_file(const std::string& path, const SnapshotContext& context, std::string& error);

} // namespace velmora
