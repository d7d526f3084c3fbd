// machine_run against machine_step: the same ROM run step by step and in
// runs of random length must end in exactly the same machine, and a run
// must stop right after the step that started a VBlank.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "busy_game.hpp"
#include "instruction_mix.hpp"
#include "interrupts.hpp"
#include "runtime/cycle_probe.hpp"
#include "runtime/minimal_bios.hpp"
#include "sound.hpp"
#include "support/digest.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

struct MachineState {
  armv4t::CpuState cpu;
  std::uint64_t cycles, steps, halt_steps, vblanks, frames;
  std::uint32_t last_step_cycles;
  std::uint64_t irq_entries;
  std::uint32_t line, dot;
  std::string memory_sha1;
  int presents;

  bool operator==(const MachineState& o) const {
    return std::memcmp(&cpu, &o.cpu, sizeof cpu) == 0 && cycles == o.cycles && steps == o.steps &&
           halt_steps == o.halt_steps && vblanks == o.vblanks && frames == o.frames &&
           last_step_cycles == o.last_step_cycles && irq_entries == o.irq_entries && line == o.line &&
           dot == o.dot && memory_sha1 == o.memory_sha1 && presents == o.presents;
  }
};

void PrintTo(const MachineState& s, std::ostream* os) {
  *os << "pc=0x" << std::hex << s.cpu.R[15] << " cpsr=0x" << s.cpu.cpsr << std::dec << " cycles=" << s.cycles
      << " steps=" << s.steps << " halt_steps=" << s.halt_steps << " vblanks=" << s.vblanks
      << " last_step_cycles=" << s.last_step_cycles << " irqs=" << s.irq_entries << " line=" << s.line
      << " dot=" << s.dot << " presents=" << s.presents << " memory=" << s.memory_sha1;
}

MachineState capture(test::TestMachine& m, int presents) {
  // The hardware as the CPU would find it: a run may leave the catch-up at
  // the end of a sound block to the next event.
  runtime_apply_pending();
  const RuntimeClock& c = g_runtime_clock;
  std::vector<std::uint8_t> memory;
  gba::GbaBus& bus = *m.bus;
  for (const auto& [data, size] : {std::pair{bus.ewram(), gba::kEwramSize},
                                   {bus.iwram(), gba::kIwramSize},
                                   {bus.vram(), gba::kVramSize},
                                   {bus.palette(), gba::kPaletteSize},
                                   {bus.oam(), gba::kOamSize}}) {
    memory.insert(memory.end(), data, data + size);
  }
  return {armv4t::g_cpu,
          c.cycles_elapsed,
          c.steps,
          c.halt_steps,
          c.vblank_starts,
          c.frames,
          c.last_step_cycles,
          armv4t::g_irq_counters.entries,
          m.ppu.line(),
          m.ppu.dot(),
          sha1_hex(memory),
          presents};
}

struct RomCase {
  const char* name;
  const char* shared_file; // in ../shared/testroms, or nullptr for `bytes`
  std::vector<std::uint8_t> bytes;
  std::uint64_t steps;
  bool present_in_place;
};

void PrintTo(const RomCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> rom_bytes(const RomCase& c) {
  if (c.shared_file == nullptr) {
    return c.bytes;
  }
  std::ifstream in(std::filesystem::path(TESSALY_SHARED_DIR) / "testroms" / c.shared_file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MachineRun : public ::testing::TestWithParam<RomCase> {
protected:
  // Runs the ROM for the case's step count, one machine_step at a time or
  // in machine_run calls of random length.
  MachineState run(bool batched) {
    test::TestMachine m(rom_bytes(GetParam()), minimal_bios_image());
    int presents = 0;
    if (GetParam().present_in_place) {
      set_vblank_present([&presents] {
        ++presents;
        return false;
      });
    }
    std::mt19937 rng(99);
    std::uint64_t done = 0;
    while (done < GetParam().steps) {
      if (!batched) {
        machine_step();
        ++done;
        continue;
      }
      const std::uint64_t budget =
          std::min<std::uint64_t>(GetParam().steps - done, 1 + rng() % (rng() % 2 ? 50 : 20000));
      const std::uint64_t vblanks = g_runtime_clock.vblank_starts;
      const std::uint64_t frame = m.ppu.frame_counter();
      const std::uint64_t ran = machine_run(budget);
      EXPECT_GE(ran, 1u);
      EXPECT_LE(ran, budget);
      if (ran < budget) {
        // Only a new VBlank or frame ends a run early here.
        EXPECT_TRUE(g_runtime_clock.vblank_starts != vblanks || m.ppu.frame_counter() != frame)
            << "run of " << ran << " of " << budget << " steps ended early at step " << done + ran;
      }
      done += ran;
    }
    set_vblank_present(nullptr);
    return capture(m, presents);
  }
};

TEST_P(MachineRun, EndsInTheSameStateAsSingleSteps) {
  if (GetParam().shared_file != nullptr &&
      !std::filesystem::exists(std::filesystem::path(TESSALY_SHARED_DIR) / "testroms" /
                               GetParam().shared_file)) {
    GTEST_SKIP() << "no ../shared/testroms";
  }
  const MachineState stepped = run(false);
  const MachineState batched = run(true);
  EXPECT_EQ(batched, stepped);
  EXPECT_GT(stepped.vblanks, 1u) << "the run should cover several frames";
}

INSTANTIATE_TEST_SUITE_P(
    Roms, MachineRun,
    ::testing::Values(
        RomCase{"interrupts", nullptr, {interrupts.begin(), interrupts.end()}, 600'000, false},
        RomCase{"interrupts_in_place", nullptr, {interrupts.begin(), interrupts.end()}, 600'000, true},
        RomCase{"sound", nullptr, {sound.begin(), sound.end()}, 400'000, false},
        RomCase{"spin", nullptr, {0xFE, 0xFF, 0xFF, 0xEA}, 400'000, false}, // b .
        // ARM and Thumb in turn, with state changes to the next address
        RomCase{"instruction_mix", nullptr, {instruction_mix.begin(), instruction_mix.end()}, 400'000, false},
        RomCase{"nes", "nes.gba", {}, 300'000, true}, RomCase{"arm", "arm.gba", {}, 300'000, false},
        RomCase{"thumb", "thumb.gba", {}, 300'000, true},
        RomCase{"memory", "memory.gba", {}, 300'000, false}),
    [](const ::testing::TestParamInfo<RomCase>& p) { return std::string(p.param.name); });

// While the CPU is halted the hardware runs from event to event on its
// own; the cycle probe, which notes every charge, keeps the run to one
// charge of the clock per event. Halts must end in exactly the same
// machine either way: the same wake-up cycle, interrupts, DMA and frames.
class HaltRun : public MachineRun {};

TEST_P(HaltRun, EndsAsChargingTheClockOneEventAtATime) {
  // A window the clock never reaches: every charge goes through the probe,
  // none is printed.
  set_cycle_probe_config({true, UINT64_MAX, UINT64_MAX});
  const MachineState one_by_one = run(false);
  set_cycle_probe_config({});
  const MachineState on_its_own = run(false);
  EXPECT_EQ(on_its_own, one_by_one);
  EXPECT_GE(on_its_own.halt_steps, 10u) << "the run should halt";
}

INSTANTIATE_TEST_SUITE_P(
    Roms, HaltRun,
    ::testing::Values(
        // IntrWait, VBlankIntrWait and Halt woken by VBlank and timers, with VBlank and HBlank DMA
        RomCase{"interrupts", nullptr, {interrupts.begin(), interrupts.end()}, 600'000, false},
        // VBlankIntrWait through a timer interrupt every 4,096 cycles and a VBlank DMA each frame
        RomCase{"busy_game", nullptr, {busy_game.begin(), busy_game.end()}, 200'000, true}),
    [](const ::testing::TestParamInfo<RomCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace velmora
