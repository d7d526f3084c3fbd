#pragma once
// The instruction trace: the clock and every register before each
// interpreted instruction, in a ring of the most recent 8,388,608 samples
// (VELMORA_INSN_TRACE). Written as CSV or as a fingerprint file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct InsnSample {
  std::uint64_t cycles;
  std::uint32_t pc, cpsr;
  std::uint32_t r[16];
};
static_assert(sizeof(InsnSample) == 80, "the fingerprint file stores 80-byte records");

// A fixed-size ring that overwrites its oldest samples; its storage is
// allocated on the first append, and a failed allocation leaves it off.
class InsnRing {
public:
  explicit InsnRing(std::size_t capacity) : capacity_(capacity) {}

  // False when the storage could not be allocated (the ring stays empty).
  bool append(const InsnSample& s);
  std::size_t size() const { return count_ < capacity_ ? static_cast<std::size_t>(count_) : capacity_; }
  std::size_t capacity() const { return capacity_; }
  // The i-th held sample, oldest first.
  const InsnSample& at(std::size_t i) const;
  void clear() { count_ = 0; }

  // Text: a header and the last `max` samples (all when 0). Each writer
  // returns the samples written, nothing when the file could not be.
  std::optional<std::size_t> write_csv(const std::string& path, std::size_t max) const;
  // "GFP1", the record size, the count and the records, oldest first.
  std::optional<std::size_t> write_fingerprints(const std::string& path) const;
  // The cycles of up to `n` held samples at `pc`, oldest first.
  std::vector<std::uint64_t> cycles_at(std::uint32_t pc, std::size_t n) const;

private:
  std::size_t capacity_;
  std::unique_ptr<InsnSample[]> samples_;
  std::uint64_t count_ = 0;
  bool failed_ = false;
};

inline constexpr std::size_t kInsnTraceCapacity = 8'388'608;

// The process's ring.
InsnRing& insn_ring();

// Appends the current CPU state; a failed allocation switches the
// instruction trace off.
void insn_sample();
std::optional<std::size_t> insn_csv(const std::string& path, std::size_t max);
std::optional<std::size_t> insn_save(const std::string& path);
std::vector<std::uint64_t> insn_cycles_at(std::uint32_t pc, std::size_t n);
// Empties the ring (a loaded savestate starts a new history).
void insn_reset();

} // namespace velmora
