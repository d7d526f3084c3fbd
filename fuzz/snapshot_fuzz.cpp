// Snapshot files from anywhere: reading one must never crash or read out
// of bounds, a machine restored from one that passes must run and save a
// state that loads again, and one that is refused leaves the machine as it
// was.
//
// Each input is read twice: as it is, and with its checksums made right,
// so the fuzzer reaches the section layouts and the units' readers behind
// them instead of stopping at the first checksum.
//
// With TESSALY_FUZZ_WRITE_SEED=PATH the target writes a real snapshot of
// the busy ROM to PATH and exits, to seed the corpus.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "busy_game.hpp"
#include "gba/gba_bus.hpp"
#include "gba/gba_ppu.hpp"
#include "persist/replace_file.hpp"
#include "persist/snapshot.hpp"
#include "persist/snapshot_container.hpp"
#include "runtime/clock.hpp"
#include "runtime/machine_step.hpp"
#include "runtime/minimal_bios.hpp"
#include "support/byte_stream.hpp"
#include "support/digest.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Machine {
  std::vector<std::uint8_t> rom{busy_game.begin(), busy_game.end()};
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  gba::GbaPpu ppu;
  velmora::SnapshotContext context;
  std::uint64_t steps = 0, frames = 0;
  Bytes pristine; // every input starts from this machine

  Machine() {
    bus->set_bios(&velmora::minimal_bios_image());
    bus->set_rom(rom.data(), rom.size());
    bus->backup.configure_flash(0x10000);
    velmora::runtime_attach(bus.get(), &ppu);
    armv4t::g_cpu = armv4t::CpuState{}; // from the BIOS's reset vector, as the machine starts
    armv4t::g_cpu.cpsr = armv4t::kModeSupervisor | armv4t::CPSR_I_BIT | armv4t::CPSR_F_BIT;
    context.bus = bus.get();
    context.ppu = &ppu;
    context.steps = &steps;
    context.cycles = &velmora::g_runtime_clock.cycles_elapsed;
    context.frames = &frames;
    std::string error;
    velmora::write_snapshot(context, &pristine, error);
  }
};

Machine& machine() {
  static Machine m;
  return m;
}

// The input with the header's and each whole section's CRC-32 recomputed,
// as far as its structure goes; false when there is nothing to mend.
bool with_checksums_mended(Bytes& bytes) {
  if (bytes.size() < 56 || velmora::load_le32(bytes.data() + 4) != velmora::kSnapshotVersion) {
    return false;
  }
  velmora::store_le32(bytes.data() + 52, velmora::crc32({bytes.data(), 52}));
  const std::uint32_t count = velmora::load_le32(bytes.data() + 48);
  std::size_t at = 56;
  for (std::uint32_t i = 0; i < count && bytes.size() - at >= 12; ++i) {
    const std::uint32_t length = velmora::load_le32(bytes.data() + at + 4);
    if (length > bytes.size() - at - 12) {
      break;
    }
    const std::uint32_t crc =
        velmora::crc32_update(velmora::crc32({bytes.data() + at, 8}), {bytes.data() + at + 12, length});
    velmora::store_le32(bytes.data() + at + 8, crc);
    at += 12 + std::size_t{length};
  }
  return true;
}

// The machine's snapshot without the cartridge clock's seconds, which
// follow the host's wall clock, and without the bus section's checksum,
// which covers them.
Bytes machine_state(Machine& m) {
  Bytes now;
  std::string error;
  velmora::write_snapshot(m.context, &now, error);
  // The header, CPU0 (184 bytes after its header), BUS0's id and length.
  constexpr std::size_t kBusChecksum = 56 + 12 + 184 + 8;
  // BUS0's header, the memories, the bus words and the clock's registers.
  constexpr std::size_t kClockSeconds = kBusChecksum + 4 + gba::kEwramSize + gba::kIwramSize +
                                        gba::kPaletteSize + gba::kVramSize + gba::kOamSize + 13 + 33;
  if (now.size() >= kClockSeconds + 8) {
    std::fill_n(now.begin() + kBusChecksum, 4, 0);
    std::fill_n(now.begin() + kClockSeconds, 8, 0);
  }
  return now;
}

void read_one(Machine& m, const Bytes& input) {
  std::string error;
  velmora::read_snapshot(m.pristine.data(), m.pristine.size(), m.context, error);
  if (!velmora::read_snapshot(input.data(), input.size(), m.context, error)) {
    // Only a machine with an empty call stack has CPU0 at 184 bytes; the
    // pristine one has.
    static const Bytes pristine_state = machine_state(m);
    const Bytes now = machine_state(m);
    if (now != pristine_state) {
      const auto differs =
          std::mismatch(now.begin(), now.end(), pristine_state.begin(), pristine_state.end());
      std::fprintf(stderr, "a refused snapshot changed the machine at byte %zu: %s\n",
                   static_cast<std::size_t>(differs.first - now.begin()), error.c_str());
      std::abort();
    }
    return;
  }
  velmora::machine_run(2'000); // whatever was restored must run
  Bytes again;
  if (!velmora::write_snapshot(m.context, &again, error) ||
      !velmora::read_snapshot(again.data(), again.size(), m.context, error)) {
    std::fprintf(stderr, "a restored machine's own snapshot was refused: %s\n", error.c_str());
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Machine& m = machine();
  if (const char* seed = std::getenv("TESSALY_FUZZ_WRITE_SEED")) {
    velmora::machine_run(200'000);
    std::string error;
    if (!velmora::save_snapshot_file(seed, m.context, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Machine& m = machine();
  Bytes input(data, data + size);
  read_one(m, input);
  if (with_checksums_mended(input)) {
    read_one(m, input);
  }
  return 0;
}
