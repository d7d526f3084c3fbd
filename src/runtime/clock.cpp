#include "runtime/clock.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "armv4t/cpu_state.hpp"
#include "gba/bus_access.hpp"
#include "gba/gba_bus.hpp"
#include "gba/gba_ppu.hpp"
#include "runtime/cycle_probe.hpp"
#include "runtime/exceptions.hpp"
#include "runtime/insn_trace.hpp"
#include "runtime/interpret.hpp"
#include "runtime/runtime_trace.hpp"

namespace velmora {

RuntimeClock g_runtime_clock{};
RuntimeCallbacks g_runtime_callbacks{};

namespace {

gba::GbaPpu* g_ppu = nullptr;

// The nearest event of the timers, the serial port and the picture unit.
[[gnu::always_inline]] inline std::uint64_t others_from_now(const gba::GbaBus& bus) {
  std::uint64_t next = std::min<std::uint64_t>(bus.io.timers().next_event(), bus.io.serial().next_event());
  if (g_ppu != nullptr) {
    next = std::min<std::uint64_t>(next, g_ppu->next_event_cycles());
  }
  return next;
}

[[gnu::always_inline]] inline HardwareEvents events_from_now() {
  HardwareEvents next;
  if (const gba::GbaBus* bus = gba::g_active_bus) {
    next.sound = bus->apu.next_event_cycles();
    next.others = others_from_now(*bus);
  } else if (g_ppu != nullptr) {
    next.others = g_ppu->next_event_cycles();
  }
  return next;
}

// Restores the hardware-step flag however the catch-up is left.
struct HardwareStepScope {
  bool previous;
  HardwareStepScope() : previous(g_runtime_clock.in_hardware_step) {
    g_runtime_clock.in_hardware_step = true;
  }
  ~HardwareStepScope() { g_runtime_clock.in_hardware_step = previous; }
};

std::uint64_t clock_cycles() { return g_runtime_clock.cycles_elapsed; }

// DISPSTAT and VCOUNT change only at the picture unit's events: while no
// hardware event lies in the pending cycles, catching up would change
// neither, and the hardware catches up at its next event as ever.
void catch_up_for_display_read() {
  const RuntimeClock& c = g_runtime_clock;
  if (pending_cycles(c) < events_from_now().others) {
    return;
  }
  runtime_apply_pending();
}

// Charges DMA cycles the I/O page accumulated.
void apply_dma_steal(CycleCharge cause) {
  gba::GbaBus* bus = gba::g_active_bus;
  if (bus == nullptr) {
    return;
  }
  const std::uint32_t steal = bus->io.dma().take_steal();
  if (steal == 0) {
    return;
  }
  RuntimeClock& c = g_runtime_clock;
  c.cycles_elapsed += steal;
  cycle_probe(cause, steal, c.cycles_elapsed - steal);
  if (c.in_hardware_step) {
    return; // owed to the hardware with the rest
  }
  // The cycles charged before the transfer reach the hardware first, then
  // the transfer's own.
  const std::uint64_t before = c.cycles_elapsed - steal - c.hardware_cycles;
  if (before == 0 || hardware_catch_up(before) == before) {
    hardware_catch_up(steal);
  }
  next_deadline();
}

void resync_after_io_write() {
  apply_dma_steal(CycleCharge::Resync);
  if (!g_runtime_clock.in_hardware_step) {
    next_deadline();
  }
}

// The heartbeat reads the wall clock only every so many ticks.
struct Heartbeat {
  std::uint32_t interval_calls = 16384;
  std::uint64_t threshold_ns = 8'000'000;
  std::uint32_t calls = 0;
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

Heartbeat g_heartbeat;

void beat() {
  if (!g_runtime_callbacks.heartbeat || ++g_heartbeat.calls < g_heartbeat.interval_calls) {
    return;
  }
  g_heartbeat.calls = 0;
  const auto now = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - g_heartbeat.last).count();
  if (static_cast<std::uint64_t>(elapsed) >= g_heartbeat.threshold_ns) {
    g_heartbeat.last = now;
    g_runtime_callbacks.heartbeat(g_heartbeat.threshold_ns, 250'000);
  }
}

// A pending interrupt is entered unless CPSR masks it or a handler that has
// just returned is still unwinding (the next one waits for that instead of
// nesting inside it).
bool interrupt_can_be_taken(const gba::GbaIo& io) {
  if (io.irq_pending() == 0 || (armv4t::g_cpu.cpsr & armv4t::CPSR_I_BIT) != 0) {
    return false;
  }
  const armv4t::IrqCounters& irq = armv4t::g_irq_counters;
  return !(irq.depth > 0 && irq.return_marker == irq.depth);
}

} // namespace

void set_vblank_present(std::function<bool()> present) {
  g_runtime_callbacks.vblank_present = std::move(present);
  g_runtime_clock.stop_requested = false;
}

void runtime_attach(gba::GbaBus* bus, gba::GbaPpu* ppu) {
  g_ppu = ppu;
  if (bus != nullptr) {
    bus->set_ppu(ppu);
    bus->io.set_irq_clock(&g_runtime_clock.hardware_cycles);
  }
  gba::set_active(bus);
  g_runtime_clock = RuntimeClock{};
  interpret_flush_prefetch();
  gba::g_bus_runtime_hooks.catch_up = runtime_apply_pending;
  gba::g_bus_runtime_hooks.catch_up_for_display_read = catch_up_for_display_read;
  gba::g_bus_runtime_hooks.resync_after_io_write = resync_after_io_write;
  gba::g_bus_runtime_hooks.cycle_count = clock_cycles;
  next_deadline();
}

gba::GbaPpu* runtime_ppu() { return g_ppu; }

namespace {

// Advances every unit by `step` cycles, which end at or before the next
// event of the timers, the serial port or the picture unit, and acts on
// the picture unit's events at its end. The sound unit finishes the blocks
// that end inside the step on its own: nothing else changes at a block's
// end, and the FIFOs a timer overflow feeds are clocked after it, at the
// step's end, as they would be after a step ending at the block. True when
// a VBlank reached the bounded run's last one.
[[gnu::always_inline]] inline bool step_hardware(gba::GbaBus& bus, std::uint64_t step) {
  RuntimeClock& c = g_runtime_clock;
  gba::GbaIo& io = bus.io;
  const auto n = static_cast<std::uint32_t>(step);
  c.hardware_cycles += step; // the events below happen at its end
  bool last_vblank_reached = false;
  bus.apu.advance(n); // before the timers, whose overflows feed its FIFOs
  io.timers_advance(n);
  io.serial().advance(n);
  if (g_ppu != nullptr) {
    const std::uint16_t dispstat = io.reg16(0x004);
    const gba::PpuEvents events = g_ppu->advance(n, dispstat >> 8);
    if (events.hblank_start && g_ppu->vcount() < gba::kVisibleLines) {
      g_ppu->render_line(g_ppu->vcount(), io.reg16(0x000), io.page());
      io.dma().on_event(gba::DmaTiming::HBlank, c.hardware_cycles);
    }
    if (events.vblank_start) {
      g_ppu->finish_frame();
      ++c.vblank_starts;
      last_vblank_reached = c.vblank_starts >= c.vblank_stop;
      io.dma().on_event(gba::DmaTiming::VBlank, c.hardware_cycles);
      if (g_runtime_callbacks.on_vblank) {
        g_runtime_callbacks.on_vblank();
      }
    }
    if (events.frame_wrap && g_runtime_callbacks.on_frame_wrap) {
      g_runtime_callbacks.on_frame_wrap();
    }
    if (events.vblank_start && (dispstat & 0x08)) {
      io.raise_irq(1u << 0);
      ++c.vblank_irqs_raised;
    }
    if (events.hblank_start && (dispstat & 0x10)) {
      io.raise_irq(1u << 1);
    }
    if (events.vcount_match && (dispstat & 0x20)) {
      io.raise_irq(1u << 2);
    }
  }
  return last_vblank_reached;
}

} // namespace

std::uint64_t hardware_catch_up(std::uint64_t cycles) {
  RuntimeClock& c = g_runtime_clock;
  gba::GbaBus* bus = gba::g_active_bus;
  if (bus == nullptr) {
    c.hardware_cycles += cycles;
    return cycles;
  }
  HardwareStepScope scope;
  const std::uint64_t total = cycles;
  while (cycles > 0) {
    const std::uint64_t step = std::max<std::uint64_t>(std::min(cycles, others_from_now(*bus)), 1);
    const bool last_vblank_reached = step_hardware(*bus, step);
    cycles -= step;
    if (last_vblank_reached) {
      break;
    }
  }
  return total - cycles;
}

HaltedRun hardware_run_halted(std::uint64_t limit) {
  RuntimeClock& c = g_runtime_clock;
  gba::GbaBus* bus = gba::g_active_bus;
  HaltedRun run;
  if (bus == nullptr || pending_cycles(c) != 0) {
    return run;
  }
  HardwareStepScope scope;
  const gba::GbaIo& io = bus->io;
  while (run.cycles < limit) {
    const std::uint64_t step =
        std::max<std::uint64_t>(std::min(limit - run.cycles, others_from_now(*bus)), 1);
    c.cycles_elapsed += step; // the CPU's clock moves with the hardware's
    run.cycles += step;
    ++run.steps;
    const bool last_vblank_reached = step_hardware(*bus, step);
    if (last_vblank_reached || io.dma().steal_pending() || (io.reg16(0x200) & io.reg16(0x202)) != 0) {
      break;
    }
  }
  return run;
}

// The sound unit's blocks are no deadline: nothing the CPU sees changes at
// a block's end (its registers are read through the I/O page, which
// catches up first), so a run of instructions goes past them. A single
// step still catches up at a block's end, as the HALT fast-forward measures
// its jumps from the hardware's time.
void next_deadline() {
  RuntimeClock& c = g_runtime_clock;
  const HardwareEvents next = events_from_now();
  c.deadline = c.cycles_elapsed + std::max<std::uint64_t>(next.others, 1);
  c.sound_due = c.cycles_elapsed + std::max<std::uint64_t>(next.sound, 1);
}

HardwareEvents next_hardware_events() { return events_from_now(); }

void runtime_apply_pending() {
  RuntimeClock& c = g_runtime_clock;
  const std::uint64_t pending = pending_cycles(c);
  if (pending == 0 || c.in_hardware_step) {
    return;
  }
  hardware_catch_up(pending);
  next_deadline();
}

void runtime_resume_after_restore() {
  RuntimeClock& c = g_runtime_clock;
  c.hardware_cycles = c.cycles_elapsed;
  c.last_yield_vblank = c.vblank_starts; // snapshots are taken with no hand-off to come
  next_deadline();
  interpret_flush_prefetch();
  insn_reset(); // the history before the load is not this run's
}

void runtime_tick(std::uint32_t cycles) {
  beat();
  RuntimeClock& c = g_runtime_clock;
  c.cycles_elapsed += cycles;
  cycle_probe(CycleCharge::Tick, cycles, c.cycles_elapsed - cycles);
  runtime_tick_tail();
}

void runtime_configure_heartbeat(int presentation_hz) {
  const bool high_rate = presentation_hz == 120 || presentation_hz == 144 || presentation_hz == 165;
  g_heartbeat.interval_calls = high_rate ? 1024 : 16384;
  g_heartbeat.threshold_ns = high_rate ? 250'000 : 8'000'000;
}

void runtime_count_ticks(std::uint64_t ticks) {
  if (!g_runtime_callbacks.heartbeat) {
    return;
  }
  // The wall clock is still read once per interval's worth of ticks.
  const std::uint64_t calls = g_heartbeat.calls + ticks;
  g_heartbeat.calls = calls >= g_heartbeat.interval_calls ? g_heartbeat.interval_calls - 1
                                                          : static_cast<std::uint32_t>(calls);
  if (calls >= g_heartbeat.interval_calls) {
    beat();
  }
}

bool runtime_tick_tail_would_act() {
  const gba::GbaBus* bus = gba::g_active_bus;
  if (cycles_to_deadline(g_runtime_clock) <= 0) {
    return true;
  }
  if (bus == nullptr) {
    return false;
  }
  const gba::GbaIo& io = bus->io;
  if (io.dma().steal_pending()) {
    return true;
  }
  return (io.reg16(0x200) & io.reg16(0x202)) != 0 && (io.halt || interrupt_can_be_taken(io));
}

void runtime_tick_tail() {
  RuntimeClock& c = g_runtime_clock;
  if (cycles_to_deadline(c) <= 0 || c.cycles_elapsed >= c.sound_due) {
    runtime_apply_pending();
  }
  gba::GbaBus* bus = gba::g_active_bus;
  if (bus == nullptr) {
    return;
  }
  gba::GbaIo& io = bus->io;
  if (io.dma().steal_pending()) {
    apply_dma_steal(CycleCharge::DmaSteal);
  }
  // HALT ends as soon as an enabled interrupt is flagged, even when IME or
  // CPSR keep it from being taken.
  io.sample_irq_line(c.cycles_elapsed);
  if (!io.irq_line) {
    return;
  }
  bool from_halt = false;
  if (io.halt) {
    // Waking takes a few cycles before the CPU goes on.
    constexpr std::uint32_t kWakeCycles = 7;
    io.halt = false;
    runtime_apply_pending();
    c.cycles_elapsed += kWakeCycles;
    cycle_probe(CycleCharge::IrqWake, kWakeCycles, c.cycles_elapsed - kWakeCycles);
    hardware_catch_up(kWakeCycles);
    next_deadline();
    from_halt = true;
  }
  if (interrupt_can_be_taken(io) && (from_halt || c.cycles_elapsed >= io.irq_line_since + kIrqLineDelay)) {
    runtime_irq(armv4t::g_cpu.R[15], from_halt);
    // One flagged while the handler ran is taken at its return, before the
    // interrupted code goes on (a few in a row at most: a handler that
    // never clears its flag must still let the code run).
    constexpr int kBackToBackIrqs = 8;
    for (int again = 0; again < kBackToBackIrqs && interrupt_can_be_taken(io); ++again) {
      runtime_irq(armv4t::g_cpu.R[15], false);
    }
  }
}

} // namespace velmora
