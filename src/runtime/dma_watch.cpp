/*
 * Prints the DMA units that cover one watched address, through an observer that is installed only
 * while that address is nonzero.
 */
#include "runtime/dma_watch.hpp"

#include <cstdio>

#include "gba/gba_dma.hpp"

namespace velmora {

namespace {

std::uint32_t g_watched = 0;

void print_watched_unit(const gba::DmaUnit& u) {
  // Rounds both addresses down to the unit's size, which must be a power of two: a 4-byte unit at
  // 0x03000000 matches a watch on 0x03000002, a 2-byte unit there does not.
  const std::uint32_t align = ~(u.size - 1);
  if ((u.dest & align) != (g_watched & align)) {
    return;
  }
  if (u.timed) {
    std::fprintf(stderr,
                 "[dma-watch:timed] mode=%d ch=%d dad=0x%08X src=0x%08X val=0x%08X size=%u word=%u/%u "
                 "cnt_h=0x%04X\n",
                 static_cast<int>((u.control >> 12) & 3), u.channel, u.dest, u.source, u.value, u.size,
                 u.index, u.count, u.control);
  } else {
    std::fprintf(stderr,
                 "[dma-watch] ch=%d dad=0x%08X (hit 0x%08X) src=0x%08X val=0x%08X size=%u word=%u/%u "
                 "cnt_h=0x%04X\n",
                 u.channel, u.dest, g_watched, u.source, u.value, u.size, u.index, u.count, u.control);
  }
}

} // namespace

void dma_watch_configure(std::uint32_t address) {
  g_watched = address;
  gba::g_dma_unit_observer = address != 0 ? print_watched_unit : nullptr;
}

} // namespace velmora
