/*
 * Keeps the watched guest addresses in a sorted vector, one entry per address with its flag bits
 * combined. Every change to the table empties the decode cache, and the cache asks
 * runtime_code_site_flags again as it refills, so new flags take effect at the next decode. The
 * two hook pointers are only stored here for the code that calls them.
 */
#include "runtime/code_sites.hpp"

#include <algorithm>
#include <vector>

#include "runtime/decode_cache.hpp"

namespace velmora {

namespace {

struct CodeSite {
  std::uint32_t address;
  std::uint8_t flags;
};

// Sorted by address; a handful of entries.
std::vector<CodeSite>& sites() {
  static std::vector<CodeSite> list;
  return list;
}

StepInHook g_step_in_hook = nullptr;
InstructionObserver g_instruction_observer = nullptr;

} // namespace

void runtime_watch_code_site(std::uint32_t address, std::uint8_t flags) {
  std::vector<CodeSite>& list = sites();
  const auto at = std::lower_bound(list.begin(), list.end(), address,
                                   [](const CodeSite& s, std::uint32_t a) { return s.address < a; });
  if (at != list.end() && at->address == address) {
    at->flags |= flags;
  } else {
    // The search stopped at the first address not below this one, so inserting there keeps the
    // order that the binary searches need.
    list.insert(at, CodeSite{address, flags});
  }
  // Decoded instructions carry their site's flags.
  decode_cache_clear();
}

void runtime_unwatch_code_site(std::uint32_t address, std::uint8_t flags) {
  std::vector<CodeSite>& list = sites();
  const auto at = std::lower_bound(list.begin(), list.end(), address,
                                   [](const CodeSite& s, std::uint32_t a) { return s.address < a; });
  // An unknown address leaves the table as it was, so the decoded instructions are kept too.
  if (at == list.end() || at->address != address) {
    return;
  }
  at->flags = static_cast<std::uint8_t>(at->flags & ~flags);
  // Taking 1 from flags 3 leaves 2 and the entry stays; taking 2 as well drops it.
  if (at->flags == 0) {
    list.erase(at);
  }
  decode_cache_clear();
}

void runtime_clear_code_sites() {
  sites().clear();
  decode_cache_clear();
}

std::uint8_t runtime_code_site_flags(std::uint32_t address) {
  const std::vector<CodeSite>& list = sites();
  const auto at = std::lower_bound(list.begin(), list.end(), address,
                                   [](const CodeSite& s, std::uint32_t a) { return s.address < a; });
  return at != list.end() && at->address == address ? at->flags : 0;
}

void runtime_set_step_in_hook(StepInHook hook) { g_step_in_hook = hook; }
StepInHook runtime_step_in_hook() { return g_step_in_hook; }

void runtime_set_instruction_observer(InstructionObserver observer) { g_instruction_observer = observer; }
InstructionObserver runtime_instruction_observer() { return g_instruction_observer; }

} // namespace velmora
