#pragma once
// The runtime's master clock. Every CPU cycle is charged here; the other
// hardware (timers, serial port, picture unit, DMA) is brought up to date
// lazily, in batches, at the next hardware event or when the CPU touches
// the I/O page.

#include <cstdint>
#include <functional>

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace velmora {

// Charging an instruction only moves cycles_elapsed: the cycles still owed
// to the hardware and the distance to its next event follow from it.
struct RuntimeClock {
  std::uint64_t cycles_elapsed = 0;
  std::uint64_t hardware_cycles = 0; // how far the hardware has been brought
  std::uint64_t deadline = 0;        // the cycle of the next hardware event
  std::uint64_t sound_due = 0;       // the end of the sound unit's block, for single steps
  bool in_hardware_step = false;
  std::uint64_t vblank_starts = 0;
  std::uint64_t last_yield_vblank = 0;
  bool stop_requested = false;
  std::uint32_t break_pc = 0;
  std::uint64_t steps = 0;
  std::uint64_t halt_steps = 0;
  std::uint32_t last_step_cycles = 0;
  std::uint64_t swi_entries = 0;
  std::uint64_t vblank_irqs_raised = 0; // VBlank interrupt requests put into IF
  std::uint64_t frames = 0;             // the picture unit's frame counter, published after each step
  // A bounded run's last VBlank: the hardware is not brought past it, so
  // cycles charged in one piece (a long DMA, a BIOS service) cannot carry
  // the run beyond its last frame. What is left stays pending.
  std::uint64_t vblank_stop = UINT64_MAX;
};

extern RuntimeClock g_runtime_clock;

// Cycles charged to the CPU that the hardware has not seen yet.
inline std::uint64_t pending_cycles(const RuntimeClock& c) { return c.cycles_elapsed - c.hardware_cycles; }

// Cycles left before the next hardware event (zero or less: it is due).
inline std::int64_t cycles_to_deadline(const RuntimeClock& c) {
  return static_cast<std::int64_t>(c.deadline - c.cycles_elapsed);
}

// What the host installs; each is optional.
struct RuntimeCallbacks {
  // At each VBlank hand-off in User or System mode outside interrupt
  // handlers; true asks the machine to stop.
  std::function<bool()> vblank_present;
  std::function<void()> on_vblank;
  std::function<void()> on_frame_wrap;
  std::function<void(std::uint64_t threshold_ns, std::uint64_t period_ns)> heartbeat;
};

extern RuntimeCallbacks g_runtime_callbacks;

// The heartbeat's pace: every 1,024 calls and at 250 us with a high
// presentation rate (120, 144 or 165 Hz), else every 16,384 calls and at
// 8 ms. Whoever installs the heartbeat sets the rate it presents at.
void runtime_configure_heartbeat(int presentation_hz);

// Installing a presenter also clears a pending stop.
void set_vblank_present(std::function<bool()> present);

// Makes the machine the one the runtime drives: the bus becomes active, the
// picture unit is wired into the I/O page, and the clock starts at zero.
void runtime_attach(gba::GbaBus* bus, gba::GbaPpu* ppu);
gba::GbaPpu* runtime_ppu();

// A running CPU takes an interrupt this many cycles after the interrupt
// line rose (an enabled interrupt flagged): the line reaches it through a
// synchroniser. Waking from HALT takes longer and is charged apart.
inline constexpr std::uint32_t kIrqLineDelay = 5;

// Charges cycles: advances the clock, brings the hardware up to date at the
// deadline, applies DMA cycles, and takes a pending interrupt (waking the
// CPU from HALT).
void runtime_tick(std::uint32_t cycles);

// The part of runtime_tick after the cycles are added to the clock: the
// catch-up at the deadline, DMA cycles, and interrupt entry or wake-up.
void runtime_tick_tail();

// Whether runtime_tick_tail would do anything now besides a catch-up at
// the end of a sound block. While it would not, a run of instructions that
// touch neither the I/O page nor the CPSR may add their cycles to the
// clock and leave the tail out.
bool runtime_tick_tail_would_act();

// Counts `ticks` runtime_tick calls that a run of instructions charged in
// bulk, for the heartbeat's call counter.
void runtime_count_ticks(std::uint64_t ticks);

// Advances timers, serial port and picture unit by `cycles`, and
// hardware_cycles with them; stops early only right after a VBlank that
// reaches vblank_stop. Returns the cycles advanced.
std::uint64_t hardware_catch_up(std::uint64_t cycles);

// While the CPU is halted and the hardware stands where the CPU's clock
// does: moves both together from event to event, at most `limit` cycles,
// and stops right after the step that flags an enabled interrupt, starts a
// DMA transfer or reaches the bounded run's last VBlank. The same as
// charging each of those steps to the clock one by one, without the tail's
// checks in between that could not have acted. Nothing moves while cycles
// are still owed to the hardware.
struct HaltedRun {
  std::uint64_t cycles = 0;
  std::uint64_t steps = 0;
};
HaltedRun hardware_run_halted(std::uint64_t limit);

// The one place that knows when the hardware's next events are, counted
// from the hardware's own time: the sound unit's next block, and the
// nearest event of the timers, the serial port and the picture unit. The
// catch-up steps from one non-sound event to the next (the sound unit
// finishes the blocks inside a step itself), the run loop's deadline is
// the next non-sound event (a block changes nothing the CPU sees until a
// read of the sound registers, which catches up first), and the HALT
// fast-forward's first jump goes to the nearest of all.
struct HardwareEvents {
  std::uint64_t sound = 0xFFFFFFFFu;
  std::uint64_t others = 0xFFFFFFFFu;
};
HardwareEvents next_hardware_events();

// Moves the deadline to the next hardware event.
void next_deadline();

// Applies all pending cycles to the hardware (before an I/O access).
void runtime_apply_pending();

// After the machine's state was replaced by a snapshot: the hardware stands
// where the restored clock stands, the next events are measured from the
// restored devices, and nothing fetched ahead before the load survives.
void runtime_resume_after_restore();

} // namespace velmora
