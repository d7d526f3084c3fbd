#pragma once
// The DMA watch: every unit a transfer writes to the watched address is
// printed ("[dma-watch] ..." for immediate transfers, "[dma-watch:timed]
// ..." for timed ones).

#include <cstdint>

namespace velmora {

// Watches `address`; 0 stops watching.
void dma_watch_configure(std::uint32_t address);

} // namespace velmora
