/*
 * Decodes an instruction on a cache miss and keeps its compiled form with its code site's flags.
 */
#include "runtime/decode_cache.hpp"

#include "runtime/code_sites.hpp"

namespace velmora {

const FastInsn& DecodeCache::fill(std::uint32_t pc, std::uint32_t opcode, bool thumb) {
  const armv4t::DecodedInsn d =
      thumb ? armv4t::decode_thumb(static_cast<std::uint16_t>(opcode), pc) : armv4t::decode_arm(opcode, pc);
  const FastInsn insn = compile_fast_insn(d, runtime_code_site_flags(pc));
  // One entry serves this whole range, so the next such miss overwrites it.
  if (pc >= kCoveredEnd) {
    outside_ = insn;
    return outside_;
  }
  std::unique_ptr<Chunk>& chunk = chunks_[pc >> kChunkShift];
  if (!chunk) {
    chunk = std::make_unique<Chunk>();
  }
  // One slot per halfword: 0x08001236 uses chunk 0x8001, slot 0x11B.
  FastInsn& e = chunk->slot[(pc >> 1) & (kSlots - 1)];
  e = insn;
  return e;
}

// Frees the chunks, so entries obtained earlier must not be used afterwards.
void DecodeCache::clear() {
  for (std::unique_ptr<Chunk>& chunk : chunks_) {
    chunk.reset();
  }
}

DecodeCache& decode_cache() {
  static DecodeCache cache;
  return cache;
}

void decode_cache_clear() { decode_cache().clear(); }

} // namespace velmora
