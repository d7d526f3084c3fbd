#pragma once
// The "GBAS" container of a snapshot: a header (magic, version, the ROM's
// SHA-1 as text, the section count) and the sections, each a four-character
// id, a length and the payload. From version 3 the header and every
// section carry a CRC-32, so a damaged file is refused instead of being
// restored into a machine that never existed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

// The first bytes of every snapshot file.
inline constexpr std::string_view kSnapshotMagic = "GBAS";
inline constexpr std::uint32_t kSnapshotVersion = 3;
// The versions before 3 have no checksums.
inline constexpr std::uint32_t kFirstChecksummedVersion = 3;

using SectionId = std::array<char, 4>;

struct SectionIdHash {
  std::size_t operator()(const SectionId& id) const;
};

using SectionMap = std::unordered_map<SectionId, std::span<const std::uint8_t>, SectionIdHash>;

struct SnapshotContainer {
  std::uint32_t version = 0;
  SectionMap sections; // views into the bytes read
};

// Starts a container of `section_count` sections in the current version.
void put_container_header(std::vector<std::uint8_t>& out, const std::string& rom_sha1,
                          std::uint32_t section_count);

void put_section(std::vector<std::uint8_t>& out, const SectionId& id, std::span<const std::uint8_t> payload);

// Checks the header, the sections' bounds and checksums and the ROM digest
// (unless `rom_sha1` is empty), and indexes the sections.
bool read_container(const std::uint8_t* data, std::size_t size, const std::string& rom_sha1,
                    SnapshotContainer& container, std::string& error);

// The id for messages; bytes that are not printable show as '?'.
std::string section_name(const SectionId& id);

} // namespace velmora
