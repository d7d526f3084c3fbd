// The native fast paths run guest code out of guest memory: the input is
// that code, the registers at the routine's entry and the memory around
// it. The tile decoder's restricted interpreter gets the input's first 812
// code bytes as its routine (recognised by their own digest), the path
// search's sandbox the same bytes as Thumb code at its ROM address, and
// the AI lookup walks lists the input laid out. Whatever they hold, a run
// must stay inside its memories, and a completed run's stores must lie in
// the regions it may write, aligned, counted, and within its limit.
//
// Input: byte 0 picks the routine (0 decoder, 1 path search, 2 AI
// lookup); bytes 1-64 are R0-R15, byte 65 the N, Z, C and V flags (high
// nibble); then 812 code bytes; the rest fills EWRAM and IWRAM from their
// starts, alternately in 256-byte pieces.
//
// With TESSALY_FUZZ_WRITE_SEED=PATH the target writes one input for each
// routine (PATH0, PATH1, PATH2) and exits, to seed the corpus.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "game/fast_path_sandbox.hpp"
#include "game/guest_memory.hpp"
#include "game/native_ai.hpp"
#include "game/native_decode.hpp"

namespace {

using namespace velmora;
using u32 = std::uint32_t;

constexpr std::size_t kHeader = 66;
constexpr u32 kRomSize = (kGuestPathSearch - kGuestRomBase) + kTileDecoderBytes;

struct Memories {
  std::vector<std::uint8_t> ewram = std::vector<std::uint8_t>(kNativeEwramSize);
  std::vector<std::uint8_t> iwram = std::vector<std::uint8_t>(kNativeIwramSize);
  std::vector<std::uint8_t> vram = std::vector<std::uint8_t>(kNativeVramSize);
  std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(kRomSize);
};

bool in(u32 addr, u32 size, u32 base, u32 length) { return addr >= base && addr - base <= length - size; }

void check_writes(const NativeResult& r, bool vram_allowed, std::size_t limit) {
  if (r.writes == nullptr || r.writes->size() > limit) {
    std::abort();
  }
  std::uint64_t bytes = 0;
  for (const WriteRecord& w : *r.writes) {
    const bool sized = w.size == 1 || w.size == 2 || w.size == 4;
    const bool placed = in(w.address, w.size, kGuestEwramBase, kNativeEwramSize) ||
                        in(w.address, w.size, kGuestIwramBase, kNativeIwramSize) ||
                        (vram_allowed && in(w.address, w.size, 0x06000000, kNativeVramSize));
    if (!sized || !placed || (w.address & (w.size - 1)) != 0) {
      std::abort();
    }
    bytes += w.size;
  }
  if (bytes != r.bytes) {
    std::abort();
  }
}

std::vector<std::uint8_t> seed(std::uint8_t routine, const std::vector<u32>& code, const u32 (&regs)[16]) {
  std::vector<std::uint8_t> input(kHeader + kTileDecoderBytes, 0);
  input[0] = routine;
  std::memcpy(input.data() + 1, regs, sizeof regs);
  input[65] = 0x60;
  if (!code.empty()) {
    std::memcpy(input.data() + kHeader, code.data(), code.size() * 4);
  }
  for (int i = 0; i < 64; ++i) { // EWRAM words for the code to read
    input.push_back(static_cast<std::uint8_t>(i * 7));
  }
  return input;
}

int write_seeds(const std::string& path) {
  // A copy loop in ARM (ldr/str post-indexed, add, cmp, blt, bx lr) and in
  // Thumb (ldr/str, add, cmp, bne, bx lr); an AI list of one node.
  const std::vector<u32> arm = {0xE3A02000, 0xE4903004, 0xE4813004, 0xE2822001,
                                0xE3520008, 0xBAFFFFFA, 0xE12FFF1E};
  const std::vector<u32> thumb = {0x68032200, 0x3004600B, 0x32013104, 0xD1F82A08, 0x00004770};
  const u32 regs[16] = {0x02000000, 0x02001000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03007F00, 0x08000101, 0};
  const u32 ai_regs[16] = {0x02000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03007F00, 0x08000100, 0};
  const std::vector<std::vector<std::uint8_t>> seeds = {seed(0, arm, regs), seed(1, thumb, regs),
                                                        seed(2, {}, ai_regs)};
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(path + std::to_string(i), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    if (!out) {
      return 1;
    }
  }
  return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* path = std::getenv("TESSALY_FUZZ_WRITE_SEED")) {
    std::exit(write_seeds(path));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader + kTileDecoderBytes) {
    return 0;
  }
  static Memories m;
  std::fill(m.ewram.begin(), m.ewram.end(), 0);
  std::fill(m.iwram.begin(), m.iwram.end(), 0);
  const std::uint8_t* code = data + kHeader;
  std::size_t at = kHeader + kTileDecoderBytes;
  for (std::size_t piece = 0; at < size; ++piece) {
    const std::size_t n = std::min<std::size_t>(256, size - at);
    std::vector<std::uint8_t>& region = (piece % 2 == 0) ? m.ewram : m.iwram;
    const std::size_t offset = (piece / 2) * 256;
    if (offset + n > region.size()) {
      break;
    }
    std::memcpy(region.data() + offset, data + at, n);
    at += n;
  }

  armv4t::CpuState entry{};
  std::memcpy(entry.R, data + 1, sizeof entry.R);
  const u32 flags = static_cast<u32>(data[65] & 0xF0) << 24;
  NativeMemory live{m.ewram.data(), m.iwram.data(), m.vram.data(), m.rom.data(), kRomSize};
  NativeResult result;
  switch (data[0] % 3) {
  case 0: {
    std::memcpy(m.iwram.data() + (kGuestTileDecoder - kGuestIwramBase), code, kTileDecoderBytes);
    TessalyNativeDecode decode(decoder_digest(code, kTileDecoderBytes));
    entry.R[15] = kGuestTileDecoder;
    entry.cpsr = flags | armv4t::kModeSystem;
    if (decode.try_native_graphics(live, entry, result)) {
      check_writes(result, true, TessalyNativeDecode::kMaxWrites);
      if (result.r[15] != (entry.R[14] & ~1u) ||
          decode.instructions() > TessalyNativeDecode::kMaxInstructions) {
        std::abort();
      }
    }
    break;
  }
  case 1: {
    // A sandbox of its own: its decode cache holds while the ROM image
    // stays, and each input brings other code at the same place.
    TessalyFastPath path;
    std::memcpy(m.rom.data() + (kGuestPathSearch - kGuestRomBase), code, kTileDecoderBytes);
    entry.R[15] = kGuestPathSearch;
    entry.cpsr = flags | armv4t::kModeSystem | armv4t::CPSR_T_BIT;
    if (path.try_fast_path(live, entry, result)) {
      check_writes(result, false, TessalyFastPath::kMaxWrites);
      if (result.r[15] != (entry.R[14] & ~1u) || path.instructions() > TessalyFastPath::kMaxInstructions) {
        std::abort();
      }
    }
    break;
  }
  default:
    entry.R[15] = kGuestAiLookup;
    entry.cpsr = flags | armv4t::kModeSystem;
    std::memcpy(m.iwram.data() + (kAiListHeads - kGuestIwramBase), code, 16); // the two heads
    if (try_native_ai(live, entry, result) && (result.nodes > kAiMaxNodes || result.writes != nullptr)) {
      std::abort();
    }
    break;
  }
  return 0;
}
