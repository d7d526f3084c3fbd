/*
 * Runs native versions of three guest routines in place of their guest code and writes the outcome
 * back to the guest. set_switches makes each routine's address a step-in site or takes it away;
 * offer then picks the routine by address, gives it the live memories and the global CPU, and
 * passes a successful result to commit. A refused run only adds to a fallback count, and the guest
 * code runs as usual.
 */
#include "game/native_fast_paths.hpp"

#include "armv4t/cpu_state.hpp"
#include "gba/bus_access.hpp"
#include "gba/gba_bus.hpp"
#include "runtime/clock.hpp"
#include "runtime/code_sites.hpp"
#include "runtime/interpret.hpp"
#include "runtime/yield.hpp"

namespace velmora {

namespace {

void watch(std::uint32_t address, bool on) {
  if (on) {
    runtime_watch_code_site(address, kSiteStepIn);
  } else {
    runtime_unwatch_code_site(address, kSiteStepIn);
  }
}

// Without an active bus the pointers stay null and the ROM size zero, and a run that needs those
// memories falls back.
NativeMemory live_memory() {
  NativeMemory m;
  if (gba::GbaBus* bus = gba::g_active_bus) {
    const gba::GbaBus& view = *bus; // the const views: reading counts no video change
    m.ewram = bus->ewram();
    m.iwram = bus->iwram();
    m.vram = view.vram();
    const std::span<const std::uint8_t> rom = view.rom();
    m.rom = rom.data();
    m.rom_size = static_cast<std::uint32_t>(rom.size());
  }
  return m;
}

const char* on_off(bool on) { return on ? "ON" : "OFF"; }

} // namespace

NativeFastPaths::NativeFastPaths(std::uint32_t decoder_digest) : decode_(decoder_digest) {}

// Applying all-off switches unwatches whatever is still on, so no step-in site outlives the
// object.
NativeFastPaths::~NativeFastPaths() { set_switches(FastPathSwitches{}); }

// Only a switch that differs from the stored state reaches watch, so a repeated call with equal
// switches neither adds nor removes a site. switches_ is updated last because the comparisons need
// the old values.
void NativeFastPaths::set_switches(const FastPathSwitches& s) {
  if (s.fast_path != switches_.fast_path) {
    watch(kGuestPathSearch, s.fast_path);
  }
  if (s.native_graphics != switches_.native_graphics) {
    watch(kGuestTileDecoder, s.native_graphics);
  }
  if (s.native_ai != switches_.native_ai) {
    watch(kGuestAiLookup, s.native_ai);
  }
  switches_ = s;
}

bool NativeFastPaths::offer(std::uint32_t pc) {
  const bool path = pc == kGuestPathSearch && switches_.fast_path;
  const bool graphics = pc == kGuestTileDecoder && switches_.native_graphics;
  const bool ai = pc == kGuestAiLookup && switches_.native_ai;
  if (!path && !graphics && !ai) {
    return false;
  }
  // The routine's first instruction would wait for the host first.
  if (runtime_should_yield()) {
    // The routine has not run and no counter has moved; true here only ends the step.
    return true;
  }
  const NativeMemory live = live_memory();
  NativeResult result;
  if (path) {
    if (path_.try_fast_path(live, armv4t::g_cpu, result)) {
      ++counters_.path_calls;
      // The charge grows with the output: a search that wrote 100 bytes costs 100 + 64 = 164
      // cycles.
      return commit(result, result.bytes + kNativeRunBaseCycles);
    }
    ++counters_.path_fallback;
  } else if (graphics) {
    if (decode_.try_native_graphics(live, armv4t::g_cpu, result)) {
      ++counters_.graphics_calls;
      counters_.graphics_bytes += result.bytes;
      return commit(result, result.bytes + kNativeRunBaseCycles);
    }
    ++counters_.graphics_fallback;
  } else {
    if (try_native_ai(live, armv4t::g_cpu, result)) {
      ++counters_.ai_calls;
      counters_.ai_nodes += result.nodes;
      return commit(result, kNativeAiCycles);
    }
    ++counters_.ai_fallback;
  }
  return false;
}

// Changes guest state, so it must only follow a successful run. The stores are replayed in
// recorded order, since a later one may overwrite an earlier one at the same address; a null list
// means there are none.
bool NativeFastPaths::commit(const NativeResult& result, std::uint64_t cycles) {
  if (result.writes != nullptr) {
    for (const WriteRecord& w : *result.writes) {
      switch (w.size) {
      case 1:
        gba::bus_write_u8(w.address, static_cast<std::uint8_t>(w.value));
        break;
      case 2:
        gba::bus_write_u16(w.address, static_cast<std::uint16_t>(w.value));
        break;
      default:
        gba::bus_write_u32(w.address, w.value);
        break;
      }
    }
  }
  // R[15] is loaded as well, so the guest resumes at the result's r[15] instead of the routine's
  // entry.
  for (int i = 0; i < 16; ++i) {
    armv4t::g_cpu.R[i] = result.r[i];
  }
  armv4t::g_cpu.cpsr = result.cpsr & armv4t::kCpsrKept;
  interpret_flush_prefetch(); // the opcodes fetched ahead belong to the routine
  runtime_tick(static_cast<std::uint32_t>(cycles));
  return true;
}

void NativeFastPaths::print_startup_lines(std::FILE* out) const {
  std::fprintf(out,
               "tessaly_performance graphics=%s pathfinding=%s (experimental interpreter enhancements)\n",
               on_off(switches_.native_graphics), on_off(switches_.fast_path));
  std::fprintf(out, "tessaly_native_ai=%s (interpreter only; 32 guest cycles per native lookup)\n",
               on_off(switches_.native_ai));
}

void NativeFastPaths::print_ai_exit_line(std::FILE* out) const {
  std::fprintf(out, "tessaly_native_ai calls=%llu nodes=%llu fallback=%llu\n",
               static_cast<unsigned long long>(counters_.ai_calls),
               static_cast<unsigned long long>(counters_.ai_nodes),
               static_cast<unsigned long long>(counters_.ai_fallback));
}

void NativeFastPaths::print_graphics_and_path_exit_lines(std::FILE* out) const {
  std::fprintf(out, "tessaly_native_graphics calls=%llu bytes=%llu fallback=%llu\n",
               static_cast<unsigned long long>(counters_.graphics_calls),
               static_cast<unsigned long long>(counters_.graphics_bytes),
               static_cast<unsigned long long>(counters_.graphics_fallback));
  std::fprintf(out, "tessaly_fast_path calls=%llu fallback=%llu\n",
               static_cast<unsigned long long>(counters_.path_calls),
               static_cast<unsigned long long>(counters_.path_fallback));
}

} // namespace velmora
