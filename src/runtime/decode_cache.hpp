#pragma once
// Decoded instructions kept by address. An entry is used while the opcode
// at its address is the one it was decoded from, so code that rewrites
// itself simply decodes again; nothing has to watch the stores.

#include <cstdint>
#include <memory>

#include "runtime/fast_insn.hpp"

namespace velmora {

class DecodeCache {
public:
  // The entry for `opcode` at `pc` in the given state, decoded on a miss.
  const FastInsn& lookup(std::uint32_t pc, std::uint32_t opcode, bool thumb) {
    const FastInsn* e = pc < kCoveredEnd ? slot(pc) : nullptr;
    return e != nullptr && e->key == fast_insn_key(opcode, thumb) ? *e : fill(pc, opcode, thumb);
  }

  // The entry at `pc` in the given state when one is kept, without
  // checking its opcode: only for code that cannot change (ROM), and only
  // after trust_rom for the bus in use.
  const FastInsn* kept(std::uint32_t pc, bool thumb) const {
    const FastInsn* e = slot(pc);
    return e != nullptr && fast_insn_key_in_state(e->key, thumb) ? e : nullptr;
  }

  // Entries are taken from ROM unchecked only while the bus's pages stay
  // those of `generation`; a new generation forgets them all.
  void trust_rom(std::uint64_t generation) {
    if (generation != rom_generation_) {
      clear();
      rom_generation_ = generation;
    }
  }

  void clear();

  // The loop branch `e` (an entry of this cache) is not to be asked about
  // idling again while it stays decoded.
  void forget_loop_branch(const FastInsn& e) { const_cast<FastInsn&>(e).flags &= ~kInsnLoopBranch; }

private:
  static constexpr std::uint32_t kCoveredEnd = 0x10000000u;
  static constexpr std::uint32_t kChunkShift = 12; // 4 KiB of guest code per chunk
  static constexpr std::uint32_t kSlots = 1u << (kChunkShift - 1);
  struct Chunk {
    FastInsn slot[kSlots];
  };

  const FastInsn& fill(std::uint32_t pc, std::uint32_t opcode, bool thumb);

  // The slot of `pc` (below kCoveredEnd), or null while its chunk is absent.
  const FastInsn* slot(std::uint32_t pc) const {
    const Chunk* chunk = chunks_[pc >> kChunkShift].get();
    return chunk != nullptr ? &chunk->slot[(pc >> 1) & (kSlots - 1)] : nullptr;
  }

  std::unique_ptr<Chunk> chunks_[kCoveredEnd >> kChunkShift];
  FastInsn outside_; // the latest instruction above the covered range
  std::uint64_t rom_generation_ = 0;
};

DecodeCache& decode_cache();

// Forgets every decoded instruction (the code sites changed).
void decode_cache_clear();

} // namespace velmora
