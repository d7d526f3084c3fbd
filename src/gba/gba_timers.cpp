#include "gba/gba_timers.hpp"

namespace gba {

void GbaTimers::reset() {
  for (int i = 0; i < 4; ++i) {
    reload_[i] = counter_[i] = control_[i] = 0;
    prescale_acc_[i] = 0;
  }
}

void GbaTimers::write_control(int i, std::uint16_t value) {
  const std::uint16_t old = control_[i];
  control_[i] = value;
  page_.set_reg16(kBase + 4u * static_cast<std::uint32_t>(i) + 2u, value);
  if ((old & 0x80) == 0 && (value & 0x80) != 0) {
    counter_[i] = reload_[i];
    prescale_acc_[i] = 0;
    page_.set_reg16(kBase + 4u * static_cast<std::uint32_t>(i), counter_[i]);
  }
}

std::uint32_t GbaTimers::next_event() const {
  std::uint32_t next = 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t control = control_[i];
    if ((control & 0x80) == 0 || (i > 0 && (control & 0x04))) {
      continue;
    }
    const std::uint64_t prescale = kPrescale[control & 3];
    const std::uint64_t due = (0x10000ull - counter_[i]) * prescale;
    const std::uint64_t remaining = due > prescale_acc_[i] ? due - prescale_acc_[i] : 1;
    if (remaining < next) {
      next = static_cast<std::uint32_t>(remaining);
    }
  }
  return next;
}

void GbaTimers::write(velmora::ByteWriter& w) const {
  for (const std::uint16_t v : reload_) {
    w.u16(v);
  }
  for (const std::uint16_t v : counter_) {
    w.u16(v);
  }
  for (const std::uint16_t v : control_) {
    w.u16(v);
  }
  for (const std::uint32_t v : prescale_acc_) {
    w.u32(v);
  }
}

void GbaTimers::read(velmora::ByteReader& r) {
  for (std::uint16_t& v : reload_) {
    v = r.u16();
  }
  for (std::uint16_t& v : counter_) {
    v = r.u16();
  }
  for (std::uint16_t& v : control_) {
    v = r.u16();
  }
  for (std::uint32_t& v : prescale_acc_) {
    v = r.u32();
  }
}

} // namespace gba
