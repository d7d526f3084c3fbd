#pragma once
// The memory interface the interpreter runs against. The machine's bus
// implements it, and so can any test or native-helper bus.

#include <cstdint>

namespace armv4t {

class Bus {
public:
  virtual ~Bus() = default;
  virtual std::uint8_t read8(std::uint32_t addr) = 0;
  virtual std::uint16_t read16(std::uint32_t addr) = 0;
  virtual std::uint32_t read32(std::uint32_t addr) = 0;
  virtual void write8(std::uint32_t addr, std::uint8_t value) = 0;
  virtual void write16(std::uint32_t addr, std::uint16_t value) = 0;
  virtual void write32(std::uint32_t addr, std::uint32_t value) = 0;
  // Total cycles of one data access: 1 + wait states.
  virtual std::uint32_t access_cycles(std::uint32_t addr, std::uint32_t size, bool sequential) = 0;
  // Wait states (without the base cycle) of one opcode fetch.
  virtual std::uint32_t fetch_waits(std::uint32_t addr, bool thumb, bool sequential) = 0;
  // The game-pak prefetch model: the cost of `cycles` of data access made by
  // the instruction at `pc`, with the prefetch overlap taken into account.
  virtual std::uint32_t prefetch_adjust(std::uint32_t cycles, std::uint32_t pc, bool thumb) = 0;
};

} // namespace armv4t
