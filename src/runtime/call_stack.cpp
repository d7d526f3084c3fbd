/*
 * Keeps a bounded stack of guest return addresses so that native code can tell whether a jump
 * target is a return to a pending caller. Calls push an address; a return searches for it and cuts
 * the stack there, and a cancelled call removes it from the top. All of them work on g_call_stack
 * and ignore entries below its floor. When the stack is full, old entries that were never returned
 * to are dropped before overflow becomes fatal.
 */
#include "runtime/call_stack.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/fatal_exit.hpp"
#include "support/byte_stream.hpp"

namespace velmora {

CallReturnStack g_call_stack{};

namespace {

bool is_power_of_two(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Drops the oldest half of the entries between the floor and the low-water
// mark: returns that were never taken.
void evict_stale_entries(std::uint32_t return_pc) {
  CallReturnStack& s = g_call_stack;
  if (s.low_water < s.floor) {
    return;
  }
  // Rounds up so that a single stale entry can still go. With floor 0 and low-water mark 9, 5
  // entries are dropped and the mark becomes 4.
  const std::uint32_t count = (s.low_water - s.floor + 1) / 2;
  if (count == 0) {
    return;
  }
  std::copy(s.entries + s.floor + count, s.entries + s.depth, s.entries + s.floor);
  s.depth -= count;
  s.low_water = std::max(s.floor, s.low_water - count);
  ++s.evictions;
  // Logs evictions 1, 2, 4, 8 and so on, so a steady stream cannot flood the output.
  if (is_power_of_two(s.evictions)) {
    std::fprintf(
        stderr,
        "runtime_arm: evicted %u host-less call-return entries at return_pc=0x%08X (eviction #%llu)\n", count,
        return_pc, static_cast<unsigned long long>(s.evictions));
  }
}

} // namespace

void runtime_call_push_return(std::uint32_t return_pc) {
  CallReturnStack& s = g_call_stack;
  if (s.depth == kCallStackCapacity) {
    evict_stale_entries(return_pc);
  }
  // Still full means that nothing was stale.
  if (s.depth == kCallStackCapacity) {
    std::fprintf(stderr, "runtime_arm: generated call-return stack overflow at return_pc=0x%08X\n",
                 return_pc);
    runtime_fatal_exit();
  }
  // Bit 0 can mark Thumb state, so it is cleared here and in the lookups to make addresses compare
  // equal.
  s.entries[s.depth++] = return_pc & ~1u;
}

bool runtime_call_should_return(std::uint32_t pc) {
  CallReturnStack& s = g_call_stack;
  const std::uint32_t target = pc & ~1u;
  // Searches from the newest entry, so with a repeated address the innermost call wins; the
  // entries above it are discarded with it.
  for (std::uint32_t i = s.depth; i > s.floor; --i) {
    if (s.entries[i - 1] == target) {
      s.depth = i - 1;
      s.low_water = std::min(s.low_water, s.depth);
      return true;
    }
  }
  return false;
}

void runtime_call_cancel_return(std::uint32_t pc) {
  CallReturnStack& s = g_call_stack;
  if (s.depth > s.floor && s.entries[s.depth - 1] == (pc & ~1u)) {
    --s.depth;
    s.low_water = std::min(s.low_water, s.depth);
  }
}

void serialize_call_stack(std::vector<std::uint8_t>& out) {
  ByteWriter w(out);
  w.u32(g_call_stack.depth);
  for (std::uint32_t i = 0; i < g_call_stack.depth; ++i) {
    w.u32(g_call_stack.entries[i]);
  }
}

std::optional<std::size_t> call_stack_snapshot_size(std::span<const std::uint8_t> data) {
  ByteReader r(data);
  const std::uint32_t depth = r.u32();
  if (depth > kCallStackCapacity) {
    return std::nullopt;
  }
  return 4 + std::size_t{depth} * 4;
}

void deserialize_call_stack(const std::uint8_t* data, std::size_t size) {
  ByteReader r({data, size});
  const std::uint32_t stored = std::min(r.u32(), kCallStackCapacity);
  std::uint32_t loaded = 0;
  while (loaded < stored && r.remaining() >= 4) {
    g_call_stack.entries[loaded++] = r.u32();
  }
  // Takes the number actually read, so truncated data leaves no unset entries.
  g_call_stack.depth = loaded;
  // Marks every loaded entry above the floor as open to eviction if the stack fills.
  g_call_stack.low_water = loaded;
}

} // namespace velmora
