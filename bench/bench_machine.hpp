#pragma once
// A whole machine for benchmarks: bus, picture unit, our minimal BIOS and a
// ROM, started from the BIOS's reset vector as the program starts it.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "gba/gba_bus.hpp"
#include "gba/gba_ppu.hpp"
#include "runtime/clock.hpp"
#include "runtime/machine_step.hpp"
#include "runtime/minimal_bios.hpp"

namespace velmora::bench {

struct BenchMachine {
  std::vector<std::uint8_t> rom;
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  gba::GbaPpu ppu;

  explicit BenchMachine(std::span<const std::uint8_t> image) : rom(image.begin(), image.end()) {
    bus->set_bios(&minimal_bios_image());
    bus->set_rom(rom.data(), rom.size());
    runtime_attach(bus.get(), &ppu);
    armv4t::g_cpu = armv4t::CpuState{};
    armv4t::g_cpu.cpsr = armv4t::kModeSupervisor | armv4t::CPSR_I_BIT | armv4t::CPSR_F_BIT;
  }
  ~BenchMachine() { gba::set_active(nullptr); }
  BenchMachine(const BenchMachine&) = delete;
  BenchMachine& operator=(const BenchMachine&) = delete;

  // Runs until the picture unit has finished `n` more frames.
  void frames_ahead(int n) {
    for (int i = 0; i < n; ++i) {
      const std::uint64_t frame = ppu.frame_counter();
      while (ppu.frame_counter() == frame) {
        machine_run(100'000);
      }
    }
  }
};

} // namespace velmora::bench
