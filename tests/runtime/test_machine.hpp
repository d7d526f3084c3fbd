#pragma once
// A whole machine (bus, picture unit, BIOS, ROM) for runtime tests, started
// from the BIOS reset vector.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "gba/gba_bus.hpp"
#include "gba/gba_ppu.hpp"
#include "runtime/clock.hpp"
#include "runtime/machine_step.hpp"

namespace velmora::test {

class TestMachine {
public:
  TestMachine(std::vector<std::uint8_t> rom, const gba::BiosImage& bios) : rom_(std::move(rom)), bios_(bios) {
    bus->set_bios(&bios_);
    bus->set_rom(rom_.data(), rom_.size());
    runtime_attach(bus.get(), &ppu);
    g_runtime_callbacks = RuntimeCallbacks{};
    armv4t::g_cpu = armv4t::CpuState{};
    armv4t::g_irq_counters = armv4t::IrqCounters{};
    armv4t::g_cpu.cpsr = armv4t::kModeSupervisor | armv4t::CPSR_I_BIT | armv4t::CPSR_F_BIT;
  }
  ~TestMachine() { gba::set_active(nullptr); }

  // Steps until `done` or the step budget runs out; true when done.
  bool run_until(const std::function<bool()>& done, std::uint64_t max_steps) {
    for (std::uint64_t i = 0; i < max_steps; ++i) {
      if (done()) {
        return true;
      }
      machine_step();
    }
    return done();
  }
  std::uint32_t word(std::uint32_t address) { return bus->read32(address); }
  std::uint16_t half(std::uint32_t address) { return bus->read16(address); }

  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  gba::GbaPpu ppu;

private:
  std::vector<std::uint8_t> rom_;
  gba::BiosImage bios_;
};

} // namespace velmora::test
