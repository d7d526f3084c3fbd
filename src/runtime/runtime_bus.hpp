#pragma once
// The machine as the reference interpreter and the handlers' slow paths
// reach it through armv4t::Bus: data accesses take the runtime access
// functions (catch-up, hooks), timing questions go straight to the bus.

#include <cstdint>

#include "armv4t/bus.hpp"
#include "gba/bus_access.hpp"
#include "gba/gba_bus.hpp"

namespace velmora {

class RuntimeBus final : public armv4t::Bus {
public:
  explicit RuntimeBus(gba::GbaBus& bus) : bus_(bus) {}
  std::uint8_t read8(std::uint32_t a) override { return static_cast<std::uint8_t>(gba::bus_read_u8(a)); }
  std::uint16_t read16(std::uint32_t a) override { return static_cast<std::uint16_t>(gba::bus_read_u16(a)); }
  std::uint32_t read32(std::uint32_t a) override { return gba::bus_read_u32(a); }
  void write8(std::uint32_t a, std::uint8_t v) override { gba::bus_write_u8(a, v); }
  void write16(std::uint32_t a, std::uint16_t v) override { gba::bus_write_u16(a, v); }
  void write32(std::uint32_t a, std::uint32_t v) override { gba::bus_write_u32(a, v); }
  std::uint32_t access_cycles(std::uint32_t a, std::uint32_t size, bool seq) override {
    return bus_.access_cycles(a, size, seq);
  }
  std::uint32_t fetch_waits(std::uint32_t a, bool thumb, bool seq) override {
    return bus_.fetch_waits(a, thumb, seq);
  }
  std::uint32_t prefetch_adjust(std::uint32_t cycles, std::uint32_t pc, bool thumb) override {
    return bus_.prefetch_adjust(cycles, pc, thumb);
  }

private:
  gba::GbaBus& bus_;
};

} // namespace velmora
