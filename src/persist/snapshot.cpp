/*
 * Turns the state of the running machine into one sectioned byte buffer and puts such a buffer
 * back. Saving gathers the provider payloads first, because they can fail, then brings the machine
 * up to date and appends one section per unit. Loading checks the container, each section's length
 * and the provider records before it changes any state, then restores the units in a fixed order
 * and the providers last. The CPU registers and the call stack are global state, so the context
 * carries pointers for the bus, the picture unit and the counters but none for the CPU. The two
 * file functions wrap the in-memory ones.
 */
#include "persist/snapshot.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "armv4t/register_block.hpp"
#include "gba/gba_bus.hpp"
#include "gba/gba_ppu.hpp"
#include "persist/replace_file.hpp"
#include "persist/snapshot_container.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/clock.hpp"
#include "support/byte_stream.hpp"
#include "support/file_bytes.hpp"

namespace velmora {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr SectionId kCpu{'C', 'P', 'U', '0'};
constexpr SectionId kBus{'B', 'U', 'S', '0'};
constexpr SectionId kIo{'I', 'O', '_', '0'};
constexpr SectionId kAudio{'A', 'U', 'D', '0'};
constexpr SectionId kSave{'S', 'A', 'V', '0'};
constexpr SectionId kPpu{'P', 'P', 'U', '0'};
constexpr SectionId kMeta{'M', 'E', 'T', 'A'};
constexpr SectionId kMods{'M', 'O', 'D', 'S'};
// META and MODS are left out: META may be missing, and MODS is demanded only when the context has
// providers.
constexpr std::array<SectionId, 6> kRequired{kCpu, kBus, kIo, kAudio, kSave, kPpu};
constexpr std::size_t kMetaSize = 3 * 8; // steps, cycles, frames

bool fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

Bytes cpu_section() {
  // The register block has a fixed size and comes first, so restore_cpu finds the call stack at
  // offset kRegisterBlockSize. Changing this order breaks layout_size and restore_cpu too.
  Bytes out(armv4t::kRegisterBlockSize);
  armv4t::write_register_block(armv4t::g_cpu, out.data());
  serialize_call_stack(out);
  return out;
}

// Writes a format number and a provider count, then one record per provider: id length, id,
// schema, payload length, payload. A provider with a 3-character id and a 10-byte payload takes 2
// + 3 + 4 + 4 + 10 = 23 bytes, which makes a 31-byte section with the 8 bytes in front. walk_mods
// reads the same fields in the same order, so the two must change together.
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
    // The same limit is applied by walk_mods, so a larger payload would give a snapshot that
    // cannot be loaded again. Exactly kMaxProviderPayload bytes still pass.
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
  // The loop below runs over the catalog and not over the stored count, so the two must be equal
  // before it starts.
  if (r.exhausted() || format != 1 || count != catalog.size()) {
    return fail(error, "mod state: catalog format or provider count mismatch");
  }
  // Records are matched by position: the same providers in a different order fail the id
  // comparison.
  for (const SnapshotProvider& p : catalog) {
    const std::uint16_t id_length = r.u16();
    // The length is bounded before the string is allocated and filled from it.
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
    // Turns the reader's position into an offset, so the payload is a view and is not copied. In a
    // 31-byte section with one 3-character id and a 10-byte payload, 10 bytes remain here, so the
    // view starts at 31 - 10 = 21.
    const std::size_t at = mods.size() - r.remaining();
    const std::span<const std::uint8_t> payload = mods.subspan(at, length);
    r.skip(length);
    // A provider without a validate function has its payload accepted on id, schema and length
    // alone, and one without an apply function is passed over.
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

// The length a machine section's layout gives it, its counts read from the
// section itself; nothing when a count is out of range.
std::optional<std::size_t> layout_size(const SectionId& id, std::span<const std::uint8_t> payload) {
  if (id == kCpu) {
    // The offset is clamped because subspan past the end is undefined. A section shorter than the
    // register block then yields an empty stack view, and it is still refused, since its layout is
    // at least kRegisterBlockSize.
    const auto stack =
        call_stack_snapshot_size(payload.subspan(std::min(payload.size(), armv4t::kRegisterBlockSize)));
    return stack ? std::optional(armv4t::kRegisterBlockSize + *stack) : std::nullopt;
  }
  if (id == kBus) {
    return gba::GbaBus::kSnapshotSize;
  }
  if (id == kIo) {
    return gba::GbaIo::snapshot_size(payload);
  }
  if (id == kAudio) {
    return gba::GbaApu::snapshot_size(payload);
  }
  if (id == kSave) {
    return gba::GbaBackup::snapshot_size(payload);
  }
  if (id == kPpu) {
    return gba::GbaPpu::kSnapshotSize;
  }
  return kMetaSize; // META
}

// Every machine section holds its whole layout: a short one would leave
// the rest of its unit zeroed. Versions before 3 may carry bytes after it,
// which were always ignored.
bool check_layouts(const SnapshotContainer& container, std::string& error) {
  // MODS is not in this list because walk_mods checks its structure.
  for (const SectionId& id : {kCpu, kBus, kIo, kAudio, kSave, kPpu, kMeta}) {
    const auto found = container.sections.find(id);
    if (found == container.sections.end()) {
      continue; // META may be absent
    }
    const std::size_t size = found->second.size();
    const auto layout = layout_size(id, found->second);
    const std::string name = "snapshot: section " + section_name(id);
    if (!layout) {
      return fail(error, name + " holds a count out of range");
    }
    if (size < *layout) {
      return fail(error, name + " is " + std::to_string(size) + " bytes, shorter than its layout (" +
                             std::to_string(*layout) + " bytes)");
    }
    // For META, whose layout is 24 bytes, a 20-byte section is refused in every version, while a
    // 32-byte one passes in version 2 and is refused in version 3.
    if (size > *layout && container.version >= kFirstChecksummedVersion) {
      return fail(error, name + " is " + std::to_string(size) + " bytes, longer than its layout (" +
                             std::to_string(*layout) + " bytes)");
    }
  }
  return true;
}

// Container, catalog and layout checks: after them nothing can fail.
bool check_snapshot(const std::uint8_t* data, std::size_t size, const SnapshotContext& context,
                    SnapshotContainer& container, std::string& error) {
  // read_snapshot dereferences both pointers without another test, so this check has to stay ahead
  // of the restore.
  if (context.bus == nullptr || context.ppu == nullptr) {
    return fail(error, "snapshot: bus/ppu not wired");
  }
  if (!read_container(data, size, context.rom_sha1, container, error)) {
    return false;
  }
  const SectionMap& sections = container.sections;
  for (const SectionId& id : kRequired) {
    if (!sections.contains(id)) {
      return fail(error, "snapshot: missing required section");
    }
  }
  // The six required sections are known to be present here, so seven sections with META among them
  // leaves no room for MODS or an unknown id.
  if (container.version == 1 && (sections.size() != 7 || !sections.contains(kMeta))) {
    return fail(error, "snapshot: unsupported legacy v1 section catalog");
  }
  const bool providers = context.providers != nullptr && !context.providers->empty();
  if (providers && container.version == 1) {
    return fail(error, "snapshot: legacy v1 has no MODS migration for active mod catalog");
  }
  if (providers && !sections.contains(kMods)) {
    return fail(error, "snapshot: missing MODS section for active mod catalog");
  }
  if (!check_layouts(container, error)) {
    return false;
  }
  // A MODS section is checked even when no provider is active. It must then match the empty
  // catalog, so a snapshot that holds provider records is refused.
  if (const auto mods = sections.find(kMods); mods != sections.end()) {
    // Static so that the reference below stays valid, and so that both branches of the conditional
    // are lvalues and the active catalog is not copied.
    static const ProviderCatalog kNone;
    const ProviderCatalog& catalog = providers ? *context.providers : kNone;
    std::string mods_error;
    if (!walk_mods(mods->second, catalog, false, mods_error)) {
      return fail(error, mods_error.empty() ? "snapshot: MODS preflight failed" : mods_error);
    }
  }
  return true;
}

// The section's length is checked: the register block and the call stack.
void restore_cpu(std::span<const std::uint8_t> payload) {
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
  // Done before the output is cleared: when a provider fails, the caller's buffer keeps its old
  // contents.
  if (providers && !build_mods(*context.providers, mods, error)) {
    return false;
  }
  // The devices' sections describe them at the CPU's time.
  runtime_apply_pending();

  out->clear();
  // The count must equal the number of put_section calls below: six machine sections and META make
  // 7, and MODS makes 8.
  put_container_header(*out, context.rom_sha1, providers ? 8 : 7);
  put_section(*out, kCpu, cpu_section());
  Bytes payload;
  context.bus->serialize(payload);
  put_section(*out, kBus, payload);
  // One buffer serves several sections, so it is emptied between them to keep one unit's bytes out
  // of the next section.
  payload.clear();
  context.bus->io.serialize(payload);
  put_section(*out, kIo, payload);
  payload.clear();
  context.bus->apu.serialize(payload);
  put_section(*out, kAudio, payload);
  payload.clear();
  ByteWriter save(payload);
  context.bus->backup.serialize(save);
  put_section(*out, kSave, payload);
  payload.clear();
  context.ppu->serialize(payload);
  put_section(*out, kPpu, payload);
  payload.clear();
  ByteWriter meta(payload);
  // An absent counter is stored as 0, which keeps META at kMetaSize and each counter at its fixed
  // place.
  for (const std::uint64_t* counter : {context.steps, context.cycles, context.frames}) {
    meta.u64(counter != nullptr ? *counter : 0);
  }
  put_section(*out, kMeta, payload);
  if (providers) {
    put_section(*out, kMods, mods);
  }
  return true;
}

bool read_snapshot(const std::uint8_t* data, std::size_t size, const SnapshotContext& context,
                   std::string& error) {
  // The sections are views into `data`, which must stay alive and unchanged until this function
  // returns.
  SnapshotContainer container;
  if (!check_snapshot(data, size, context, container, error)) {
    return false;
  }
  SectionMap& sections = container.sections;
  gba::GbaBus& bus = *context.bus;
  // Indexing the map would insert an empty view for a missing id. That cannot happen for the
  // required sections, which check_snapshot has found; META and MODS are looked up with find
  // instead.
  restore_cpu(sections[kCpu]);
  const auto bus_section = sections[kBus];
  bus.deserialize(bus_section.data(), bus_section.size());
  const auto io_section = sections[kIo];
  bus.io.deserialize(io_section.data(), io_section.size());
  // Comes after both the bus and its io have been restored, so that it works from the loaded io
  // state and not from the previous one.
  bus.refresh_from_io();
  bus.apu.deserialize(sections[kAudio]);
  ByteReader save(sections[kSave]);
  bus.backup.deserialize(save);
  const auto ppu_section = sections[kPpu];
  context.ppu->deserialize(ppu_section.data(), ppu_section.size());
  // Without a META section the counters keep their current values.
  if (const auto meta = sections.find(kMeta); meta != sections.end()) {
    ByteReader r(meta->second);
    for (std::uint64_t* counter : {context.steps, context.cycles, context.frames}) {
      // The value is read even when its counter is absent, so the next one still comes from its
      // own eight bytes: with no steps pointer, cycles is still taken from bytes 8 to 15.
      const std::uint64_t value = r.u64();
      if (counter != nullptr) {
        *counter = value;
      }
    }
  }
  runtime_resume_after_restore();
  // Providers come last, so their apply functions run against a machine that is already restored.
  if (const auto mods = sections.find(kMods);
      mods != sections.end() && context.providers != nullptr && !context.providers->empty()) {
    std::string ignored;
    walk_mods(mods->second, *context.providers, true, ignored); // validated above
  }
  return true;
}

bool save_snapshot_file(const std::string& path, const SnapshotContext& context, std::string& error,
                        AtLink at_link) {
  Bytes bytes;
  // The snapshot is complete in memory before the path is touched, so a failure here leaves an
  // existing file alone.
  if (!write_snapshot(context, &bytes, error)) {
    return false;
  }
  switch (const ReplaceFailure failure = replace_file(path, bytes, {}, at_link)) {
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
  // Catches a read that succeeded but returned no bytes, with the same message as a size failure.
  if (bytes.empty()) {
    return fail(error, "snapshot: empty/unreadable: " + path);
  }
  return read_snapshot(bytes.data(), bytes.size(), context, error);
}

} // namespace velmora
