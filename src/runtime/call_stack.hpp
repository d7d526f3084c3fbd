#pragma once
// The runtime call-return stack that native guest functions use to return
// to their callers. The interpreter neither pushes nor pops it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmora {

inline constexpr std::uint32_t kCallStackCapacity = 1024;

struct CallReturnStack {
  std::uint32_t entries[kCallStackCapacity] = {};
  std::uint32_t depth = 0;
  std::uint32_t floor = 0;     // entries below belong to an interrupted context
  std::uint32_t low_water = 0; // lowest depth since the last eviction check
  std::uint64_t evictions = 0;
};

extern CallReturnStack g_call_stack;

void runtime_call_push_return(std::uint32_t return_pc);
// True when pc is a pending return address; the stack is cut below it.
bool runtime_call_should_return(std::uint32_t pc);
// Pops the top entry when it is pc.
void runtime_call_cancel_return(std::uint32_t pc);

// Snapshot form: depth and entries, bottom first. Loading takes at most the
// capacity and leaves the floor alone.
void serialize_call_stack(std::vector<std::uint8_t>& out);
// The length of the stored form starting at `data`, from the depth it
// holds; nothing when that depth exceeds the capacity.
std::optional<std::size_t> call_stack_snapshot_size(std::span<const std::uint8_t> data);
void deserialize_call_stack(const std::uint8_t* data, std::size_t size);

} // namespace velmora
