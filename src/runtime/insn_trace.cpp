/*
 * Copies the clock and CPU registers into a process-wide ring and turns the held samples into CSV,
 * a binary file or a list of cycle counts. insn_sample fills the ring through append, and the
 * readers walk it through at, which maps age to slot. Both depend on one running count that clear
 * sets back to zero. Nothing here locks.
 */
#include "runtime/insn_trace.hpp"

#include <cstdio>
#include <new>

#include "armv4t/cpu_state.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime_trace.hpp"
#include "support/c_file.hpp"

namespace velmora {

namespace {

// Low byte first whatever the host's byte order: 0x12345678 is written as 78 56 34 12.
void put_u32(std::FILE* f, std::uint32_t v) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  std::fwrite(bytes, 1, 4, f);
}

void put_u64(std::FILE* f, std::uint64_t v) {
  put_u32(f, static_cast<std::uint32_t>(v));
  put_u32(f, static_cast<std::uint32_t>(v >> 32));
}

} // namespace

bool InsnRing::append(const InsnSample& s) {
  if (!samples_) {
    // A failed allocation is remembered and not retried, even after clear. A zero capacity must
    // stop here, since the slot below is taken modulo the capacity.
    if (failed_ || capacity_ == 0) {
      return false;
    }
    // Left uninitialised: only the pages a run reaches are ever touched.
    samples_.reset(new (std::nothrow) InsnSample[capacity_]);
    if (!samples_) {
      failed_ = true;
      return false;
    }
  }
  samples_[count_ % capacity_] = s;
  ++count_;
  return true;
}

const InsnSample& InsnRing::at(std::size_t i) const {
  // With capacity 4 and 6 appended, first is 2, so at(0) reads slot 2 and at(3) reads slot 1, the
  // newest. Requires i < size(); an empty ring may have no storage at all.
  const std::uint64_t first = count_ - size();
  return samples_[(first + i) % capacity_];
}

std::optional<std::size_t> InsnRing::write_csv(const std::string& path, std::size_t max) const {
  const std::size_t held = size();
  const std::size_t n = max == 0 || max > held ? held : max;
  const bool written = write_c_file(path, "wb", [&](std::FILE* f) {
    std::fputs("idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15\n", f);
    for (std::size_t i = 0; i < n; ++i) {
      // Skips the older samples: with 10 held and n = 3 this reads samples 7 to 9, while idx still
      // counts from 0.
      const InsnSample& s = at(held - n + i);
      std::fprintf(f, "%u,%llu,0x%08X,0x%08X", static_cast<unsigned>(i),
                   static_cast<unsigned long long>(s.cycles), s.pc, s.cpsr);
      for (const std::uint32_t r : s.r) {
        std::fprintf(f, ",0x%08X", r);
      }
      std::fputc('\n', f);
    }
  });
  return written ? std::optional<std::size_t>(n) : std::nullopt;
}

std::optional<std::size_t> InsnRing::write_fingerprints(const std::string& path) const {
  const std::size_t n = size();
  const bool written = write_c_file(path, "wb", [&](std::FILE* f) {
    std::fwrite("GFP1", 1, 4, f);
    // Must equal the bytes written per record below: 8 + 4 + 4 + 16 * 4 = 80.
    put_u32(f, sizeof(InsnSample));
    put_u64(f, n);
    for (std::size_t i = 0; i < n; ++i) {
      const InsnSample& s = at(i);
      put_u64(f, s.cycles);
      put_u32(f, s.pc);
      put_u32(f, s.cpsr);
      for (const std::uint32_t r : s.r) {
        put_u32(f, r);
      }
    }
  });
  return written ? std::optional<std::size_t>(n) : std::nullopt;
}

std::vector<std::uint64_t> InsnRing::cycles_at(std::uint32_t pc, std::size_t n) const {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < size() && out.size() < n; ++i) {
    if (at(i).pc == pc) {
      out.push_back(at(i).cycles);
    }
  }
  return out;
}

InsnRing& insn_ring() {
  static InsnRing ring(kInsnTraceCapacity);
  return ring;
}

void insn_sample() {
  const armv4t::CpuState& cpu = armv4t::g_cpu;
  InsnSample s;
  s.cycles = g_runtime_clock.cycles_elapsed;
  s.pc = cpu.R[15];
  s.cpsr = cpu.cpsr;
  for (int i = 0; i < 16; ++i) {
    s.r[i] = cpu.R[i];
  }
  if (!insn_ring().append(s)) {
    // The combined per-instruction switch has to be derived again, or it would stay on for a ring
    // that stores nothing.
    g_trace.instructions = false;
    trace_switches_changed();
    std::fputs("insn_trace: no memory for the instruction ring; instruction trace off\n", stderr);
  }
}

std::optional<std::size_t> insn_csv(const std::string& path, std::size_t max) {
  return insn_ring().write_csv(path, max);
}
std::optional<std::size_t> insn_save(const std::string& path) { return insn_ring().write_fingerprints(path); }
std::vector<std::uint64_t> insn_cycles_at(std::uint32_t pc, std::size_t n) {
  return insn_ring().cycles_at(pc, n);
}
void insn_reset() { insn_ring().clear(); }

} // namespace velmora
