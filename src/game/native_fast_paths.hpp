#pragma once
// The native fast paths at work: at the three guest addresses, while their
// switches are on, the native version of the routine runs in the guest's
// place; what it did is committed through the real bus, its registers
// loaded and a fixed guest time charged. Anything it does not support
// falls back to the guest code, counted. The addresses are step-in code
// sites only while their switch is on, so the switches cost nothing off.

#include <cstdint>
#include <cstdio>

#include "game/fast_path_sandbox.hpp"
#include "game/native_ai.hpp"
#include "game/native_decode.hpp"

namespace velmora {

struct FastPathSwitches {
  bool fast_path = false;       // the path search
  bool native_graphics = false; // the tile decoder
  bool native_ai = false;       // the AI lookup
};

struct FastPathCounters {
  std::uint64_t path_calls = 0, path_fallback = 0;
  std::uint64_t graphics_calls = 0, graphics_bytes = 0, graphics_fallback = 0;
  std::uint64_t ai_calls = 0, ai_nodes = 0, ai_fallback = 0;
};

// Guest time charged for a native run.
inline constexpr std::uint64_t kNativeRunBaseCycles = 64; // plus the bytes written
inline constexpr std::uint64_t kNativeAiCycles = 32;

class NativeFastPaths {
public:
  // `decoder_digest`: the tile decoder routine recognised at 0x03003B00.
  explicit NativeFastPaths(std::uint32_t decoder_digest = kSupportedTileDecoderDigest);
  ~NativeFastPaths();
  NativeFastPaths(const NativeFastPaths&) = delete;
  NativeFastPaths& operator=(const NativeFastPaths&) = delete;

  void set_switches(const FastPathSwitches& switches);
  const FastPathSwitches& switches() const { return switches_; }
  const FastPathCounters& counters() const { return counters_; }

  // From the step-in hook, before the instruction at `pc` runs: true when
  // a native run took the whole routine's place (or the step yielded to
  // the host first, as the instruction's own step would have).
  bool offer(std::uint32_t pc);

  // Start-up: "tessaly_performance ..." and "tessaly_native_ai=...".
  void print_startup_lines(std::FILE* out) const;
  // End of run: the AI lookup's line, and the tile decoder's and the path
  // search's (printed apart: the combat lines come between them).
  void print_ai_exit_line(std::FILE* out) const;
  void print_graphics_and_path_exit_lines(std::FILE* out) const;

private:
  bool commit(const NativeResult& result, std::uint64_t cycles);

  TessalyFastPath path_;
  TessalyNativeDecode decode_;
  FastPathSwitches switches_;
  FastPathCounters counters_;
};

} // namespace velmora
