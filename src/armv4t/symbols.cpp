/*
 * Finds the symbol for an address by binary search in the sorted global tables, and formats the
 * match as text. Code matches have no upper limit on the offset, while data matches must lie
 * within the symbol's size.
 */
#include "armv4t/symbols.hpp"

#include <algorithm>
#include <cstdio>

namespace armv4t {

SymbolTables g_symbol_tables{};

namespace {

// The last record at or below `address`.
const SymbolRecord* covering(std::span<const SymbolRecord> table, std::uint32_t address) {
  // The search stops at the first record above `address`, so the one before it covers the address;
  // stopping at the start means none does.
  const auto it = std::upper_bound(table.begin(), table.end(), address,
                                   [](std::uint32_t a, const SymbolRecord& r) { return a < r.address; });
  return it == table.begin() ? nullptr : &*(it - 1);
}

} // namespace

std::optional<SymbolMatch> code_symbol(std::uint32_t address) {
  if (address < 0x4000u) {
    if (const SymbolRecord* r = covering(g_symbol_tables.bios_code, address)) {
      return SymbolMatch{r->name, address - r->address};
    }
  }
  // Also reached for a low address when the BIOS table has no record at or below it.
  if (const SymbolRecord* r = covering(g_symbol_tables.code, address)) {
    return SymbolMatch{r->name, address - r->address};
  }
  return std::nullopt;
}

std::optional<SymbolMatch> data_symbol(std::uint32_t address) {
  const SymbolRecord* r = covering(g_symbol_tables.data, address);
  if (r == nullptr) {
    return std::nullopt;
  }
  const std::uint32_t size = r->size == 0 ? 32 : r->size;
  const std::uint32_t offset = address - r->address;
  // With size 0 and a record at 0x100, 0x11F matches at offset 31 and 0x120 does not match.
  if (offset >= size) {
    return std::nullopt;
  }
  return SymbolMatch{r->name, offset};
}

std::string symbol_suffix(const std::optional<SymbolMatch>& match) {
  if (!match) {
    return {};
  }
  // The longest text, "+0xFFFFFFFF>", takes 13 bytes with its terminator.
  char offset[16];
  std::snprintf(offset, sizeof offset, "+0x%X>", match->offset);
  return " <" + std::string(match->name) + offset;
}

} // namespace armv4t
