#pragma once
// The runtime's way into guest memory: the only access path that keeps the
// rest of the hardware in step with the CPU and runs the read hooks.

#include <cstdint>

namespace gba {

// What the execution loop lends the access functions.
struct BusRuntimeHooks {
  // Advances the hardware by any pending cycles; called before I/O accesses.
  void (*catch_up)() = nullptr;
  // After an I/O write: applies DMA cycles the write charged and recomputes
  // the next-event deadline.
  void (*resync_after_io_write)() = nullptr;
  // The guest cycle count, for the I/O write capture.
  std::uint64_t (*cycle_count)() = nullptr;
  // `catch_up` before a read of DISPSTAT or VCOUNT, which may skip it while
  // no hardware event lies in the pending cycles. Null: `catch_up`.
  void (*catch_up_for_display_read)() = nullptr;
};

extern BusRuntimeHooks g_bus_runtime_hooks;

// Observers of the CPU's accesses for the runtime trace; null while it is
// off. While a store observer is set, every store takes the full path (the
// fast pages give no write pointers; refresh_fast_pages after setting it),
// so none escapes it. Widths in bytes.
struct BusTraceHooks {
  void (*store)(std::uint32_t addr, std::uint32_t value, std::uint32_t width) = nullptr;
  // Loads at 0x0E000000 and above (save memory and beyond).
  void (*high_load)(std::uint32_t addr, std::uint32_t value, std::uint32_t width) = nullptr;
};

extern BusTraceHooks g_bus_trace_hooks;

// Reads that idle detection counts, and the last I/O read.
extern std::uint64_t g_bus_access_counter;
struct IoReadRecord {
  std::uint32_t address = 0;
  std::uint32_t width = 0;
  std::uint32_t pc = 0;
  std::uint64_t access = 0; // g_bus_access_counter once the read counted
};
extern IoReadRecord g_last_io_read;

// A read hook may substitute the value of a guest read by storing it in
// `replacement` and returning non-zero. Hooks run in the order added.
using BusReadHook = int (*)(std::uint32_t pc, std::uint32_t addr, std::uint32_t width, std::uint32_t value,
                            std::uint32_t* replacement);
bool add_bus_read_hook(BusReadHook hook);
void remove_bus_read_hook(BusReadHook hook);

std::uint32_t bus_read_u8(std::uint32_t addr);
std::uint32_t bus_read_u16(std::uint32_t addr);
std::uint32_t bus_read_u32(std::uint32_t addr);
void bus_write_u8(std::uint32_t addr, std::uint8_t value);
void bus_write_u16(std::uint32_t addr, std::uint16_t value);
void bus_write_u32(std::uint32_t addr, std::uint32_t value);

} // namespace gba
