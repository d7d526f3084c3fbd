#include "persist/snapshot.hpp"

#include <array>
#include <cstring>
#include <unordered_map>

#include "armv4t/register_block.hpp"
#include "gba/gba_bus.hpp"
#include "gba/gba_ppu.hpp"
#include "persist/replace_file.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/clock.hpp"
#include "support/byte_stream.hpp"
#include "support/file_bytes.hpp"

namespace velmora {

namespace {

using Bytes = std::vector<std::uint8_t>;
using SectionId = std::array<char, 4>;

constexpr SectionId kCpu{'C', 'P', 'U', '0'};
constexpr SectionId kBus{'B', 'U', 'S', '0'};
constexpr SectionId kIo{'I', 'O', '_', '0'};
constexpr SectionId kAudio{'A', 'U', 'D', '0'};
constexpr SectionId kSave{'S', 'A', 'V', '0'};
constexpr SectionId kPpu{'P', 'P', 'U', '0'};
constexpr SectionId kMeta{'M', 'E', 'T', 'A'};
constexpr SectionId kMods{'M', 'O', 'D', 'S'};
constexpr std::array<SectionId, 6> kRequired{kCpu, kBus, kIo, kAudio, kSave, kPpu};

struct SectionIdHash {
  // FNV-1a over the four identifier bytes.
  std::size_t operator()(const SectionId& id) const {
    std::uint32_t h = 2166136261u;
    for (const char c : id) {
      h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    }
    return h;
  }
};

using SectionMap = std::unordered_map<SectionId, std::span<const std::uint8_t>, SectionIdHash>;

void put_section(ByteWriter& w, const SectionId& id, const Bytes& payload) {
  w.bytes({reinterpret_cast<const std::uint8_t*>(id.data()), id.size()});
  w.u32(static_cast<std::uint32_t>(payload.size()));
  w.bytes(payload);
}

// The 40-byte digest field: the text's first 40 characters, zero-padded.
std::array<std::uint8_t, 40> sha1_field(const std::string& text) {
  std::array<std::uint8_t, 40> field{};
  std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
  return field;
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

bool fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

Bytes cpu_section() {
  Bytes out(armv4t::kRegisterBlockSize);
  armv4t::write_register_block(armv4t::g_cpu, out.data());
  serialize_call_stack(out);
  return out;
}

bool build_mods(const ProviderCatalog& catalog, Bytes& out, std::string& error) {
  ByteWriter w(out);
  w.u32(1);
  w.u32(static_cast<std::uint32_t>(catalog.size()));
  for (const SnapshotProvider& p : catalog) {
    Bytes payload;
    std::string provider_error;
    if (!p.save || !p.save(payload, provider_error)) {
      return fail(error, provider_error);
    }
    if (payload.size() > kMaxProviderPayload) {
      return fail(error, "mod state: provider payload too large");
    }
    w.u16(static_cast<std::uint16_t>(p.id.size()));
    w.bytes({reinterpret_cast<const std::uint8_t*>(p.id.data()), p.id.size()});
    w.u32(p.schema);
    w.u32(static_cast<std::uint32_t>(payload.size()));
    w.bytes(payload);
  }
  return true;
}

// One pass over a MODS payload: checks it against the catalog and, in the
// apply pass, hands each provider its payload.
bool walk_mods(std::span<const std::uint8_t> mods, const ProviderCatalog& catalog, bool apply,
               std::string& error) {
  ByteReader r(mods);
  const std::uint32_t format = r.u32();
  const std::uint32_t count = r.u32();
  if (r.exhausted() || format != 1 || count != catalog.size()) {
    return fail(error, "mod state: catalog format or provider count mismatch");
  }
  for (const SnapshotProvider& p : catalog) {
    const std::uint16_t id_length = r.u16();
    if (r.exhausted() || id_length > kMaxProviderIdLength || id_length > r.remaining()) {
      return fail(error, "mod state: invalid provider id in snapshot");
    }
    std::string id(id_length, '\0');
    r.bytes({reinterpret_cast<std::uint8_t*>(id.data()), id.size()});
    const std::uint32_t schema = r.u32();
    const std::uint32_t length = r.u32();
    if (r.exhausted() || length > kMaxProviderPayload || length > r.remaining()) {
      return fail(error, "mod state: invalid provider payload length");
    }
    if (id != p.id || schema != p.schema) {
      return fail(error, "mod state: provider catalog/schema mismatch");
    }
    const std::size_t at = mods.size() - r.remaining();
    const std::span<const std::uint8_t> payload = mods.subspan(at, length);
    r.skip(length);
    if (apply) {
      if (p.apply) {
        p.apply(payload);
      }
    } else if (p.validate) {
      std::string provider_error;
      if (!p.validate(payload, provider_error)) {
        return fail(error, provider_error.empty() ? "mod state: provider payload rejected" : provider_error);
      }
    }
  }
  if (r.has_more()) {
    return fail(error, "mod state: trailing data in MODS section");
  }
  return true;
}

// Container and catalog checks; fills `sections` and the version.
bool index_sections(const std::uint8_t* data, std::size_t size, const SnapshotContext& context,
                    SectionMap& sections, std::uint32_t& version, std::string& error) {
  if (context.bus == nullptr || context.ppu == nullptr) {
    return fail(error, "snapshot: bus/ppu not wired");
  }
  if (data == nullptr || size == 0) {
    return fail(error, "snapshot: empty/unreadable memory state");
  }
  if (size < 4 || std::memcmp(data, "GBAS", 4) != 0) {
    return fail(error, "snapshot: bad magic (not a GBAS file)");
  }
  version = size >= 8 ? le32(data + 4) : 0;
  if (version != 1 && version != 2) {
    return fail(error, "snapshot: version mismatch (file v" + std::to_string(version) + ", runtime v" +
                           std::to_string(kSnapshotVersion) + ")");
  }
  if (!context.rom_sha1.empty()) {
    const auto expected = sha1_field(context.rom_sha1);
    if (size < 48 || std::memcmp(data + 8, expected.data(), expected.size()) != 0) {
      return fail(error, "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)");
    }
  }
  if (size < kSnapshotHeaderSize) {
    return fail(error, "snapshot: truncated header");
  }
  const std::uint32_t count = le32(data + 48);
  std::size_t at = kSnapshotHeaderSize;
  if (count > (size - at) / 8) {
    return fail(error, "snapshot: impossible section count");
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (size - at < 8) {
      return fail(error, "snapshot: truncated section header");
    }
    SectionId id;
    std::memcpy(id.data(), data + at, 4);
    const std::uint32_t length = le32(data + at + 4);
    at += 8;
    if (length > size - at) {
      return fail(error, "snapshot: section overruns file");
    }
    if (!sections.emplace(id, std::span<const std::uint8_t>(data + at, length)).second) {
      return fail(error, "snapshot: duplicate section");
    }
    at += length;
  }
  if (at != size) {
    return fail(error, "snapshot: trailing container data");
  }
  for (const SectionId& id : kRequired) {
    if (!sections.contains(id)) {
      return fail(error, "snapshot: missing required section");
    }
  }
  if (version == 1 && (count != 7 || !sections.contains(kMeta))) {
    return fail(error, "snapshot: unsupported legacy v1 section catalog");
  }
  const bool providers = context.providers != nullptr && !context.providers->empty();
  if (providers && version == 1) {
    return fail(error, "snapshot: legacy v1 has no MODS migration for active mod catalog");
  }
  if (providers && !sections.contains(kMods)) {
    return fail(error, "snapshot: missing MODS section for active mod catalog");
  }
  if (const auto mods = sections.find(kMods); mods != sections.end()) {
    static const ProviderCatalog kNone;
    const ProviderCatalog& catalog = providers ? *context.providers : kNone;
    std::string mods_error;
    if (!walk_mods(mods->second, catalog, false, mods_error)) {
      return fail(error, mods_error.empty() ? "snapshot: MODS preflight failed" : mods_error);
    }
  }
  return true;
}

void restore_cpu(std::span<const std::uint8_t> payload) {
  if (payload.size() < armv4t::kRegisterBlockSize) {
    armv4t::g_cpu = armv4t::CpuState{};
    deserialize_call_stack(nullptr, 0);
    return;
  }
  armv4t::g_cpu = armv4t::read_register_block(payload.data());
  const std::span<const std::uint8_t> stack = payload.subspan(armv4t::kRegisterBlockSize);
  deserialize_call_stack(stack.data(), stack.size());
}

} // namespace

bool write_snapshot(const SnapshotContext& context, std::vector<std::uint8_t>* out, std::string& error) {
  if (out == nullptr) {
    return fail(error, "snapshot: output buffer not provided");
  }
  if (context.bus == nullptr || context.ppu == nullptr) {
    return fail(error, "snapshot: bus/ppu not wired");
  }
  const bool providers = context.providers != nullptr && !context.providers->empty();
  Bytes mods;
  if (providers && !build_mods(*context.providers, mods, error)) {
    return false;
  }
  // The devices' sections describe them at the CPU's time.
  runtime_apply_pending();

  out->clear();
  ByteWriter w(*out);
  w.bytes({reinterpret_cast<const std::uint8_t*>("GBAS"), 4});
  w.u32(kSnapshotVersion);
  w.bytes(sha1_field(context.rom_sha1));
  w.u32(providers ? 8 : 7);
  put_section(w, kCpu, cpu_section());
  Bytes payload;
  context.bus->serialize(payload);
  put_section(w, kBus, payload);
  payload.clear();
  context.bus->io.serialize(payload);
  put_section(w, kIo, payload);
  payload.clear();
  context.bus->apu.serialize(payload);
  put_section(w, kAudio, payload);
  payload.clear();
  ByteWriter save(payload);
  context.bus->backup.serialize(save);
  put_section(w, kSave, payload);
  payload.clear();
  context.ppu->serialize(payload);
  put_section(w, kPpu, payload);
  payload.clear();
  ByteWriter meta(payload);
  for (const std::uint64_t* counter : {context.steps, context.cycles, context.frames}) {
    meta.u64(counter != nullptr ? *counter : 0);
  }
  put_section(w, kMeta, payload);
  if (providers) {
    put_section(w, kMods, mods);
  }
  return true;
}

bool read_snapshot(const std::uint8_t* data, std::size_t size, const SnapshotContext& context,
                   std::string& error) {
  SectionMap sections;
  std::uint32_t version = 0;
  if (!index_sections(data, size, context, sections, version, error)) {
    return false;
  }
  gba::GbaBus& bus = *context.bus;
  restore_cpu(sections[kCpu]);
  const auto bus_section = sections[kBus];
  bus.deserialize(bus_section.data(), bus_section.size());
  const auto io_section = sections[kIo];
  bus.io.deserialize(io_section.data(), io_section.size());
  bus.refresh_from_io();
  bus.apu.deserialize(sections[kAudio]);
  ByteReader save(sections[kSave]);
  bus.backup.deserialize(save);
  const auto ppu_section = sections[kPpu];
  context.ppu->deserialize(ppu_section.data(), ppu_section.size());
  if (const auto meta = sections.find(kMeta); meta != sections.end()) {
    ByteReader r(meta->second);
    for (std::uint64_t* counter : {context.steps, context.cycles, context.frames}) {
      const std::uint64_t value = r.u64();
      if (counter != nullptr) {
        *counter = value;
      }
    }
  }
  runtime_resume_after_restore();
  if (const auto mods = sections.find(kMods);
      mods != sections.end() && context.providers != nullptr && !context.providers->empty()) {
    std::string ignored;
    walk_mods(mods->second, *context.providers, true, ignored); // validated above
  }
  return true;
}

bool save_snapshot_file(const std::string& path, const SnapshotContext& context, std::string& error) {
  Bytes bytes;
  if (!write_snapshot(context, &bytes, error)) {
    return false;
  }
  switch (const ReplaceFailure failure = replace_file(path, bytes)) {
  case ReplaceFailure::None:
    return true;
  case ReplaceFailure::Open:
    return fail(error, "snapshot: cannot open for write: " + path);
  case ReplaceFailure::Write:
    return fail(error, "snapshot: write failed: " + path);
  default:
    return fail(error, "snapshot: " + replace_failure_text(failure, path));
  }
}

bool load_snapshot_file(const std::string& path, const SnapshotContext& context, std::string& error) {
  Bytes bytes;
  switch (read_file_bytes(path, bytes, kMaxSnapshotFileSize)) {
  case ReadFailure::None:
    break;
  case ReadFailure::Open:
    return fail(error, "snapshot: cannot open for read: " + path);
  case ReadFailure::Size:
    return fail(error, "snapshot: empty/unreadable: " + path);
  case ReadFailure::Read:
    return fail(error, "snapshot: read failed: " + path);
  case ReadFailure::NotRegular:
    return fail(error, "snapshot: not a regular file: " + path);
  case ReadFailure::TooLarge:
    return fail(error, "snapshot: larger than " + std::to_string(kMaxSnapshotFileSize) + " bytes: " + path);
  }
  if (bytes.empty()) {
    return fail(error, "snapshot: empty/unreadable: " + path);
  }
  return read_snapshot(bytes.data(), bytes.size(), context, error);
}

} // namespace velmora
