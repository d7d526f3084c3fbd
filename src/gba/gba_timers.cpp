/*
 * Starts timers and saves their state; the counting is done by the header's templates, which use
 * up the counter, prescaler remainder and start delay set here.
 */
#include "gba/gba_timers.hpp"

namespace gba {

void GbaTimers::reset() {
  for (int i = 0; i < 4; ++i) {
    reload_[i] = counter_[i] = control_[i] = 0;
    prescale_acc_[i] = 0;
    start_delay_[i] = 0;
  }
}

void GbaTimers::write_control(int i, std::uint16_t value, std::uint64_t now) {
  const std::uint16_t old = control_[i];
  control_[i] = value;
  page_.set_reg16(kBase + 4u * static_cast<std::uint32_t>(i) + 2u, value);
  // Only bit 7 going from 0 to 1 loads the counter; other control writes keep the count and
  // prescaler remainder.
  if ((old & 0x80) == 0 && (value & 0x80) != 0) {
    counter_[i] = reload_[i];
    // The prescalers divide one clock that runs from power-on: a timer
    // ticks where that clock crosses a multiple of its prescaler.
    prescale_acc_[i] = static_cast<std::uint32_t>((now + kTimerStartDelay) & (kPrescale[value & 3] - 1));
    // Started at cycle 100 with prescaler 64, the remainder is 102 & 63 = 38, so the first tick
    // comes 26 cycles after this delay, at 128.
    start_delay_[i] = kTimerStartDelay;
    page_.set_reg16(kBase + 4u * static_cast<std::uint32_t>(i), counter_[i]);
  }
}

void GbaTimers::write(velmora::ByteWriter& w) const {
  w.u16s(reload_);
  w.u16s(counter_);
  w.u16s(control_);
  w.u32s(prescale_acc_);
}

// Must take the arrays in the order write puts them; start delays keep their old values until
// read_start_delays.
void GbaTimers::read(velmora::ByteReader& r) {
  r.u16s(reload_);
  r.u16s(counter_);
  r.u16s(control_);
  r.u32s(prescale_acc_);
}

bool GbaTimers::start_delays_pending() const {
  for (const std::uint8_t delay : start_delay_) {
    if (delay != 0) {
      return true;
    }
  }
  return false;
}

void GbaTimers::write_start_delays(velmora::ByteWriter& w) const { w.bytes(start_delay_); }

void GbaTimers::read_start_delays(velmora::ByteReader& r) { r.bytes(start_delay_); }

} // namespace gba
