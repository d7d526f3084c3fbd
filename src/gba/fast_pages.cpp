#include "gba/fast_pages.hpp"

#include <algorithm>
#include <cstring>

namespace gba {

namespace {

constexpr std::uint32_t page_of(std::uint32_t address) { return address >> kFastPageShift; }
constexpr std::uint32_t kPagesPerRegion = 0x01000000u >> kFastPageShift;
constexpr std::uint32_t kRomWindowPages = 0x02000000u >> kFastPageShift;

// Past its end the cartridge bus returns half the offset as each halfword.
void fill_past_end(std::uint8_t* page, std::uint32_t page_offset, std::uint32_t from) {
  for (std::uint32_t i = from & ~1u; i < kFastPageSize; i += 2) {
    const std::uint32_t pattern = ((page_offset + i) >> 1) & 0xFFFF;
    if (i >= from) {
      page[i] = static_cast<std::uint8_t>(pattern);
    }
    page[i + 1] = static_cast<std::uint8_t>(pattern >> 8);
  }
}

// The memory behind ROM window page `n` (offset n x 16 KiB), or null when
// some access in it is not a plain read of the image.
const std::uint8_t* rom_page(const FastPageLayout& l, std::uint32_t n, const std::uint8_t* tail) {
  const std::uint64_t offset = std::uint64_t{n} << kFastPageShift;
  if (l.rom == nullptr) {
    return nullptr;
  }
  if (offset + kFastPageSize <= l.rom_size) {
    return l.rom + offset;
  }
  // A partial page works only while no aligned access straddles the end.
  if (offset < l.rom_size && l.rom_size % 4 == 0) {
    return tail;
  }
  return nullptr;
}

void map_ram(FastPages& pages, std::uint32_t region, std::uint8_t* base, std::uint32_t size, bool writable) {
  const std::uint32_t first = page_of(region << 24);
  for (std::uint32_t i = 0; i < kPagesPerRegion; ++i) {
    std::uint8_t* p = base + ((i << kFastPageShift) & (size - 1));
    pages.fetch[first + i] = p;
    pages.read[first + i] = p;
    pages.write[first + i] = writable ? p : nullptr;
  }
}

// VRAM repeats every 128 KiB, and the last 32 KiB of each repeat show the
// 32 KiB before them.
void map_vram_fetch(FastPages& pages, const std::uint8_t* vram) {
  const std::uint32_t first = page_of(0x06000000u);
  for (std::uint32_t i = 0; i < kPagesPerRegion; ++i) {
    const std::uint32_t offset = (i << kFastPageShift) & 0x1FFFF;
    pages.fetch[first + i] = vram + (offset >= 0x18000 ? offset - 0x8000 : offset);
  }
}

} // namespace

void build_fast_pages(FastPages& pages, const FastPageLayout& l, std::uint8_t* tail) {
  pages = FastPages{};
  if (l.rom != nullptr && l.rom_size % 4 == 0 && l.rom_size % kFastPageSize != 0) {
    const auto last = static_cast<std::uint32_t>(l.rom_size & ~std::uint64_t{kFastPageMask});
    const auto kept = static_cast<std::uint32_t>(l.rom_size - last);
    std::memcpy(tail, l.rom + last, kept);
    fill_past_end(tail, last, kept);
  }
  if (l.ewram != nullptr) {
    map_ram(pages, 0x2, l.ewram, 0x40000, !l.stores_observed);
  }
  if (l.iwram != nullptr) {
    map_ram(pages, 0x3, l.iwram, 0x8000, !l.stores_observed);
  }
  if (l.vram != nullptr) {
    map_vram_fetch(pages, l.vram);
  }
  for (std::uint32_t region = 0x8; region <= 0xD; ++region) {
    if (region == 0xD && l.eeprom_in_rom_space) {
      continue;
    }
    const std::uint32_t first = page_of(region << 24);
    for (std::uint32_t i = 0; i < kPagesPerRegion; ++i) {
      const std::uint32_t n = (region & 1) * kPagesPerRegion + i; // page within the 32 MiB window
      const std::uint8_t* p = rom_page(l, n % kRomWindowPages, tail);
      // The first page holds the GPIO bytes and the remapper's window, and
      // reads of its bytes 0xC0-0xCB count as device activity.
      const bool first_page = n == 0;
      pages.fetch[first + i] = first_page && (l.remapper_active || l.gpio_reads_live) ? nullptr : p;
      pages.read[first + i] = first_page ? nullptr : p;
    }
  }
}

} // namespace gba
