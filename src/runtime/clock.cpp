#include "runtime/clock.hpp"

#include "armv4t/cpu_state.hpp"
#include "gba/bus_access.hpp"
#include "gba/gba_bus.hpp"
#include "runtime/exceptions.hpp"

namespace velmora {

RuntimeClock g_runtime_clock{};

namespace {

// No hardware is scheduled yet, so the deadline never comes due by itself.
constexpr std::int64_t kNoDeadline = 1LL << 40;

void hardware_catch_up(std::uint64_t) {}

void next_deadline() { g_runtime_clock.cycles_to_deadline = kNoDeadline; }

std::uint64_t clock_cycles() { return g_runtime_clock.cycles_elapsed; }

void resync_after_io_write() { next_deadline(); }

} // namespace

void runtime_clock_reset() {
  g_runtime_clock = RuntimeClock{};
  next_deadline();
  gba::g_bus_runtime_hooks.catch_up = runtime_apply_pending;
  gba::g_bus_runtime_hooks.resync_after_io_write = resync_after_io_write;
  gba::g_bus_runtime_hooks.cycle_count = clock_cycles;
}

void runtime_apply_pending() {
  RuntimeClock& c = g_runtime_clock;
  if (c.pending_cycles == 0 || c.in_hardware_step) {
    return;
  }
  hardware_catch_up(c.pending_cycles);
  c.pending_cycles = 0;
  next_deadline();
}

void runtime_tick(std::uint32_t cycles) {
  RuntimeClock& c = g_runtime_clock;
  c.cycles_elapsed += cycles;
  c.pending_cycles += cycles;
  c.cycles_to_deadline -= cycles;
  if (c.cycles_to_deadline <= 0) {
    runtime_apply_pending();
  }

  gba::GbaBus* bus = gba::g_active_bus;
  if (bus == nullptr || bus->io.irq_pending() == 0 || (armv4t::g_cpu.cpsr & armv4t::CPSR_I_BIT) != 0) {
    return;
  }
  bool from_halt = false;
  if (bus->io.halt) {
    // Waking from HALT takes a few cycles before the interrupt is entered.
    constexpr std::uint32_t kWakeCycles = 7;
    bus->io.halt = false;
    runtime_apply_pending();
    c.cycles_elapsed += kWakeCycles;
    hardware_catch_up(kWakeCycles);
    next_deadline();
    from_halt = true;
  }
  runtime_irq(armv4t::g_cpu.R[15], from_halt);
}

} // namespace velmora
