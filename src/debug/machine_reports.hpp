#pragma once
// The debug server's reports of a machine that stands still: memory
// regions, the state hash, registers, counters, picture-unit registers,
// the screenshot, symbols and the cartridge remapper.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "debug/debug_operations.hpp"

namespace velmora {

struct JsonValue;

struct MemoryRegion {
  std::string_view command; // "read_iwram"
  std::uint32_t base;
  std::uint32_t size;
};

// In the order the commands are matched.
std::span<const MemoryRegion> memory_regions();

// "addr" below the base is an offset into the region, otherwise an
// absolute address; the bytes must lie inside the region. "addr" and
// "len" are whole numbers of 32 bits.
std::string read_region_response(const JsonValue& request, const MemoryRegion& region, gba::GbaBus& bus);

// 64-bit FNV-1a from the server's own start value.
inline constexpr std::uint64_t kStateHashStart = 0x14650FB0739D0383ull;
std::uint64_t state_hash(std::span<const std::uint8_t> bytes, std::uint64_t hash = kStateHashStart);
std::string state_hash_response(gba::GbaBus& bus, std::uint64_t cycles);

std::string registers_response();
std::string counters_response(std::uint64_t sync_frames);
std::string ppu_state_response(const gba::GbaBus& bus, const gba::GbaPpu& ppu);
std::string screenshot_response(gba::GbaBus& bus, const gba::GbaPpu& ppu);
std::string symbol_response(std::uint64_t address);
std::string matrix_state_response(const gba::GbaBus& bus);

} // namespace velmora
