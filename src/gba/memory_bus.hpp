#pragma once

#include <cstdint>

#include "armv4t/bus.hpp"

namespace gba {

// A bus that also counts (and, when asked, reports) accesses to addresses
// where nothing answers.
class MemoryBus : public armv4t::Bus {
public:
  virtual void note_unmapped(std::uint32_t addr, std::uint32_t value, bool is_write, std::uint32_t size) = 0;
};

} // namespace gba
