#pragma once
// The serial port without a partner: a started transfer completes after
// its time, reads back all ones and flags its interrupt.

#include <cstdint>

#include "gba/io_page.hpp"

namespace gba {

class GbaSerial {
public:
  explicit GbaSerial(IoPage& page) : page_(page) {}

  // Nothing in transfer (also after a snapshot is restored: not kept).
  void reset() {
    active_ = false;
    countdown_ = 0;
  }

  void write_control(std::uint16_t value);
  // A halfword write to the serial registers (0x120-0x15E): what sticks
  // depends on the mode RCNT and SIOCNT select. False for an offset not
  // handled here (stored as written).
  bool write16(std::uint32_t offset, std::uint16_t value);
  void advance(std::uint32_t cycles);
  // Cycles to the transfer's completion; 0xFFFFFFFF if none.
  std::uint32_t next_event() const;

private:
  enum class Mode { Normal8, Normal32, Multiplayer, Uart, GeneralPurpose, JoyBus };
  Mode mode() const;

  IoPage& page_;
  bool active_ = false;
  std::uint32_t countdown_ = 0;
};

inline std::uint32_t GbaSerial::next_event() const {
  if (!active_) {
    return 0xFFFFFFFFu;
  }
  return countdown_ == 0 ? 1 : countdown_;
}

} // namespace gba
