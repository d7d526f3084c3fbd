#include "runtime/interpret.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "armv4t/execute.hpp"
#include "armv4t/interp_state.hpp"
#include "gba/bus_access.hpp"
#include "gba/gba_bus.hpp"
#include "runtime/clock.hpp"
#include "runtime/exceptions.hpp"

namespace velmora {

using namespace armv4t;

namespace {

// The interpreter's view of the machine: data accesses take the runtime
// path (catch-up, hooks), timing questions go straight to the bus.
class ForceInterpBus final : public Bus {
public:
  explicit ForceInterpBus(gba::GbaBus& bus) : bus_(bus) {}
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

[[noreturn]] void fatal_instruction(const char* what, std::uint32_t pc) {
  std::fprintf(stderr,
               "runtime_arm: FORCE-INTERP hit interpreter %s at pc=0x%08X. The reference interpreter cannot "
               "execute this op; add its lowering in src/armv4t/interpreter.\n",
               what, pc);
  std::fflush(stderr);
  std::abort();
}

} // namespace

namespace {

// The CPU fetches two instructions ahead of the one it executes, so a store
// to the next two instructions does not change what runs. Only instructions
// that write memory can tell the difference, so only they capture the two
// opcodes ahead; a change of flow drops them.
struct FetchedOpcode {
  std::uint32_t address = 0;
  std::uint32_t opcode = 0;
  bool valid = false;
};

struct PrefetchQueue {
  FetchedOpcode slot[2];
  bool thumb = false;
};

PrefetchQueue g_prefetch;

std::uint32_t fetch(gba::GbaBus& bus, std::uint32_t address, bool thumb) {
  return thumb ? bus.read16(address) : bus.read32(address);
}

bool writes_memory(InsnKind kind) {
  switch (kind) {
  case InsnKind::Str:
  case InsnKind::Strb:
  case InsnKind::Strh:
  case InsnKind::Stm:
  case InsnKind::Swp:
  case InsnKind::Swpb:
    return true;
  default:
    return false;
  }
}

// Decoding is a pure function of the opcode and its address, so recently
// decoded instructions are kept by address and reused while the opcode
// there is unchanged (self-modifying code simply decodes again).
struct DecodeCacheEntry {
  std::uint32_t address = 0;
  std::uint32_t opcode = 0;
  bool thumb = false;
  bool valid = false;
  DecodedInsn insn;
};

constexpr std::size_t kDecodeCacheSize = 1024;
std::array<DecodeCacheEntry, kDecodeCacheSize> g_decode_cache;

const DecodedInsn& decode_cached(std::uint32_t opcode, std::uint32_t pc, bool thumb) {
  DecodeCacheEntry& e = g_decode_cache[(pc >> 1) & (kDecodeCacheSize - 1)];
  if (!e.valid || e.address != pc || e.opcode != opcode || e.thumb != thumb) {
    e.insn = thumb ? decode_thumb(static_cast<std::uint16_t>(opcode), pc) : decode_arm(opcode, pc);
    e.address = pc;
    e.opcode = opcode;
    e.thumb = thumb;
    e.valid = true;
  }
  return e.insn;
}

} // namespace

void interpret_flush_prefetch() { g_prefetch = PrefetchQueue{}; }

InterpretStatus interpret_one() {
  gba::GbaBus* bus = gba::g_active_bus;
  if (bus == nullptr) {
    return InterpretStatus::NoBus;
  }
  if (runtime_should_yield()) {
    return InterpretStatus::Yielded;
  }
  InterpState s;
  load_core_state(s, g_cpu);
  const std::uint32_t pc = s.R[15];
  const bool thumb = s.thumb;
  const std::uint32_t size = thumb ? 2 : 4;
  bus->bios_readable = pc < 0x4000;

  const bool queued = g_prefetch.thumb == thumb;
  const FetchedOpcode& head = g_prefetch.slot[0];
  const std::uint32_t opcode =
      queued && head.valid && head.address == pc ? head.opcode : fetch(*bus, pc, thumb);
  const DecodedInsn& insn = decode_cached(opcode, pc, thumb);

  FetchedOpcode next = queued ? g_prefetch.slot[1] : FetchedOpcode{};
  if (next.address != pc + size) {
    next.valid = false;
  }
  FetchedOpcode after_next;
  if (writes_memory(insn.kind)) {
    if (!next.valid) {
      next = {pc + size, fetch(*bus, pc + size, thumb), true};
    }
    after_next = {pc + 2 * size, fetch(*bus, pc + 2 * size, thumb), true};
  }

  const bool banked = uses_banked_state(insn);
  if (banked) {
    load_banked_state(s, g_cpu);
  }
  ForceInterpBus view(*bus);
  const std::uint32_t mode_before = s.mode;
  std::uint32_t cycles = 1;
  const StepResult result = execute(s, view, insn, &cycles);
  store_core_state(s, g_cpu);
  if (banked) {
    store_banked_state(s, g_cpu);
  }
  const bool flows_on =
      result != StepResult::SoftwareInterrupt && g_cpu.R[15] == pc + size && s.thumb == thumb;
  g_prefetch = flows_on ? PrefetchQueue{{next, after_next}, thumb} : PrefetchQueue{};

  switch (result) {
  case StepResult::Undefined:
    fatal_instruction("Undefined", pc);
  case StepResult::NotImplemented:
    fatal_instruction("NotImplemented", pc);
  case StepResult::SoftwareInterrupt:
    g_cpu.R[15] = pc + size;
    runtime_swi(insn.comment);
    break;
  default:
    if (result == StepResult::ExceptionReturn && mode_before == kModeIrq) {
      g_irq_counters.return_marker = g_irq_counters.depth;
    }
    runtime_tick(cycles);
    break;
  }

  const std::uint32_t new_pc = g_cpu.R[15];
  bus->bios_readable = new_pc < 0x4000;
  if (bus->io.halt && new_pc < 0x4000) {
    bus->bios_latch = bus->open_bus_at(new_pc, (g_cpu.cpsr & CPSR_T_BIT) != 0);
  }
  return InterpretStatus::Executed;
}

} // namespace velmora
