#pragma once
// The four DMA channels: immediate transfers when started, transfers timed
// by VBlank and HBlank, and the sound FIFOs' requests (channels 1 and 2).
// Their cycles are kept as time stolen from the CPU until the clock takes
// them.

#include <cstddef>
#include <cstdint>

#include "armv4t/bus.hpp"
#include "gba/io_page.hpp"
#include "support/byte_stream.hpp"

namespace gba {

class GbaBackup;

enum class DmaTiming : std::uint32_t { Immediate = 0, VBlank = 1, HBlank = 2, Special = 3 };

// One unit a transfer moved, for a watcher of transfers (the diagnostics'
// DMA watch); installed process-wide, nothing is reported without one.
struct DmaUnit {
  int channel;
  bool timed;
  std::uint16_t control;
  std::uint32_t source, dest, value, size, index, count;
};
using DmaUnitObserver = void (*)(const DmaUnit& unit);
extern DmaUnitObserver g_dma_unit_observer;

class GbaDma {
public:
  explicit GbaDma(IoPage& page) : page_(page) {}

  // Wiring, once at start-up; not owned.
  void attach(armv4t::Bus* bus, GbaBackup* backup) {
    bus_ = bus;
    backup_ = backup;
  }

  void reset();

  // DMAxCNT_H written: a channel started now latches its addresses, and an
  // immediate one runs at once.
  void write_control(int ch, std::uint16_t value);
  // A VBlank or HBlank at guest cycle `now` starts the enabled channels
  // waiting for it, except one whose previous transfer is still running.
  void on_event(DmaTiming timing, std::uint64_t now);
  // A sound FIFO asks channel `ch` (1 or 2) for four words.
  void run_sound(int ch);

  bool steal_pending() const { return steal_ != 0; }
  // DMA cycles not yet charged to the CPU, cleared by taking them.
  std::uint32_t take_steal() {
    const std::uint32_t steal = steal_;
    steal_ = 0;
    return steal;
  }

  std::uint64_t runs(int ch) const { return runs_[ch]; }
  std::uint64_t words(int ch) const { return words_[ch]; }
  // The internal address latches: where the channel's next unit goes.
  std::uint32_t next_source(int ch) const { return source_[ch]; }
  std::uint32_t next_dest(int ch) const { return dest_[ch]; }

  // Snapshot parts: the run and word counters, and the address latches.
  // What is not kept (stolen time, running transfers) starts afresh.
  static constexpr std::size_t kCountersSize = 4 * (8 + 8);
  static constexpr std::size_t kLatchesSize = 4 * (4 + 4);
  void write_counters(velmora::ByteWriter& w) const;
  void read_counters(velmora::ByteReader& r);
  void write_latches(velmora::ByteWriter& w) const;
  void read_latches(velmora::ByteReader& r);
  // The value latches, kept in the I/O section's extension.
  static constexpr std::size_t kValueLatchesSize = 4 * 4;
  bool value_latches_set() const;
  void write_value_latches(velmora::ByteWriter& w) const;
  void read_value_latches(velmora::ByteReader& r);

private:
  struct Transfer {
    std::uint32_t source, dest, count;
    int source_step, dest_step;
    bool timed;
  };
  // Runs `t` on channel `ch`; gives back where source and destination ended.
  void run(int ch, Transfer t, std::uint32_t& final_source, std::uint32_t& final_dest);
  void run_immediate(int ch);
  static std::uint32_t source_mask(int ch);
  static std::uint32_t dest_mask(int ch);

  IoPage& page_;
  armv4t::Bus* bus_ = nullptr;
  GbaBackup* backup_ = nullptr;
  std::uint64_t runs_[4] = {};
  std::uint64_t words_[4] = {};
  std::uint32_t source_[4] = {};
  std::uint32_t dest_[4] = {};
  std::uint32_t steal_ = 0;
  std::uint64_t busy_until_[4] = {}; // guest cycle each timed transfer ends
  std::uint32_t latch_[4] = {};      // the last value each channel read
};

} // namespace gba
