/*
 * Frames the sections of a snapshot and takes them apart again. Writing appends to the caller's
 * buffer: put_container_header once, then put_section as often as the header's count says.
 * read_container walks the same layout in one pass, checking each length against the bytes left
 * before using it, and stores views into data rather than copies, so data must outlive the
 * container.
 */
#include "persist/snapshot_container.hpp"

#include <algorithm>
#include <cstring>

#include "support/byte_stream.hpp"
#include "support/digest.hpp"

namespace velmora {

namespace {

// Magic, version, digest field, section count; then the header's CRC-32
// from version 3.
constexpr std::size_t kHeaderFields = 52;

// The 40-byte digest field: the text's first 40 characters, zero-padded.
std::array<std::uint8_t, 40> sha1_field(const std::string& text) {
  std::array<std::uint8_t, 40> field{};
  std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
  return field;
}

bool fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

} // namespace

std::size_t SectionIdHash::operator()(const SectionId& id) const {
  // FNV-1a over the four identifier bytes.
  std::uint32_t h = 2166136261u;
  for (const char c : id) {
    // The cast keeps a byte of 0x80 or above from being sign-extended where char is signed; the
    // product wraps modulo 2^32, as FNV-1a expects.
    h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
  }
  return h;
}

void put_container_header(std::vector<std::uint8_t>& out, const std::string& rom_sha1,
                          std::uint32_t section_count) {
  const std::size_t start = out.size();
  ByteWriter w(out);
  w.bytes({reinterpret_cast<const std::uint8_t*>(kSnapshotMagic.data()), kSnapshotMagic.size()});
  w.u32(kSnapshotVersion);
  w.bytes(sha1_field(rom_sha1));
  w.u32(section_count);
  w.u32(crc32({out.data() + start, kHeaderFields}));
}

// payload must not view into out: appending can move the buffer, and payload is read again for the
// checksum. A 24-byte payload gives a 36-byte section: id at 0, length at 4, checksum at 8,
// payload from 12.
void put_section(std::vector<std::uint8_t>& out, const SectionId& id, std::span<const std::uint8_t> payload) {
  const std::size_t start = out.size();
  ByteWriter w(out);
  w.bytes({reinterpret_cast<const std::uint8_t*>(id.data()), id.size()});
  w.u32(static_cast<std::uint32_t>(payload.size()));
  w.u32(0); // the checksum, once the payload is in
  w.bytes(payload);
  // Over the id and the length as well: a damaged one reads as damage.
  const std::uint32_t crc = crc32_update(crc32({out.data() + start, 8}), payload);
  store_le32(out.data() + start + 8, crc);
}

bool read_container(const std::uint8_t* data, std::size_t size, const std::string& rom_sha1,
                    SnapshotContainer& container, std::string& error) {
  container = {};
  if (data == nullptr || size == 0) {
    return fail(error, "snapshot: empty/unreadable memory state");
  }
  if (size < 4 || std::memcmp(data, kSnapshotMagic.data(), kSnapshotMagic.size()) != 0) {
    return fail(error, "snapshot: bad magic (not a GBAS file)");
  }
  // A file of 4 to 7 bytes has no complete version field and is reported as version 0.
  const std::uint32_t version = size >= 8 ? load_le32(data + 4) : 0;
  if (version < 1 || version > kSnapshotVersion) {
    return fail(error, "snapshot: version mismatch (file v" + std::to_string(version) + ", runtime v" +
                           std::to_string(kSnapshotVersion) + ")");
  }
  const bool checksummed = version >= kFirstChecksummedVersion;
  const std::size_t header_size = checksummed ? kHeaderFields + 4 : kHeaderFields;
  if (checksummed) {
    // The digest is only compared once the header is known to be intact.
    if (size < header_size) {
      return fail(error, "snapshot: truncated header");
    }
    if (crc32({data, kHeaderFields}) != load_le32(data + kHeaderFields)) {
      return fail(error, "snapshot: the header is damaged (checksum mismatch)");
    }
  }
  if (!rom_sha1.empty()) {
    // Compared byte for byte as text, so the same digest in another letter case counts as a
    // mismatch.
    const auto expected = sha1_field(rom_sha1);
    if (size < 48 || std::memcmp(data + 8, expected.data(), expected.size()) != 0) {
      return fail(error, "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)");
    }
  }
  if (size < header_size) {
    return fail(error, "snapshot: truncated header");
  }
  const std::size_t section_header = checksummed ? 12 : 8;
  const std::uint32_t count = load_le32(data + 48);
  std::size_t at = header_size;
  // Dividing avoids the overflow that count * section_header could cause in a 32-bit size_t. A
  // version 3 file of 92 bytes leaves 36 after the header, room for 3 section headers, so a count
  // of 4 is refused.
  if (count > (size - at) / section_header) {
    return fail(error, "snapshot: impossible section count");
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (size - at < section_header) {
      return fail(error, "snapshot: truncated section header");
    }
    SectionId id;
    std::memcpy(id.data(), data + at, 4);
    const std::uint32_t length = load_le32(data + at + 4);
    const std::size_t payload_at = at + section_header;
    // at never passes size, because each round checks length against what is left; the
    // subtractions here and above therefore cannot wrap.
    if (length > size - payload_at) {
      return fail(error, "snapshot: section overruns file");
    }
    const std::span<const std::uint8_t> payload(data + payload_at, length);
    if (checksummed && crc32_update(crc32({data + at, 8}), payload) != load_le32(data + at + 8)) {
      return fail(error, "snapshot: section " + section_name(id) + " is damaged (checksum mismatch)");
    }
    if (!container.sections.emplace(id, payload).second) {
      return fail(error, "snapshot: duplicate section");
    }
    at = payload_at + length;
  }
  if (at != size) {
    return fail(error, "snapshot: trailing container data");
  }
  // Set last: after a failure version stays 0, though sections may already hold some entries.
  container.version = version;
  return true;
}

std::string section_name(const SectionId& id) {
  std::string name;
  for (const char c : id) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    name += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return name;
}

} // namespace velmora
