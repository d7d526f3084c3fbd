// Whole-machine snapshots: a restored machine goes on exactly as the one
// that was saved, every container error has its text and leaves the
// machine as it was, and a failed file write keeps the old file.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "busy_game.hpp"
#include "format2_interrupts_state.hpp"
#include "interrupts.hpp"
#include "persist/snapshot.hpp"
#include "runtime/clock.hpp"
#include "runtime/machine_step.hpp"
#include "runtime/minimal_bios.hpp"
#include "sound.hpp"
#include "support/digest.hpp"
#include "temp_dir.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kSha1 = "0123456789abcdef0123456789abcdef01234567";

class Snapshots : public ::testing::Test {
protected:
  explicit Snapshots(std::span<const std::uint8_t> rom = busy_game)
      : machine_(Bytes(rom.begin(), rom.end()), minimal_bios_image()) {
    context_.bus = machine_.bus.get();
    context_.ppu = &machine_.ppu;
    context_.rom_sha1 = kSha1;
    context_.steps = &steps_;
    context_.cycles = &g_runtime_clock.cycles_elapsed;
    context_.frames = &frames_;
  }

  void run(std::uint64_t steps) {
    std::uint64_t done = 0;
    while (done < steps) {
      done += machine_run(steps - done);
    }
    steps_ += steps;
  }

  Bytes snapshot() {
    Bytes out;
    std::string error;
    EXPECT_TRUE(write_snapshot(context_, &out, error)) << error;
    return out;
  }

  bool restore(const Bytes& bytes, std::string& error) {
    return read_snapshot(bytes.data(), bytes.size(), context_, error);
  }

  test::TestMachine machine_;
  SnapshotContext context_;
  std::uint64_t steps_ = 0;
  std::uint64_t frames_ = 7;
};

// A snapshot as the writer builds it, for crafting broken ones: from
// version 3 with a CRC-32 after the header and after each section's length,
// before it the bare layout the earlier writer produced.
struct Container {
  std::uint32_t version = 3;
  std::string sha1 = kSha1;
  std::vector<std::pair<std::string, Bytes>> sections;
  std::optional<std::uint32_t> count; // the header's count when it lies

  Bytes bytes() const {
    const bool checksummed = version >= 3;
    Bytes out{'G', 'B', 'A', 'S'};
    auto u32 = [&out](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
      }
    };
    u32(version);
    Bytes field(40, 0);
    std::memcpy(field.data(), sha1.data(), std::min<std::size_t>(sha1.size(), 40));
    out.insert(out.end(), field.begin(), field.end());
    u32(count.value_or(static_cast<std::uint32_t>(sections.size())));
    if (checksummed) {
      u32(crc32(out));
    }
    for (const auto& [id, payload] : sections) {
      const std::size_t start = out.size();
      out.insert(out.end(), id.begin(), id.end());
      u32(static_cast<std::uint32_t>(payload.size()));
      if (checksummed) {
        u32(crc32_update(crc32({out.data() + start, 8}), payload));
      }
      out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
  }
};

// The sections of a well-formed snapshot of any version, in order.
Container parse(const Bytes& snapshot) {
  Container c;
  auto u32 = [&snapshot](std::size_t at) {
    return std::uint32_t{snapshot.at(at)} | (std::uint32_t{snapshot.at(at + 1)} << 8) |
           (std::uint32_t{snapshot.at(at + 2)} << 16) | (std::uint32_t{snapshot.at(at + 3)} << 24);
  };
  c.version = u32(4);
  c.sha1.assign(snapshot.begin() + 8, snapshot.begin() + 48);
  c.sha1.erase(c.sha1.find_last_not_of('\0') + 1);
  const bool checksummed = c.version >= 3;
  const std::uint32_t count = u32(48);
  std::size_t at = checksummed ? 56 : 52;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string id(snapshot.begin() + static_cast<std::ptrdiff_t>(at),
                         snapshot.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const std::uint32_t length = u32(at + 4);
    at += checksummed ? 12 : 8;
    c.sections.emplace_back(id, Bytes(snapshot.begin() + static_cast<std::ptrdiff_t>(at),
                                      snapshot.begin() + static_cast<std::ptrdiff_t>(at + length)));
    at += length;
  }
  return c;
}

// The snapshot without the one field that follows the host's wall clock:
// the cartridge clock's seconds in the bus section.
Bytes comparable(const Bytes& snapshot) {
  Container c = parse(snapshot);
  constexpr std::size_t kMemories =
      gba::kEwramSize + gba::kIwramSize + gba::kPaletteSize + gba::kVramSize + gba::kOamSize;
  constexpr std::size_t kClockSeconds = kMemories + 13 + 33; // after the bus words and the clock's registers
  Bytes& bus = c.sections.at(1).second;
  if (bus.size() >= kClockSeconds + 8) {
    std::fill_n(bus.begin() + kClockSeconds, 8, 0);
  }
  return c.bytes();
}

TEST_F(Snapshots, HeaderAndSectionsAreLaidOutInOrder) {
  run(50'000);
  const Bytes s = snapshot();
  ASSERT_GE(s.size(), 56u);
  EXPECT_EQ(std::string(s.begin(), s.begin() + 4), "GBAS");
  EXPECT_EQ(s[4], 3);
  EXPECT_EQ(std::string(s.begin() + 8, s.begin() + 48), kSha1);
  const Container c = parse(s);
  std::string ids;
  for (const auto& [id, payload] : c.sections) {
    ids += id + " ";
  }
  EXPECT_EQ(ids, "CPU0 BUS0 IO_0 AUD0 SAV0 PPU0 META ");
  EXPECT_EQ(c.bytes(), s); // the checksums where they belong, nothing after the last section
  const Bytes& cpu = c.sections[0].second;
  ASSERT_GE(cpu.size(), 184u);
  EXPECT_EQ(cpu[60] | (cpu[61] << 8) | (cpu[62] << 16) | (cpu[63] << 24),
            static_cast<int>(armv4t::g_cpu.R[15])); // R15 is the 16th word of the register block
  const Bytes& meta = c.sections[6].second;
  ASSERT_EQ(meta.size(), 24u);
  EXPECT_EQ(meta[0] | (meta[1] << 8) | (meta[2] << 16), 50'000);
  EXPECT_EQ(meta[16], 7);
}

// The machine after a restore goes on exactly as the saved one did: the
// snapshots taken M steps later are byte-identical, memory, devices,
// counters and all.
struct RoundTripCase {
  const char* name;
  std::span<const std::uint8_t> rom;
  std::uint64_t before, after;
};

class RoundTrip : public Snapshots, public ::testing::WithParamInterface<RoundTripCase> {
protected:
  RoundTrip() : Snapshots(GetParam().rom) {}
};

TEST_P(RoundTrip, RestoredMachineGoesOnIdentically) {
  run(GetParam().before);
  const Bytes saved = snapshot();
  run(GetParam().after);
  const Bytes first = snapshot();
  const std::uint64_t first_steps = steps_;
  run(12'345); // somewhere else entirely
  std::string error;
  ASSERT_TRUE(restore(saved, error)) << error;
  EXPECT_EQ(steps_, GetParam().before);
  run(GetParam().after);
  EXPECT_EQ(steps_, first_steps);
  EXPECT_EQ(comparable(snapshot()), comparable(first));
}

INSTANTIATE_TEST_SUITE_P(Roms, RoundTrip,
                         ::testing::Values(RoundTripCase{"busy_game", busy_game, 400'000, 300'000},
                                           RoundTripCase{"sound", sound, 150'000, 200'000},
                                           RoundTripCase{"interrupts", interrupts, 200'000, 200'000}),
                         [](const auto& p) { return std::string(p.param.name); });

class IoExtension : public Snapshots {
protected:
  IoExtension() : Snapshots(interrupts) {}
};

// The I/O section's extension (timer start delays, the interrupt line, the
// DMA value latches) follows the earlier layout with its version byte: a
// section without it still loads, one of an unknown version does not.
TEST_F(IoExtension, FollowsTheEarlierLayoutWithItsVersion) {
  run(200'000); // past the DMA and the interrupts
  const Bytes saved = snapshot();
  Container c = parse(saved);
  Bytes& io = c.sections.at(2).second;
  ASSERT_EQ(c.sections.at(2).first, "IO_0");
  ASSERT_EQ(io.size(), gba::GbaIo::kBaseSnapshotSize + gba::GbaIo::kExtensionSize);
  EXPECT_EQ(io[gba::GbaIo::kBaseSnapshotSize], gba::GbaIo::kExtensionVersion);
  std::string error;
  io[gba::GbaIo::kBaseSnapshotSize] = gba::GbaIo::kExtensionVersion + 1;
  EXPECT_FALSE(restore(c.bytes(), error));
  EXPECT_NE(error.find("IO_0"), std::string::npos) << error;
  io.resize(gba::GbaIo::kBaseSnapshotSize);
  ASSERT_TRUE(restore(c.bytes(), error)) << error;
  ASSERT_TRUE(restore(saved, error)) << error;
  EXPECT_EQ(snapshot(), saved);
}

TEST_F(Snapshots, SaveChipMidCommandIsRestored) {
  gba::GbaBus& bus = *machine_.bus;
  bus.backup.configure_flash(0x10000);
  run(10'000);
  // The unlock sequence: the chip now waits for a command.
  bus.write8(0x0E005555, 0xAA);
  bus.write8(0x0E002AAA, 0x55);
  const Bytes saved = snapshot();
  auto program_byte = [&bus] {
    bus.write8(0x0E005555, 0xA0); // byte program, then the byte
    bus.write8(0x0E000123, 0x5A);
    return bus.read8(0x0E000123);
  };
  bus.backup.configure_flash(0x10000); // a fresh chip ignores the command
  EXPECT_EQ(program_byte(), 0xFF);
  std::string error;
  ASSERT_TRUE(restore(saved, error)) << error;
  EXPECT_EQ(program_byte(), 0x5A);
}

TEST_F(Snapshots, RejectedSnapshotsSayWhyAndLeaveTheMachineAlone) {
  run(80'000);
  const Bytes good = snapshot();
  run(5'000); // the machine moves on: a restore would show
  const Bytes current = snapshot();
  const Container base = parse(good);
  auto with = [&base](auto change) {
    Container c = base;
    change(c);
    return c.bytes();
  };
  auto truncated = [&good](std::size_t size) { return Bytes(good.begin(), good.begin() + size); };
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  Bytes v1_eight = with([](Container& c) {
    c.version = 1;
    c.sections.emplace_back("MODS", Bytes(8, 0));
  });
  Container ten = base;
  ten.count = 10; // ten section headers cannot fit in what follows the header
  ten.sections.clear();
  ten.sections.emplace_back("CPU0", Bytes(40, 0));
  const Case cases[] = {
      {"empty", {}, "snapshot: empty/unreadable memory state"},
      {"three bytes", {'G', 'B', 'A'}, "snapshot: bad magic (not a GBAS file)"},
      {"version 4", with([](Container& c) { c.version = 4; }),
       "snapshot: version mismatch (file v4, runtime v3)"},
      {"version 0", with([](Container& c) { c.version = 0; }),
       "snapshot: version mismatch (file v0, runtime v3)"},
      {"other ROM", with([](Container& c) { c.sha1 = "f123456789abcdef0123456789abcdef01234567"; }),
       "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)"},
      {"uppercase digest", with([](Container& c) { c.sha1 = "0123456789ABCDEF0123456789ABCDEF01234567"; }),
       "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)"},
      {"header cut", truncated(50), "snapshot: truncated header"},
      {"ten sections in 100 bytes", ten.bytes(), "snapshot: impossible section count"},
      {"payload overruns", truncated(good.size() - 1), "snapshot: section overruns file"},
      {"two PPU0", with([](Container& c) { c.sections.push_back(c.sections[5]); }),
       "snapshot: duplicate section"},
      {"one byte more",
       [&good] {
         Bytes b = good;
         b.push_back(0);
         return b;
       }(),
       "snapshot: trailing container data"},
      {"no SAV0", with([](Container& c) { c.sections.erase(c.sections.begin() + 4); }),
       "snapshot: missing required section"},
      {"v1 with eight sections", v1_eight, "snapshot: unsupported legacy v1 section catalog"},
      {"MODS for another catalog", with([](Container& c) {
         c.sections.emplace_back("MODS", Bytes{1, 0, 0, 0, 1, 0, 0, 0});
       }),
       "mod state: catalog format or provider count mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(restore(c.bytes, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(comparable(snapshot()), comparable(current)) << "the machine changed";
  }
  std::string error;
  Bytes other_magic = good;
  other_magic[0] = 'X';
  EXPECT_FALSE(restore(other_magic, error));
  EXPECT_EQ(error, "snapshot: bad magic (not a GBAS file)");
  // A count one higher than the sections: the last header is missing.
  EXPECT_FALSE(restore(with([](Container& c) { c.count = 8; }), error));
  EXPECT_EQ(error, "snapshot: truncated section header");
  EXPECT_EQ(comparable(snapshot()), comparable(current));

  SnapshotContext unwired = context_;
  unwired.ppu = nullptr;
  EXPECT_FALSE(read_snapshot(good.data(), good.size(), unwired, error));
  EXPECT_EQ(error, "snapshot: bus/ppu not wired");
  EXPECT_FALSE(write_snapshot(unwired, nullptr, error));
  EXPECT_EQ(error, "snapshot: output buffer not provided");
  Bytes out;
  EXPECT_FALSE(write_snapshot(unwired, &out, error));
  EXPECT_EQ(error, "snapshot: bus/ppu not wired");
}

// Damage anywhere in a state is refused with a line that names where, and
// the machine goes on as it was: one byte changed in each section and in
// the header's digest, and three hundred states damaged at random.
TEST_F(Snapshots, DamagedStatesAreRefusedAndLeaveTheMachineAlone) {
  run(80'000);
  const Bytes good = snapshot();
  run(5'000);
  const Bytes current = snapshot();
  std::string error;
  std::size_t at = 56; // the first section's header
  for (const auto& [id, payload] : parse(good).sections) {
    SCOPED_TRACE(id);
    Bytes damaged = good;
    damaged.at(at + 12 + payload.size() / 2) ^= 0x10;
    EXPECT_FALSE(restore(damaged, error));
    EXPECT_EQ(error, "snapshot: section " + id + " is damaged (checksum mismatch)");
    Bytes renamed = good;
    renamed.at(at) ^= 0x20; // "CPU0" becomes "cPU0"
    EXPECT_FALSE(restore(renamed, error));
    EXPECT_EQ(error.find("snapshot: section "), 0u) << error;
    EXPECT_NE(error.find(" is damaged (checksum mismatch)"), std::string::npos) << error;
    at += 12 + payload.size();
  }
  // Without a digest to compare, damage to it is still seen.
  SnapshotContext no_digest = context_;
  no_digest.rom_sha1.clear();
  Bytes digest = good;
  digest[20] ^= 0x01;
  EXPECT_FALSE(read_snapshot(digest.data(), digest.size(), no_digest, error));
  EXPECT_EQ(error, "snapshot: the header is damaged (checksum mismatch)");

  std::mt19937 random(20261214);
  const auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  int loaded = 0;
  for (int i = 0; i < 300; ++i) {
    Bytes mutant = good;
    const std::size_t at_random = below(good.size());
    const auto offset = static_cast<std::ptrdiff_t>(at_random);
    switch (i % 4) {
    case 0: // a few bytes changed
      for (std::size_t n = 1 + below(4); n > 0; --n) {
        mutant[below(mutant.size())] ^= static_cast<std::uint8_t>(1 + below(255));
      }
      break;
    case 1: // cut short
      mutant.resize(below(good.size()));
      break;
    case 2: // bytes inserted
      mutant.insert(mutant.begin() + offset, 1 + below(16), static_cast<std::uint8_t>(below(256)));
      break;
    default: { // bytes lost
      const auto lost =
          static_cast<std::ptrdiff_t>(std::min<std::size_t>(1 + below(16), good.size() - at_random));
      mutant.erase(mutant.begin() + offset, mutant.begin() + offset + lost);
      break;
    }
    }
    if (restore(mutant, error)) {
      ++loaded;
      ADD_FAILURE() << "mutant " << i << " loaded";
      ASSERT_TRUE(restore(current, error)) << error;
    }
  }
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(comparable(snapshot()), comparable(current)) << "the machine changed";
}

// Every machine section holds its whole layout, in the earlier version as
// in the new one: a short section used to restore its unit zeroed (an empty
// CPU0 put the CPU at address 0). The new version also refuses bytes past
// the layout, which the earlier one ignored, and a count out of range.
TEST_F(Snapshots, SectionsThatDoNotHoldTheirLayoutAreRefused) {
  run(80'000);
  const Bytes good = snapshot();
  run(5'000);
  const Bytes current = snapshot();
  const std::uint32_t pc = armv4t::g_cpu.R[15];
  const Container base = parse(good);
  ASSERT_EQ(base.sections[0].second.size(), 184u) << "an empty call stack";
  struct Case {
    std::size_t section;
    std::size_t size; // cut or padded to
    const char* error;
  };
  const Case short_cases[] = {
      {0, 0, "snapshot: section CPU0 is 0 bytes, shorter than its layout (184 bytes)"},
      {0, 183, "snapshot: section CPU0 is 183 bytes, shorter than its layout (184 bytes)"},
      {1, 0, "snapshot: section BUS0 is 0 bytes, shorter than its layout (395428 bytes)"},
      {1, 395427, "snapshot: section BUS0 is 395427 bytes, shorter than its layout (395428 bytes)"},
      {2, 1168, "snapshot: section IO_0 is 1168 bytes, shorter than its layout (1169 bytes)"},
      {3, 1000, "snapshot: section AUD0 is 1000 bytes, shorter than its layout (33042 bytes)"},
      {3, 33041, "snapshot: section AUD0 is 33041 bytes, shorter than its layout (33042 bytes)"},
      {4, 8257, "snapshot: section SAV0 is 8257 bytes, shorter than its layout (8258 bytes)"},
      {5, 115222, "snapshot: section PPU0 is 115222 bytes, shorter than its layout (115223 bytes)"},
      {6, 16, "snapshot: section META is 16 bytes, shorter than its layout (24 bytes)"},
  };
  std::string error;
  for (const std::uint32_t version : {2u, 3u}) {
    for (const Case& c : short_cases) {
      SCOPED_TRACE(c.error);
      Container cut = base;
      cut.version = version;
      cut.sections.at(c.section).second.resize(c.size);
      EXPECT_FALSE(restore(cut.bytes(), error)) << "version " << version;
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(armv4t::g_cpu.R[15], pc);
    }
  }
  // One byte past the layout: refused in the new version only.
  Container longer = base;
  longer.sections[0].second.push_back(0);
  EXPECT_FALSE(restore(longer.bytes(), error));
  EXPECT_EQ(error, "snapshot: section CPU0 is 185 bytes, longer than its layout (184 bytes)");
  // Counts no writer produces: a call stack deeper than its capacity, more
  // samples than the ring holds, more flash than any chip has.
  auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
    }
  };
  const std::pair<std::size_t, std::size_t> counts[] = {{0, 180}, {3, 210}, {4, 8210 + 4 + 9 + 18}};
  for (const auto& [section, offset] : counts) {
    Container huge = base;
    put32(huge.sections[section].second, offset, 0x20001);
    EXPECT_FALSE(restore(huge.bytes(), error));
    EXPECT_EQ(error, "snapshot: section " + huge.sections[section].first + " holds a count out of range");
  }
  EXPECT_EQ(comparable(snapshot()), comparable(current)) << "the machine changed";

  Container v2_longer = longer;
  v2_longer.version = 2;
  EXPECT_TRUE(restore(v2_longer.bytes(), error)) << error;
}

// Decodes the run-length form the fixtures are kept in: a byte below 0x80
// counts the literal bytes that follow; 0x80 is followed by a 24-bit
// little-endian count and the byte repeated that often.
Bytes run_length_decoded(std::span<const std::uint8_t> coded) {
  Bytes out;
  for (std::size_t at = 0; at < coded.size();) {
    const std::uint8_t head = coded[at++];
    if (head < 0x80) {
      out.insert(out.end(), coded.begin() + static_cast<std::ptrdiff_t>(at),
                 coded.begin() + static_cast<std::ptrdiff_t>(at + head));
      at += head;
    } else {
      const std::size_t count = coded[at] | (coded[at + 1] << 8) | (coded[at + 2] << 16);
      out.insert(out.end(), count, coded[at + 3]);
      at += 4;
    }
  }
  return out;
}

// The machine the earlier-format state was written from: the interrupts ROM
// (a 904-byte image then; the bus section holds the ROM size) with a 64 KiB
// flash chip.
class EarlierFormat : public Snapshots {
protected:
  EarlierFormat() : Snapshots(rom_of_904_bytes()) { machine_.bus->backup.configure_flash(0x10000); }

  static std::span<const std::uint8_t> rom_of_904_bytes() {
    static const Bytes rom = [] {
      Bytes r(interrupts.begin(), interrupts.end());
      r.resize(904);
      return r;
    }();
    return rom;
  }
};

// A state the version-2 writer wrote (before checksums) loads and restores
// every section: a snapshot taken after loading holds the same sections.
// The file was written from the interrupts ROM after 201,000 steps with one
// byte programmed into the flash chip.
TEST_F(EarlierFormat, AStateOfTheEarlierVersionStillLoads) {
  const Bytes old = run_length_decoded(format2_interrupts_state);
  ASSERT_EQ(old.size(), 618972u);
  ASSERT_EQ(old[4], 2);
  run(5'000); // the machine is somewhere else
  std::string error;
  ASSERT_TRUE(restore(old, error)) << error;
  Container as_new = parse(old);
  as_new.version = 3;
  EXPECT_EQ(comparable(snapshot()), comparable(as_new.bytes()));
  EXPECT_EQ(machine_.bus->read8(0x0E000123), 0x5A);
  EXPECT_EQ(steps_, 201'000u);
  // Labelled version 1 (the same seven sections), it loads too.
  run(5'000);
  Container v1 = parse(old);
  v1.version = 1;
  ASSERT_TRUE(restore(v1.bytes(), error)) << error;
  EXPECT_EQ(comparable(snapshot()), comparable(as_new.bytes()));
  const std::uint64_t vblanks = g_runtime_clock.vblank_starts;
  run(300'000);
  EXPECT_GT(g_runtime_clock.vblank_starts, vblanks) << "the restored machine runs";
}

TEST_F(Snapshots, EdgeCasesThatRestore) {
  run(60'000);
  const Bytes good = snapshot();
  const std::uint64_t saved_cycles = g_runtime_clock.cycles_elapsed;
  Container no_meta = parse(good);
  no_meta.sections.pop_back();
  run(1'000);
  std::string error;
  // Without META the counters keep their values.
  steps_ = 99;
  frames_ = 42;
  const std::uint64_t cycles_now = g_runtime_clock.cycles_elapsed;
  ASSERT_TRUE(restore(no_meta.bytes(), error)) << error;
  EXPECT_EQ(steps_, 99u);
  EXPECT_EQ(frames_, 42u);
  EXPECT_EQ(g_runtime_clock.cycles_elapsed, cycles_now);
  // A version-1 file with exactly the seven sections restores.
  Container v1 = parse(good);
  v1.version = 1;
  ASSERT_TRUE(restore(v1.bytes(), error)) << error;
  EXPECT_EQ(steps_, 60'000u);
  EXPECT_EQ(g_runtime_clock.cycles_elapsed, saved_cycles);
  // No digest in the context: any ROM's snapshot is taken.
  Container other = parse(good);
  other.sha1 = "ffffffffffffffffffffffffffffffffffffffff";
  context_.rom_sha1.clear();
  EXPECT_TRUE(restore(other.bytes(), error)) << error;
}

// Values no machine holds, in sections that pass the container's checks:
// the restored machine still runs and its devices stay within their data.
TEST_F(Snapshots, FieldsOutsideTheirRangesRestoreSafely) {
  machine_.bus->backup.configure_eeprom(8192);
  run(20'000);
  Container c = parse(snapshot());
  auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
    }
  };
  put32(c.sections[5].second, 0, 500);         // PPU0: line 500 of a 228-line frame
  put32(c.sections[4].second, 10, 0xFFFFFFFE); // SAV0: the EEPROM's address width
  std::string error;
  ASSERT_TRUE(restore(c.bytes(), error)) << error;
  const std::uint64_t vblanks = g_runtime_clock.vblank_starts;
  run(300'000); // a frame and more: VBlank comes again
  EXPECT_GT(g_runtime_clock.vblank_starts, vblanks);
  // A read request: two 1 bits and an address, then the reply bits.
  for (const std::uint16_t bit : {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) {
    machine_.bus->write16(0x0D000000, bit);
  }
  std::uint32_t leading = 0;
  for (int i = 0; i < 4; ++i) {
    leading |= machine_.bus->read16(0x0D000000) & 1u; // the reply starts with four 0 bits
  }
  EXPECT_EQ(leading, 0u);
}

TEST_F(Snapshots, ProvidersAreSavedValidatedAndApplied) {
  std::string applied;
  bool accept = true;
  ProviderCatalog catalog{
      {"camera", 3,
       [](Bytes& out, std::string&) {
         out = {'x', 'y'};
         return true;
       },
       [&accept](std::span<const std::uint8_t>, std::string& error) {
         error = accept ? "" : "camera: bad zoom";
         return accept;
       },
       [&applied](std::span<const std::uint8_t> p) { applied.assign(p.begin(), p.end()); }}};
  context_.providers = &catalog;
  run(30'000);
  const Bytes good = snapshot();
  const Container c = parse(good);
  ASSERT_EQ(c.sections.size(), 8u);
  EXPECT_EQ(c.sections[7].first, "MODS");
  std::string error;
  ASSERT_TRUE(restore(good, error)) << error;
  EXPECT_EQ(applied, "xy");

  applied.clear();
  accept = false;
  EXPECT_FALSE(restore(good, error));
  EXPECT_EQ(error, "camera: bad zoom");
  EXPECT_TRUE(applied.empty());

  accept = true;
  Container without = c;
  without.sections.pop_back();
  EXPECT_FALSE(restore(without.bytes(), error));
  EXPECT_EQ(error, "snapshot: missing MODS section for active mod catalog");
  Container v1 = without;
  v1.version = 1;
  EXPECT_FALSE(restore(v1.bytes(), error));
  EXPECT_EQ(error, "snapshot: legacy v1 has no MODS migration for active mod catalog");

  struct Mods {
    const char* name;
    Bytes payload;
    const char* error;
  };
  const Mods mods[] = {
      {"long id", {1, 0, 0, 0, 1, 0, 0, 0, 65, 0}, "mod state: invalid provider id in snapshot"},
      {"cut id", {1, 0, 0, 0, 1, 0, 0, 0, 6, 0, 'c', 'a'}, "mod state: invalid provider id in snapshot"},
      {"payload past the end",
       {1, 0, 0, 0, 1, 0, 0, 0, 6, 0, 'c', 'a', 'm', 'e', 'r', 'a', 3, 0, 0, 0, 9, 0, 0, 0, 'x'},
       "mod state: invalid provider payload length"},
      {"other schema",
       {1, 0, 0, 0, 1, 0, 0, 0, 6, 0, 'c', 'a', 'm', 'e', 'r', 'a', 4, 0, 0, 0, 0, 0, 0, 0},
       "mod state: provider catalog/schema mismatch"},
      {"trailing",
       {1, 0, 0, 0, 1, 0, 0, 0, 6, 0, 'c', 'a', 'm', 'e', 'r', 'a', 3, 0, 0, 0, 0, 0, 0, 0, 9},
       "mod state: trailing data in MODS section"},
  };
  for (const Mods& m : mods) {
    SCOPED_TRACE(m.name);
    Container broken = c;
    broken.sections.back().second = m.payload;
    EXPECT_FALSE(restore(broken.bytes(), error));
    EXPECT_EQ(error, m.error);
  }

  catalog[0].save = [](Bytes& out, std::string&) {
    out.resize(kMaxProviderPayload + 1);
    return true;
  };
  Bytes out;
  EXPECT_FALSE(write_snapshot(context_, &out, error));
  EXPECT_EQ(error, "mod state: provider payload too large");
}

TEST_F(Snapshots, FilesRoundTripAndReportTheirErrors) {
  test::TempDir dir;
  run(20'000);
  const std::string path = dir.str("game.1.state");
  std::string error;
  ASSERT_TRUE(save_snapshot_file(path, context_, error)) << error;
  const Bytes written = test::read_bytes(path);
  EXPECT_EQ(comparable(written), comparable(snapshot()));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  run(5'000);
  ASSERT_TRUE(load_snapshot_file(path, context_, error)) << error;
  EXPECT_EQ(comparable(snapshot()), comparable(written));

  EXPECT_FALSE(load_snapshot_file(dir.str("missing.state"), context_, error));
  EXPECT_EQ(error, "snapshot: cannot open for read: " + dir.str("missing.state"));
  const std::string empty = dir.write("empty.state", {});
  EXPECT_FALSE(load_snapshot_file(empty, context_, error));
  EXPECT_EQ(error, "snapshot: empty/unreadable: " + empty);

  // The temporary cannot be created: the slot keeps its old state.
  run(5'000);
  const std::string no_folder = dir.str("missing/slot.state");
  EXPECT_FALSE(save_snapshot_file(no_folder, context_, error));
  EXPECT_EQ(error, "snapshot: cannot open for write: " + no_folder);
  // A read-only slot is refused, not replaced.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  EXPECT_FALSE(save_snapshot_file(path, context_, error));
  EXPECT_EQ(error, "snapshot: " + path + " is read-only");
  EXPECT_EQ(test::read_bytes(path), written);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  // A folder in the slot's place stays.
  const std::string folder = dir.str("folder.state");
  std::filesystem::create_directories(folder + "/inside");
  EXPECT_FALSE(save_snapshot_file(folder, context_, error));
  EXPECT_EQ(error, "snapshot: " + folder + " is not a regular file");
  EXPECT_TRUE(std::filesystem::exists(folder + "/inside"));
  EXPECT_FALSE(std::filesystem::exists(folder + ".tmp"));
}

} // namespace
} // namespace velmora
