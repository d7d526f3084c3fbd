/*
 * Carries the CPU's loads and stores to the active bus. The sized functions pass a small lambda to
 * guarded_read or guarded_write, which bring the hardware up to date before an I/O access, count
 * activity, perform the access and then run hooks, tracing or capture. With no active bus a read
 * gives 0 and a write is dropped before anything else happens. The counter, the last I/O record
 * and the hook table are globals shared by these accesses.
 */
#include "gba/bus_access.hpp"

#include <array>

#include "armv4t/cpu_state.hpp"
#include "gba/gba_bus.hpp"
#include "gba/mmio_capture.hpp"

namespace gba {

BusRuntimeHooks g_bus_runtime_hooks{};
BusTraceHooks g_bus_trace_hooks{};
std::uint64_t g_bus_access_counter = 0;
IoReadRecord g_last_io_read{};

namespace {

constexpr std::size_t kMaxReadHooks = 4;
std::array<BusReadHook, kMaxReadHooks> g_read_hooks{};
std::size_t g_read_hook_count = 0;

bool in_io_page(std::uint32_t addr) { return (addr >> 24) == 0x04; }

void catch_up_before_io(std::uint32_t addr) {
  if (in_io_page(addr) && g_bus_runtime_hooks.catch_up != nullptr) {
    g_bus_runtime_hooks.catch_up();
  }
}

// DISPSTAT and VCOUNT (a read of any width within them).
void catch_up_before_io_read(std::uint32_t addr) {
  // Clearing the low two bits matches 0x04000004 to 0x04000007, so byte and halfword reads of
  // either register are caught.
  if ((addr & ~3u) == 0x04000004u && g_bus_runtime_hooks.catch_up_for_display_read != nullptr) {
    g_bus_runtime_hooks.catch_up_for_display_read();
    return;
  }
  catch_up_before_io(addr);
}

// Whether a read counts as activity for idle detection: RAM, BIOS and
// ordinary ROM reads do not; the cartridge GPIO bytes do.
bool counts_for_idle(std::uint32_t addr) {
  switch (addr >> 24) {
  case 0x0:
    return addr >= 0x4000;
  case 0x2:
  case 0x3:
    return false;
  case 0x8:
  case 0x9:
  case 0xA:
  case 0xB:
  case 0xC:
  case 0xD: {
    // Folds the three 32 MiB ROM windows together: 0x0A0000C4 gives offset 0xC4.
    const std::uint32_t offset = addr & 0x01FFFFFFu;
    return offset >= 0xC0 && offset <= 0xCB;
  }
  default:
    return true;
  }
}

template <typename Read> std::uint32_t guarded_read(std::uint32_t addr, std::uint32_t width, Read read) {
  GbaBus* bus = g_active_bus;
  if (bus == nullptr) {
    return 0;
  }
  catch_up_before_io_read(addr);
  const std::uint32_t pc = armv4t::g_cpu.R[15];
  if (counts_for_idle(addr)) {
    ++g_bus_access_counter;
  }
  if (in_io_page(addr)) {
    g_last_io_read = {addr, width, pc, g_bus_access_counter};
  }
  // The read lambda passes only an address, so the CPU state must be placed in the bus first.
  bus->bios_readable = pc < 0x4000;
  bus->fetch_pc = pc;
  bus->fetch_thumb = (armv4t::g_cpu.cpsr & armv4t::CPSR_T_BIT) != 0;
  std::uint32_t value = read(*bus);
  for (std::size_t i = 0; i < g_read_hook_count; ++i) {
    // Starting from the current value lets later hooks see earlier substitutions; what a hook
    // stores counts only if it returns nonzero.
    std::uint32_t replacement = value;
    if (g_read_hooks[i](pc, addr, width, value, &replacement) != 0) {
      value = replacement;
    }
  }
  // After the hooks, so the trace gets the value the CPU receives.
  if (addr >= 0x0E000000u && g_bus_trace_hooks.high_load != nullptr) {
    g_bus_trace_hooks.high_load(addr, value, width);
  }
  return value;
}

template <typename Write>
void guarded_write(std::uint32_t addr, std::uint32_t value, std::uint32_t width, Write write) {
  GbaBus* bus = g_active_bus;
  if (bus == nullptr) {
    return;
  }
  // The pending cycles have to run before the store, while the I/O registers still hold their old
  // values.
  catch_up_before_io(addr);
  ++g_bus_access_counter;
  write(*bus);
  if (g_bus_trace_hooks.store != nullptr) {
    g_bus_trace_hooks.store(addr, value, width);
  }
  if (!in_io_page(addr)) {
    return;
  }
  MmioCapture& capture = MmioCapture::instance();
  if (capture.enabled()) {
    const std::uint64_t cycle =
        g_bus_runtime_hooks.cycle_count != nullptr ? g_bus_runtime_hooks.cycle_count() : 0;
    capture.record({cycle, addr, value, width, armv4t::g_cpu.R[15]});
  }
  if (g_bus_runtime_hooks.resync_after_io_write != nullptr) {
    g_bus_runtime_hooks.resync_after_io_write();
  }
}

} // namespace

bool add_bus_read_hook(BusReadHook hook) {
  // A full table refuses the hook; adding one twice makes it run twice.
  if (g_read_hook_count == kMaxReadHooks) {
    return false;
  }
  g_read_hooks[g_read_hook_count++] = hook;
  return true;
}

void remove_bus_read_hook(BusReadHook hook) {
  for (std::size_t i = 0; i < g_read_hook_count; ++i) {
    if (g_read_hooks[i] == hook) {
      // Closing the gap keeps the remaining hooks in the order added; only the first match goes.
      for (std::size_t j = i + 1; j < g_read_hook_count; ++j) {
        g_read_hooks[j - 1] = g_read_hooks[j];
      }
      --g_read_hook_count;
      return;
    }
  }
}

std::uint32_t bus_read_u8(std::uint32_t addr) {
  return guarded_read(addr, 1, [addr](GbaBus& bus) -> std::uint32_t { return bus.read8(addr); });
}
std::uint32_t bus_read_u16(std::uint32_t addr) {
  return guarded_read(addr, 2, [addr](GbaBus& bus) -> std::uint32_t { return bus.read16(addr); });
}
std::uint32_t bus_read_u32(std::uint32_t addr) {
  return guarded_read(addr, 4, [addr](GbaBus& bus) { return bus.read32(addr); });
}
// The parameter type has already narrowed the value, so the trace and capture see just the byte
// stored.
void bus_write_u8(std::uint32_t addr, std::uint8_t value) {
  guarded_write(addr, value, 1, [addr, value](GbaBus& bus) { bus.write8(addr, value); });
}
void bus_write_u16(std::uint32_t addr, std::uint16_t value) {
  guarded_write(addr, value, 2, [addr, value](GbaBus& bus) { bus.write16(addr, value); });
}
void bus_write_u32(std::uint32_t addr, std::uint32_t value) {
  guarded_write(addr, value, 4, [addr, value](GbaBus& bus) { bus.write32(addr, value); });
}

} // namespace gba
