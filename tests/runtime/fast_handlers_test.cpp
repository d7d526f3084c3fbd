// The machine's instruction handlers against the reference interpreter:
// random ARM and Thumb instructions on random register states, each run
// once by armv4t::execute (through RuntimeBus) on one machine and once
// by its handler on an identical second machine. Registers, flags, cycles,
// memory, wait-state and prefetch state, and the access counters must
// agree, and a handler that does not say it left the straight line must
// have gone on to the next instruction.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "armv4t/execute.hpp"
#include "gba/bus_access.hpp"
#include "gba/gba_bus.hpp"
#include "runtime/clock.hpp"
#include "runtime/fast_insn.hpp"
#include "runtime/runtime_bus.hpp"

namespace velmora {
namespace {

using namespace armv4t;

class Machine {
public:
  explicit Machine(const std::vector<std::uint8_t>& rom) : rom_(rom) {
    bus->set_rom(rom_.data(), rom_.size());
    bus->set_bios(&bios_);
    bus->backup.configure_sram(0x8000);
  }
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();

private:
  std::vector<std::uint8_t> rom_;
  gba::BiosImage bios_;
};

struct Outcome {
  CpuState cpu;
  std::uint32_t return_marker; // set by an exception return from IRQ mode
  std::uint32_t cycles;
  std::uint64_t accesses;
  bool swi;
  bool leaves_line = true; // a handler's word that the next instruction may not follow
};

class FastHandlersTest : public ::testing::Test {
protected:
  FastHandlersTest() : rom_(48 * 1024 + 512) { // ends in a partial page
    for (std::uint8_t& b : rom_) {
      b = static_cast<std::uint8_t>(rng_());
    }
    reference_ = std::make_unique<Machine>(rom_);
    fast_ = std::make_unique<Machine>(rom_);
    for (Machine* m : {reference_.get(), fast_.get()}) {
      std::mt19937 fill(7); // the same RAM contents on both
      for (std::uint8_t* memory : {m->bus->ewram(), m->bus->iwram()}) {
        const std::size_t size = memory == m->bus->ewram() ? gba::kEwramSize : gba::kIwramSize;
        for (std::size_t i = 0; i < size; ++i) {
          memory[i] = static_cast<std::uint8_t>(fill());
        }
      }
    }
  }
  ~FastHandlersTest() override { gba::set_active(nullptr); }

  // A value that often points somewhere interesting.
  std::uint32_t register_value() {
    static constexpr std::uint32_t kBases[] = {0x02000000, 0x02FFFF00, 0x03000000, 0x03007F00, 0x08000000,
                                               0x0800C000, 0x0A000000, 0x06000000, 0x06017F00, 0x05000000,
                                               0x07000000, 0x0E000000, 0x00000100, 0x10000000, 0x00000000};
    switch (rng_() % 4) {
    case 0:
      return rng_() % 64;
    case 1:
      return static_cast<std::uint32_t>(rng_());
    default:
      return kBases[rng_() % std::size(kBases)] + (rng_() % 0x400) * 4 + (rng_() % 4);
    }
  }

  std::uint32_t mode() {
    static constexpr std::uint32_t kModes[] = {kModeSystem, kModeUser, kModeIrq, kModeSupervisor, kModeFiq};
    return kModes[rng_() % std::size(kModes)];
  }

  CpuState random_state(std::uint32_t pc, bool thumb) {
    CpuState s{};
    for (std::uint32_t& r : s.R) {
      r = register_value();
    }
    for (int i = 0; i < 6; ++i) {
      s.r13_bank[i] = register_value();
      s.r14_bank[i] = register_value();
      s.spsr[i] = (static_cast<std::uint32_t>(rng_()) & 0xF00000E0u) | mode();
    }
    for (int i = 0; i < 5; ++i) {
      s.r8_12_usr[i] = register_value();
      s.r8_12_fiq[i] = register_value();
    }
    s.R[15] = pc;
    s.cpsr = (static_cast<std::uint32_t>(rng_()) & 0xF00000C0u) | (thumb ? CPSR_T_BIT : 0u) | mode();
    return s;
  }

  static Outcome run_reference(gba::GbaBus& bus, const CpuState& start, const DecodedInsn& d) {
    gba::set_active(&bus);
    g_cpu = start;
    g_irq_counters = IrqCounters{};
    g_irq_counters.depth = 3;
    const std::uint64_t accesses = gba::g_bus_access_counter;
    RuntimeBus view(bus);
    std::uint32_t cycles = 1;
    const StepResult result = execute(g_cpu, view, d, &cycles);
    if (result == StepResult::ExceptionReturn && (start.cpsr & CPSR_MODE_MASK) == kModeIrq) {
      g_irq_counters.return_marker = g_irq_counters.depth; // as the machine notes it
      cycles -= 1;                                         // and the cycle it saves
    }
    return {g_cpu, g_irq_counters.return_marker, cycles, gba::g_bus_access_counter - accesses,
            result == StepResult::SoftwareInterrupt};
  }

  static Outcome run_fast(gba::GbaBus& bus, const CpuState& start, const DecodedInsn& d) {
    gba::set_active(&bus);
    g_cpu = start;
    g_irq_counters = IrqCounters{};
    g_irq_counters.depth = 3;
    const std::uint64_t accesses = gba::g_bus_access_counter;
    g_fast.pages = &bus.fast_pages();
    g_fast.bus = &bus;
    const FastInsn insn = compile_fast_insn(d, 0);
    const std::uint32_t result = run_fast_insn(insn, d.address, d.thumb);
    return {g_cpu,
            g_irq_counters.return_marker,
            result & kCyclesMask,
            gba::g_bus_access_counter - accesses,
            (result & kEventSwi) != 0,
            (result & (kEventJump | kEventAttention | kEventSwi)) != 0};
  }

  // Runs `opcode` at `pc` both ways; returns false (with a failure) on the
  // first difference.
  bool same_both_ways(std::uint32_t opcode, std::uint32_t pc, bool thumb) {
    const DecodedInsn d =
        thumb ? decode_thumb(static_cast<std::uint16_t>(opcode), pc) : decode_arm(opcode, pc);
    if (d.undefined || d.kind == InsnKind::UND || d.kind == InsnKind::Blx) {
      return true; // fatal on both paths
    }
    const CpuState start = random_state(pc, thumb);
    const std::uint16_t waitcnt = static_cast<std::uint16_t>(rng_()) & 0x5FFF;
    for (Machine* m : {reference_.get(), fast_.get()}) {
      gba::set_active(m->bus.get());
      runtime_attach(m->bus.get(), nullptr);
      m->bus->write16(0x04000204, waitcnt);
      m->bus->bios_readable = pc < 0x4000;
    }
    const Outcome want = run_reference(*reference_->bus, start, d);
    const Outcome got = run_fast(*fast_->bus, start, d);
    gba::set_active(nullptr);
    gba::GbaBus& a = *reference_->bus;
    gba::GbaBus& b = *fast_->bus;
    const char* what = nullptr;
    if (std::memcmp(want.cpu.R, got.cpu.R, sizeof want.cpu.R) != 0) {
      what = "registers";
    } else if (want.cpu.cpsr != got.cpu.cpsr) {
      what = "cpsr";
    } else if (std::memcmp(&want.cpu, &got.cpu, sizeof want.cpu) != 0) {
      what = "banked registers";
    } else if (want.return_marker != got.return_marker) {
      what = "interrupt return marker";
    } else if (want.swi != got.swi) {
      what = "software interrupt";
    } else if (!want.swi && want.cycles != got.cycles) {
      what = "cycles";
    } else if (want.accesses != got.accesses) {
      what = "access counter";
    } else if (std::memcmp(&a.waits(), &b.waits(), sizeof(gba::RuntimeWaits)) != 0) {
      what = "wait states or prefetch buffer";
    } else if (a.unmapped_count() != b.unmapped_count()) {
      what = "unmapped count";
    } else if (std::memcmp(a.ewram(), b.ewram(), gba::kEwramSize) != 0 ||
               std::memcmp(a.iwram(), b.iwram(), gba::kIwramSize) != 0 ||
               std::memcmp(a.vram(), b.vram(), gba::kVramSize) != 0 ||
               std::memcmp(a.palette(), b.palette(), gba::kPaletteSize) != 0 ||
               std::memcmp(a.oam(), b.oam(), gba::kOamSize) != 0) {
      what = "memory";
    } else if (d.load && (a.fetch_pc != b.fetch_pc || a.fetch_thumb != b.fetch_thumb)) {
      what = "open-bus source";
    } else if (!got.leaves_line &&
               (got.cpu.R[15] != pc + (thumb ? 2u : 4u) || ((got.cpu.cpsr & CPSR_T_BIT) != 0) != thumb)) {
      what = "straight-line claim"; // the run loop would go on at the wrong instruction
    }
    if (what != nullptr) {
      ADD_FAILURE() << what << " differ for " << (thumb ? "Thumb" : "ARM") << " opcode 0x" << std::hex
                    << opcode << " (" << insn_mnemonic(d.kind) << ") at 0x" << pc << ": cycles " << std::dec
                    << want.cycles << " vs " << got.cycles << ", cpsr 0x" << std::hex << want.cpu.cpsr
                    << " vs 0x" << got.cpu.cpsr;
      return false;
    }
    return true;
  }

  std::uint32_t code_address(bool thumb) {
    static constexpr std::uint32_t kCode[] = {0x03000100, 0x02001000, 0x08000400, 0x0A002000,
                                              0x0C008000, 0x06001000, 0x00000200};
    return kCode[rng_() % std::size(kCode)] & (thumb ? ~1u : ~3u);
  }

  std::mt19937_64 rng_{20261213};
  std::vector<std::uint8_t> rom_;
  std::unique_ptr<Machine> reference_;
  std::unique_ptr<Machine> fast_;
};

TEST_F(FastHandlersTest, ArmInstructionsMatchTheReferenceInterpreter) {
  for (int i = 0; i < 30000; ++i) {
    std::uint32_t opcode = static_cast<std::uint32_t>(rng_());
    if (rng_() % 4 != 0) {
      opcode = (opcode & 0x0FFFFFFFu) | 0xE0000000u; // mostly unconditional
    }
    if (!same_both_ways(opcode, code_address(false), false)) {
      return;
    }
  }
}

TEST_F(FastHandlersTest, ThumbInstructionsMatchTheReferenceInterpreter) {
  for (int i = 0; i < 30000; ++i) {
    if (!same_both_ways(static_cast<std::uint16_t>(rng_()), code_address(true), true)) {
      return;
    }
  }
}

// Forms the random opcodes reach only rarely.
TEST_F(FastHandlersTest, ChosenFormsMatchTheReferenceInterpreter) {
  struct Case {
    std::uint32_t opcode;
    bool thumb;
  };
  const Case cases[] = {
      {0xE8BD8000, false}, // ldmia sp!, {pc}
      {0xE92D4000, false}, // stmdb sp!, {lr}
      {0xE8900000, false}, // ldmia r0, {} (empty list)
      {0xE8A1FFFF, false}, // stmia r1!, {r0-pc}
      {0xE59F0010, false}, // ldr r0, [pc, #16]
      {0xE51F0010, false}, // ldr r0, [pc, #-16]
      {0xE1D000F2, false}, // ldrsh r0, [r0, #2]
      {0xE19100B2, false}, // ldrh r0, [r1, r2]
      {0xE6910102, false}, // ldr r0, [r1], r2, lsl #2
      {0xE7910062, false}, // ldr r0, [r1, r2, rrx]
      {0xE0900312, false}, // adds r0, r0, r2, lsl r3
      {0xE1B00060, false}, // movs r0, r0, rrx
      {0xE0D10392, false}, // smulls r0, r1, r2, r3
      {0xE0A10392, false}, // umlal r0, r1, r2, r3
      {0xE12FFF11, false}, // bx r1
      {0xE10F0000, false}, // mrs r0, cpsr
      {0xE14F0000, false}, // mrs r0, spsr
      {0xE129F000, false}, // msr cpsr_fc, r0
      {0xE1B0F00E, false}, // movs pc, lr
      {0xE1A0F00E, false}, // mov pc, lr
      {0xE25EF004, false}, // subs pc, lr, #4
      {0xE08FF100, false}, // add pc, pc, r0, lsl #2
      {0xE1B0F211, false}, // movs pc, r1, lsl r2
      {0xE791F102, false}, // ldr pc, [r1, r2, lsl #2]
      {0xE49DF004, false}, // ldr pc, [sp], #4
      {0xE5B1F004, false}, // ldr pc, [r1, #4]!
      {0xE51FF004, false}, // ldr pc, [pc, #-4]
      {0xE321F01F, false}, // msr cpsr_c, #0x1f
      {0xE328F20F, false}, // msr cpsr_f, #0xf0000000
      {0xE16FF000, false}, // msr spsr_fsxc, r0
      {0xE121F001, false}, // msr cpsr_c, r1
      {0xE1410092, false}, // swpb r0, r2, [r1]
      {0xE1010092, false}, // swp r0, r2, [r1]
      {0xEF000005, false}, // swi 5
      {0x4778, true},      // bx pc
      {0x4770, true},      // bx lr
      {0xBD00, true},      // pop {pc}
      {0xB500, true},      // push {lr}
      {0xC800, true},      // ldmia r0!, {} (empty list)
      {0x4800, true},      // ldr r0, [pc, #0]
      {0xA000, true},      // add r0, pc, #0
      {0x4687, true},      // mov pc, r0
      {0x46F7, true},      // mov pc, lr
      {0x4487, true},      // add pc, r0
      {0x4368, true},      // muls r0, r5
      {0x41C8, true},      // rors r0, r1
      {0xF000, true},      // bl high half
      {0xF800, true},      // bl low half
      {0xDF05, true},      // swi 5
  };
  for (int round = 0; round < 200; ++round) {
    for (const Case& c : cases) {
      if (!same_both_ways(c.opcode, code_address(c.thumb), c.thumb)) {
        return;
      }
    }
  }
}

} // namespace
} // namespace velmora
