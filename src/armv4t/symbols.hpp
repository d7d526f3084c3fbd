#pragma once
// Symbol lookup for the debug server: the name of the code or data symbol
// that covers an address. No symbol tables are registered in this build, so
// lookups find nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace armv4t {

struct SymbolRecord {
  std::uint32_t address;
  const char* name;
  std::uint32_t size = 0; // data symbols only; 0 counts as 32
};

struct SymbolMatch {
  std::string_view name;
  std::uint32_t offset;
};

// The process-wide tables, each sorted by address.
struct SymbolTables {
  std::span<const SymbolRecord> code;
  std::span<const SymbolRecord> bios_code; // consulted first below 0x4000
  std::span<const SymbolRecord> data;
};

extern SymbolTables g_symbol_tables;

std::optional<SymbolMatch> code_symbol(std::uint32_t address);
std::optional<SymbolMatch> data_symbol(std::uint32_t address);

// " <name+0xN>" for a match, empty for none (trace and profiler lines).
std::string symbol_suffix(const std::optional<SymbolMatch>& match);

} // namespace armv4t
