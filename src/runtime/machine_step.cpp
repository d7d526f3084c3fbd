#include "runtime/machine_step.hpp"

#include <algorithm>

#include "armv4t/cpu_state.hpp"
#include "gba/bus_access.hpp"
#include "gba/gba_bus.hpp"
#include "gba/gba_ppu.hpp"
#include "runtime/clock.hpp"
#include "runtime/code_sites.hpp"
#include "runtime/interpret.hpp"
#include "runtime/runtime_trace.hpp"
#include "runtime/sampling_profiler.hpp"
#include "runtime/yield.hpp"

namespace velmora {

namespace {

// While halted, time jumps from one hardware event to the next until an
// interrupt ends the halt or a frame's worth of cycles has passed. The
// jumps are measured from the hardware's time, which trails the CPU's by
// the halting instruction's cycles until the first one ends: so where that
// one ends (the sound unit's blocks included) decides when the CPU wakes.
// From then on the two clocks move together, and the hardware runs from
// event to event on its own until something the tail acts on happens
// (the cycle probe, which notes every charge, keeps one charge per event).
void fast_forward_halt(gba::GbaBus& bus) {
  std::uint64_t remaining = gba::kCyclesPerFrame;
  while (bus.io.halt && remaining > 0) {
    if (pending_cycles(g_runtime_clock) == 0 && !g_trace.cycle_probe) {
      const HaltedRun run = hardware_run_halted(remaining);
      if (run.steps > 0) {
        runtime_count_ticks(run.steps);
        remaining -= run.cycles;
        next_deadline();
        runtime_tick_tail();
        continue;
      }
    }
    const HardwareEvents next = next_hardware_events();
    const std::uint64_t d = std::max<std::uint64_t>(std::min({remaining, next.sound, next.others}), 1);
    runtime_tick(static_cast<std::uint32_t>(d));
    remaining -= d;
  }
  ++g_runtime_clock.halt_steps;
}

// A step-in site's instruction is offered to the hook before it runs. The
// hook may act outside the CPU, so an offer counts as an access: a loop
// around a step-in site is never taken for an idle one.
bool offer_step_in() {
  const StepInHook hook = runtime_step_in_hook();
  const std::uint32_t pc = armv4t::g_cpu.R[15];
  if (hook == nullptr || (runtime_code_site_flags(pc) & kSiteStepIn) == 0) {
    return false;
  }
  ++gba::g_bus_access_counter;
  return hook(pc);
}

void publish_frame_counter() {
  if (gba::GbaPpu* ppu = runtime_ppu()) {
    g_runtime_clock.frames = ppu->frame_counter();
  }
  publish_sample_point();
}

} // namespace

bool machine_step() {
  gba::GbaBus* bus = gba::g_active_bus;
  RuntimeClock& c = g_runtime_clock;
  const std::uint64_t before = c.cycles_elapsed;
  if (bus != nullptr && bus->io.halt) {
    fast_forward_halt(*bus);
  } else if (bus == nullptr || !offer_step_in()) {
    interpret_one();
  }
  ++c.steps;
  c.last_step_cycles = static_cast<std::uint32_t>(c.cycles_elapsed - before);
  publish_frame_counter();
  return true;
}

std::uint64_t machine_run_past_vblank_hand_off(std::uint64_t max_steps) {
  std::uint64_t steps = 0;
  while (steps < max_steps && runtime_vblank_hand_off_pending()) {
    machine_step();
    ++steps;
  }
  return steps;
}

std::uint64_t machine_run(std::uint64_t max_steps) {
  gba::GbaBus* bus = gba::g_active_bus;
  RuntimeClock& c = g_runtime_clock;
  const gba::GbaPpu* ppu = runtime_ppu();
  const std::uint64_t vblanks = c.vblank_starts;
  const std::uint64_t frame = ppu != nullptr ? ppu->frame_counter() : 0;
  const bool save_clean = bus == nullptr || !bus->backup.dirty();
  std::uint64_t done = 0;
  while (done < max_steps) {
    std::uint64_t steps = 0;
    if (runtime_runs_freely()) {
      std::uint64_t last_start = 0;
      steps = run_instructions(max_steps - done, &last_start);
      if (steps > 0) {
        c.steps += steps;
        c.last_step_cycles = static_cast<std::uint32_t>(c.cycles_elapsed - last_start);
        publish_frame_counter();
      }
    }
    if (steps == 0) {
      machine_step();
      steps = 1;
    }
    done += steps;
    if (c.vblank_starts != vblanks || (ppu != nullptr && ppu->frame_counter() != frame) || c.stop_requested ||
        (save_clean && bus != nullptr && bus->backup.dirty())) {
      break;
    }
  }
  return done;
}

} // namespace velmora
