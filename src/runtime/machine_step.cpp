#include "runtime/machine_step.hpp"

#include <algorithm>

#include "gba/gba_bus.hpp"
#include "gba/gba_ppu.hpp"
#include "runtime/clock.hpp"
#include "runtime/interpret.hpp"

namespace velmora {

namespace {

// While halted, time jumps from one hardware event to the next until an
// interrupt ends the halt or a frame's worth of cycles has passed.
void fast_forward_halt(gba::GbaBus& bus) {
  std::uint64_t remaining = gba::kCyclesPerFrame;
  while (bus.io.halt && remaining > 0) {
    std::uint64_t d = remaining;
    if (gba::GbaPpu* ppu = runtime_ppu()) {
      d = std::min<std::uint64_t>(d, ppu->next_event_cycles());
    }
    d = std::min<std::uint64_t>(d, bus.io.timer_next_event());
    d = std::min<std::uint64_t>(d, bus.apu.next_event_cycles());
    d = std::max<std::uint64_t>(d, 1);
    runtime_tick(static_cast<std::uint32_t>(d));
    remaining -= d;
  }
  ++g_runtime_clock.halt_steps;
}

} // namespace

bool machine_step() {
  gba::GbaBus* bus = gba::g_active_bus;
  RuntimeClock& c = g_runtime_clock;
  const std::uint64_t before = c.cycles_elapsed;
  if (bus != nullptr && bus->io.halt) {
    fast_forward_halt(*bus);
  } else {
    interpret_one();
  }
  ++c.steps;
  c.last_step_cycles = static_cast<std::uint32_t>(c.cycles_elapsed - before);
  if (gba::GbaPpu* ppu = runtime_ppu()) {
    c.frames = ppu->frame_counter();
  }
  return true;
}

} // namespace velmora
