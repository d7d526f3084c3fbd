#pragma once
// Interrupt and software-interrupt entry. Exceptions are taken the
// high-level way: the runtime switches mode and then runs the guest BIOS's
// own vector code, to completion for interrupts.

#include <cstdint>
#include <vector>

namespace velmora {

// Hardware interrupt entry: runs the guest handler (through the BIOS vector
// at 0x18) until it returns from IRQ mode, then resumes at return_pc.
void runtime_irq(std::uint32_t return_pc, bool from_halt = false);

// Software interrupt entry, after the interpreter reported the SWI and PC
// was moved past it.
void runtime_swi(std::uint32_t comment);

// The entries' diagnostic switches, set at start-up.
struct ExceptionSwitches {
  // Interrupt nesting this deep ends the program (VELMORA_ABORT_ON_IRQ_DEPTH);
  // 0 never does.
  std::uint32_t abort_on_irq_depth = 0;
  // Software interrupts are kept in swi_log() (VELMORA_SWI_LOG).
  bool swi_log = false;
};
void configure_exceptions(const ExceptionSwitches& switches);

// A high-level BIOS service: returns true when it ran the service in place
// of the BIOS code.
using HleSwiHandler = bool (*)(std::uint32_t number);
void set_hle_swi_handler(HleSwiHandler handler);

// Interrupts nest by recursion; deeper nesting waits until a level returns.
inline constexpr std::uint32_t kMaxIrqDepth = 64;
inline constexpr std::uint32_t kIrqHandlerStepLimit = 4'000'000;

struct IrqLogEntry {
  std::uint64_t cycle;
  std::uint16_t source; // IE AND IF at entry
  std::uint32_t return_pc;
  std::uint32_t cpsr;
  bool from_halt;
};

struct SwiLogEntry {
  std::uint64_t cycle;
  std::uint32_t comment, pc, r0, r1, r2, lr;
  std::uint32_t irq_handler_word; // the word at 0x03007FF8
};

// Rings of the most recent entries, allocated on first use.
template <typename Entry> class LogRing {
public:
  static constexpr std::size_t kCapacity = 131072;
  void append(const Entry& e) {
    if (ring_.empty()) {
      ring_.resize(kCapacity);
    }
    ring_[count_ % kCapacity] = e;
    ++count_;
  }
  std::uint64_t count() const { return count_; }
  // The entries held, oldest first.
  std::vector<Entry> entries() const {
    std::vector<Entry> out;
    const std::uint64_t first = count_ > kCapacity ? count_ - kCapacity : 0;
    for (std::uint64_t i = first; i < count_; ++i) {
      out.push_back(ring_[i % kCapacity]);
    }
    return out;
  }
  void clear() {
    ring_.clear();
    count_ = 0;
  }

private:
  std::vector<Entry> ring_;
  std::uint64_t count_ = 0;
};

LogRing<IrqLogEntry>& irq_log();
LogRing<SwiLogEntry>& swi_log();

} // namespace velmora
