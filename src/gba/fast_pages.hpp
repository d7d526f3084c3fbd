#pragma once
// Direct pointers into guest memory for the interpreter's ordinary accesses.
// The address space below 0x10000000 is cut into 16 KiB pages; a page whose
// every access is plain memory with no side effect gets a pointer, every
// other page (I/O, BIOS protection, palette and OAM mirrors, save chip, the
// GPIO bytes, EEPROM, the ROM remapper, ROM past its end) stays null and
// its accesses take the full path.

#include <array>
#include <cstdint>

namespace gba {

inline constexpr std::uint32_t kFastPageShift = 14;
inline constexpr std::uint32_t kFastPageSize = 1u << kFastPageShift;
inline constexpr std::uint32_t kFastPageMask = kFastPageSize - 1;
inline constexpr std::uint32_t kFastPageCount = 0x10000000u >> kFastPageShift;

struct FastPages {
  // Opcode fetches: EWRAM, IWRAM, VRAM, ROM (BIOS fetches latch state and
  // stay on the full path).
  std::array<const std::uint8_t*, kFastPageCount> fetch{};
  // Data loads that neither count as activity nor reach a device: EWRAM,
  // IWRAM, ROM after its first page.
  std::array<const std::uint8_t*, kFastPageCount> read{};
  // Data stores that only change memory: EWRAM, IWRAM.
  std::array<std::uint8_t*, kFastPageCount> write{};
};

// What decides the layout of the pages; a change of any of it rebuilds them.
struct FastPageLayout {
  std::uint8_t* ewram = nullptr;
  std::uint8_t* iwram = nullptr;
  const std::uint8_t* vram = nullptr;
  const std::uint8_t* rom = nullptr;
  std::uint64_t rom_size = 0;
  bool remapper_active = false;     // the first 8 KiB of each ROM window are remapped
  bool gpio_reads_live = false;     // ROM bytes 0xC4-0xC9 read the GPIO port
  bool eeprom_in_rom_space = false; // 0x0D000000-0x0DFFFFFF is the EEPROM port
  bool stores_observed = false;     // every store must reach the trace: no write pages

  bool operator==(const FastPageLayout&) const = default;
};

// Fills `pages` for `layout`. `tail` (kFastPageSize bytes) receives the last
// partial ROM page padded with what reads past the end of the ROM return.
void build_fast_pages(FastPages& pages, const FastPageLayout& layout, std::uint8_t* tail);

// Little-endian loads and stores at a page pointer.
inline std::uint32_t page_load8(const std::uint8_t* p) { return p[0]; }
inline std::uint32_t page_load16(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
}
inline std::uint32_t page_load32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
inline void page_store8(std::uint8_t* p, std::uint32_t v) { p[0] = static_cast<std::uint8_t>(v); }
inline void page_store16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void page_store32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

} // namespace gba
