#pragma once
// The four timers: prescaled or counting up on the previous timer's
// overflows, reloading and flagging their interrupt when they overflow.

#include <cstddef>
#include <cstdint>

#include "gba/io_page.hpp"
#include "support/byte_stream.hpp"

namespace gba {

// A timer counts from the second cycle after the write that starts it.
inline constexpr std::uint8_t kTimerStartDelay = 2;

class GbaTimers {
public:
  explicit GbaTimers(IoPage& page) : page_(page) {}

  void reset();

  // TMxCNT_L writes set the reload value; TMxCNT_H writes the control, and
  // starting a timer loads its counter. `now` is the guest cycle of the
  // write.
  void write_reload(int i, std::uint16_t value) { reload_[i] = value; }
  void write_control(int i, std::uint16_t value, std::uint64_t now);
  std::uint16_t counter(int i) const { return counter_[i]; }

  // Advances every running timer by `cycles`; `overflowed(i)` runs after
  // each overflow of timer i, once it has reloaded and flagged its
  // interrupt.
  template <typename Overflowed> void advance(std::uint32_t cycles, Overflowed&& overflowed);

  // Before a reload write: a store lands in its second cycle, after a tick
  // due then, so a prescaled timer that overflows in the next cycle still
  // reloads the old value. That overflow is taken now (with the timers it
  // drives), and the cycle it would have ticked in is waited instead.
  template <typename Overflowed> void overflow_before_reload(int i, Overflowed&& overflowed);

  // Cycles to the next overflow of a prescaled timer; 0xFFFFFFFF if none.
  std::uint32_t next_event() const;

  // Snapshot part: reload, counter, control and prescaler values.
  static constexpr std::size_t kSnapshotSize = 4 * (2 + 2 + 2 + 4);
  void write(velmora::ByteWriter& w) const;
  void read(velmora::ByteReader& r);
  // The start delays, kept apart in the I/O section's extension.
  static constexpr std::size_t kStartDelaysSize = 4;
  bool start_delays_pending() const;
  void write_start_delays(velmora::ByteWriter& w) const;
  void read_start_delays(velmora::ByteReader& r);

private:
  // An overflow of timer `i` (running with `control`): it reloads, flags
  // its interrupt `later` cycles on if enabled, then `overflowed(i)` runs.
  template <typename Overflowed>
  void wrap(int i, std::uint16_t control, std::uint64_t later, Overflowed& overflowed) {
    counter_[i] = reload_[i];
    if (control & 0x40) {
      page_.raise_irq(static_cast<std::uint16_t>(1u << (3 + i)), later);
    }
    overflowed(i);
  }

  static constexpr std::uint32_t kBase = 0x100;
  static constexpr std::uint32_t kPrescale[4] = {1, 64, 256, 1024};
  // The same as powers of two: the catch-up divides by them at every step.
  static constexpr std::uint32_t kPrescaleShift[4] = {0, 6, 8, 10};

  IoPage& page_;
  std::uint16_t reload_[4] = {};
  std::uint16_t counter_[4] = {};
  std::uint16_t control_[4] = {};
  std::uint32_t prescale_acc_[4] = {};
  // Cycles a timer just started waits before it counts.
  std::uint8_t start_delay_[4] = {};
};

template <typename Overflowed> void GbaTimers::advance(std::uint32_t cycles, Overflowed&& overflowed) {
  std::uint32_t previous_overflows = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t control = control_[i];
    std::uint32_t overflows = 0;
    if (control & 0x80) {
      std::uint32_t ticks;
      if (i > 0 && (control & 0x04)) {
        ticks = previous_overflows;
      } else {
        std::uint32_t counted = cycles;
        if (start_delay_[i] != 0) {
          const std::uint32_t waited = counted < start_delay_[i] ? counted : start_delay_[i];
          start_delay_[i] = static_cast<std::uint8_t>(start_delay_[i] - waited);
          counted -= waited;
        }
        const std::uint32_t shift = kPrescaleShift[control & 3];
        const std::uint64_t acc = std::uint64_t{prescale_acc_[i]} + counted;
        ticks = static_cast<std::uint32_t>(acc >> shift);
        prescale_acc_[i] = static_cast<std::uint32_t>(acc & ((std::uint64_t{1} << shift) - 1));
      }
      while (ticks > 0) {
        const std::uint32_t to_overflow = 0x10000u - counter_[i];
        if (ticks < to_overflow) {
          counter_[i] = static_cast<std::uint16_t>(counter_[i] + ticks);
          break;
        }
        ++overflows;
        wrap(i, control, 0, overflowed);
        ticks -= to_overflow;
      }
      page_.set_reg16(kBase + 4u * static_cast<std::uint32_t>(i), counter_[i]);
    }
    previous_overflows = overflows;
  }
}

template <typename Overflowed> void GbaTimers::overflow_before_reload(int i, Overflowed&& overflowed) {
  const std::uint16_t control = control_[i];
  if ((control & 0x80) == 0 || (i > 0 && (control & 0x04)) || start_delay_[i] != 0) {
    return;
  }
  const std::uint64_t due = (0x10000ull - counter_[i]) * kPrescale[control & 3] - prescale_acc_[i];
  if (due != 1) {
    return;
  }
  prescale_acc_[i] = 0;
  start_delay_[i] = 1;
  for (int j = i; j < 4; ++j) {
    if (j > i) {
      if ((control_[j] & 0x84) != 0x84) {
        break;
      }
      if (counter_[j] != 0xFFFF) {
        ++counter_[j];
        page_.set_reg16(kBase + 4u * static_cast<std::uint32_t>(j), counter_[j]);
        break;
      }
    }
    wrap(j, control_[j], 1, overflowed); // flagged as it overflows
    page_.set_reg16(kBase + 4u * static_cast<std::uint32_t>(j), counter_[j]);
  }
}

inline std::uint32_t GbaTimers::next_event() const {
  std::uint32_t next = 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t control = control_[i];
    if ((control & 0x80) == 0 || (i > 0 && (control & 0x04))) {
      continue;
    }
    const std::uint64_t prescale = kPrescale[control & 3];
    const std::uint64_t due = (0x10000ull - counter_[i]) * prescale + start_delay_[i];
    const std::uint64_t remaining = due > prescale_acc_[i] ? due - prescale_acc_[i] : 1;
    if (remaining < next) {
      next = static_cast<std::uint32_t>(remaining);
    }
  }
  return next;
}

} // namespace gba
