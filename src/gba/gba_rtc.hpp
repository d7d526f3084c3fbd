#pragma once
// The cartridge real-time clock on the GPIO port (serial protocol: pin 0
// SCK, pin 1 SIO, pin 2 CS).

#include <cstdint>
#include <optional>

#include "gba/gba_gpio.hpp"
#include "gba/gba_rtc_state.hpp"

namespace gba {

// What the start-up asks of the clock (RECOMP_RTC_OFF, RECOMP_TRACE_RTC,
// RECOMP_RTC_EPOCH).
struct RtcOverrides {
  bool off = false;                  // never present
  bool trace = false;                // a line for each time the game sets the clock
  std::optional<std::int64_t> epoch; // a fixed start instead of the host's time
};

class GbaRtc final : public GpioDevice {
public:
  // Detection: present when the ROM holds "SIIRTC_V" unless switched off.
  // Starts the clock at the given epoch or the host's local time.
  void detect(const std::uint8_t* rom, std::size_t size, const RtcOverrides& overrides = {});
  // For tests: a present clock at a fixed time.
  void start_fixed(std::int64_t epoch_seconds);

  bool present() const override { return present_; }
  void write_pins(std::uint8_t pins) override;
  int read_pin(int pin) const override { return pin == 1 ? sio_output_ : -1; }

  // Seconds since 1970-01-01 of the time the clock shows.
  std::int64_t now_seconds() const;

  RtcState snapshot() const;
  void restore(const RtcState& state);

private:
  enum State : std::uint8_t { Idle = 0, Command = 1, Reading = 2, Writing = 3 };

  void execute_command();
  void fill_registers();
  void apply_write();
  void set_clock(std::int64_t seconds);
  std::int64_t clock_without_offset() const;

  bool present_ = false;
  std::uint8_t last_sck_ = 0, last_cs_ = 0, sio_output_ = 0;
  State state_ = Idle;
  std::uint8_t command_ = 0, bit_counter_ = 0;
  std::uint64_t byte_index_ = 0, register_length_ = 0;
  std::uint8_t registers_[7] = {};
  std::uint8_t register_number_ = 0;
  bool lsb_first_ = false;
  std::uint8_t status_ = 0;
  std::int64_t base_ = 0, offset_ = 0, start_ = 0;
  std::optional<std::int64_t> epoch_;
  bool trace_ = false;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
void civil_from_days(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);

} // namespace gba
