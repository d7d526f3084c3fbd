/*
 * Emulates a serial clock chip driven pin by pin. write_pins() gathers eight command bits on
 * rising SCK edges while CS is high and passes them to execute_command(), which either fills a
 * register buffer to shift out or opens one to shift in; apply_write() runs once the last bit of a
 * write has arrived. The time shown is a base plus the elapsed monotonic seconds plus an offset,
 * and setting the clock changes just the offset. With an epoch present the elapsed part is zero,
 * so the clock stands still. detect(), start_fixed() or restore() has to set the base before the
 * time means anything.
 */
#include "gba/gba_rtc.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace gba {

namespace {

// The steady clock keeps elapsed time from jumping when the host's wall clock is adjusted.
std::int64_t monotonic_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Holds for 0 to 99: 59 becomes 0x59.
std::uint8_t to_bcd(unsigned v) { return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10)); }
// Nibbles above 9 aren't rejected, so 0x1F gives 25; apply_write() limits such results where the
// range matters.
unsigned from_bcd(std::uint8_t v) { return (v >> 4) * 10u + (v & 0xF); }

std::uint8_t reverse_bits(std::uint8_t v) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) {
    r = static_cast<std::uint8_t>((r << 1) | ((v >> i) & 1));
  }
  return r;
}

// Data bytes by register number: 1 is the status, 2 the date and time, 3 the time alone. Number 0
// is a reset without data, and 4 to 7 are ignored.
constexpr std::uint8_t kLengths[8] = {0, 1, 7, 3, 0, 0, 0, 0};

} // namespace

// Counts years from March, so the leap day falls at the end of a year, and splits them into
// 400-year eras of 146,097 days. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe
// 135,080; 584,388 + 135,080 - 719,468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil(). Day 0 gives era 4, doe 135,080, yoe 369, doy 306 and mp 10,
// which is 1 January; January and February then add the year back, giving 1970.
void civil_from_days(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
}

void GbaRtc::detect(const std::uint8_t* rom, std::size_t size, const RtcOverrides& overrides) {
  static constexpr char kSignature[] = "SIIRTC_V";
  const std::size_t n = sizeof kSignature - 1;
  present_ = false;
  if (overrides.off || rom == nullptr) {
    return;
  }
  // Adding n to i, rather than subtracting it from size, keeps the unsigned test right for ROMs
  // shorter than the signature.
  for (std::size_t i = 0; i + n <= size && !present_; ++i) {
    present_ = std::memcmp(rom + i, kSignature, n) == 0;
  }
  if (!present_) {
    return;
  }
  trace_ = overrides.trace;
  if (overrides.epoch) {
    epoch_ = overrides.epoch;
  }
  if (epoch_) {
    base_ = *epoch_;
  } else {
    // The host's wall-clock date and time, read as if it were UTC.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // Encoding the local calendar fields directly means no later step has to deal with a time
    // zone.
    base_ = days_from_civil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                            static_cast<unsigned>(local.tm_mday)) *
                86400 +
            local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  }
  status_ &= 0x7F;
  offset_ = 0;
  start_ = monotonic_seconds();
}

void GbaRtc::start_fixed(std::int64_t epoch_seconds) {
  present_ = true;
  epoch_ = epoch_seconds;
  base_ = epoch_seconds;
  offset_ = 0;
  start_ = monotonic_seconds();
}

// An epoch freezes the clock, which makes runs repeatable; otherwise base_ and start_ must have
// been taken together.
std::int64_t GbaRtc::clock_without_offset() const {
  return base_ + (epoch_ ? 0 : monotonic_seconds() - start_);
}

std::int64_t GbaRtc::now_seconds() const { return clock_without_offset() + offset_; }

void GbaRtc::set_clock(std::int64_t seconds) {
  // If the clock without offset stands at 1,000 and the game sets 5,000, the offset becomes 4,000
  // and later ticks still add on top.
  offset_ = seconds - clock_without_offset();
  if (trace_) {
    std::int64_t y;
    unsigned mo, d;
    // Division truncates toward zero, so a negative remainder takes one more day off: -1 second is
    // day -1 at 23:59:59.
    civil_from_days(seconds / 86400 - (seconds % 86400 < 0), y, mo, d);
    const std::int64_t s = ((seconds % 86400) + 86400) % 86400;
    std::fprintf(stderr, "rtc: clock set to %04lld-%02u-%02u %02u:%02u:%02u (offset %lld s)\n",
                 static_cast<long long>(y), mo, d, static_cast<unsigned>(s / 3600),
                 static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60),
                 static_cast<long long>(offset_));
  }
}

void GbaRtc::fill_registers() {
  std::memset(registers_, 0, sizeof registers_);
  if (register_number_ == 1) {
    registers_[0] = status_;
    return;
  }
  const std::int64_t now = now_seconds();
  const std::int64_t days = now / 86400 - (now % 86400 < 0);
  const std::int64_t secs = now - days * 86400;
  std::int64_t year;
  unsigned month, day;
  civil_from_days(days, year, month, day);
  // Day 0 was a Thursday, hence the 4 with Sunday as 0; adding 7 keeps days before 1970 from going
  // negative.
  const auto weekday = static_cast<unsigned>(((days % 7) + 7 + 4) % 7);
  const auto hour = static_cast<unsigned>(secs / 3600);
  std::uint8_t hour_byte;
  // Status bit 6 selects 24-hour mode. In 12-hour mode bit 7 marks PM: 13:00 is sent as 0x81 and
  // midnight as 0x12.
  if (status_ & 0x40) {
    hour_byte = to_bcd(hour);
  } else {
    const unsigned h12 = hour % 12 == 0 ? 12 : hour % 12;
    hour_byte = static_cast<std::uint8_t>(to_bcd(h12) | (hour >= 12 ? 0x80 : 0));
  }
  const std::uint8_t time[3] = {hour_byte, to_bcd(static_cast<unsigned>(secs / 60 % 60)),
                                to_bcd(static_cast<unsigned>(secs % 60))};
  if (register_number_ == 2) {
    registers_[0] = to_bcd(static_cast<unsigned>(((year - 2000) % 100 + 100) % 100));
    registers_[1] = to_bcd(month);
    registers_[2] = to_bcd(day);
    registers_[3] = to_bcd(weekday);
    std::memcpy(registers_ + 4, time, 3);
  } else if (register_number_ == 3) {
    std::memcpy(registers_, time, 3);
  }
}

void GbaRtc::apply_write() {
  if (register_number_ == 1) {
    status_ = registers_[0];
    return;
  }
  // The weekday in registers_[3] is not used; reads derive it from the date.
  const std::uint8_t* time = register_number_ == 2 ? registers_ + 4 : registers_;
  std::int64_t days;
  if (register_number_ == 2) {
    const unsigned month = std::clamp(from_bcd(registers_[1]), 1u, 12u);
    const unsigned day = std::clamp(from_bcd(registers_[2]), 1u, 31u);
    days = days_from_civil(2000 + from_bcd(registers_[0]), month, day);
  } else {
    const std::int64_t now = now_seconds();
    days = now / 86400 - (now % 86400 < 0); // keep the current date
  }
  unsigned hour;
  if (status_ & 0x40) {
    hour = std::min(from_bcd(time[0] & 0x3F), 23u);
  } else {
    // The remainder turns 12 into 0 before PM adds its 12 hours, so 0x92 is noon and 0x12
    // midnight.
    hour = std::clamp(from_bcd(time[0] & 0x3F), 1u, 12u) % 12 + ((time[0] & 0x80) ? 12 : 0);
  }
  const unsigned minute = std::min(from_bcd(time[1]), 59u);
  const unsigned second = std::min(from_bcd(time[2]), 59u);
  set_clock(days * 86400 + hour * 3600 + minute * 60 + second);
}

void GbaRtc::execute_command() {
  std::uint8_t command = command_;
  // A high nibble of 6 means the command arrived in its normal order and the data goes lowest bit
  // first. Otherwise the byte is reversed and the data goes highest bit first: 0x65 and 0xA6 both
  // read register 2.
  lsb_first_ = (command >> 4) == 0x6;
  if (!lsb_first_) {
    command = reverse_bits(command);
  }
  register_number_ = static_cast<std::uint8_t>((command >> 1) & 7);
  const bool read = command & 1;
  register_length_ = kLengths[register_number_];
  byte_index_ = 0;
  bit_counter_ = 0;
  if (trace_) {
    std::fprintf(stderr, "rtc: cmd reg=%u %s len=%zu %s\n", register_number_, read ? "read" : "write",
                 static_cast<std::size_t>(register_length_), lsb_first_ ? "msb" : "lsb");
  }
  if (register_number_ == 0) { // reset
    status_ = 0;
    // Dropping the offset undoes any time the game has set.
    offset_ = 0;
    state_ = Idle;
    return;
  }
  if (register_length_ == 0) {
    state_ = Idle;
    return;
  }
  if (read) {
    // The time is captured once per command, so the bytes of one read can't straddle a tick.
    fill_registers();
    state_ = Reading;
  } else {
    std::memset(registers_, 0, sizeof registers_);
    state_ = Writing;
  }
}

// Bits count only on a rising SCK edge with CS high. Dropping CS abandons the transfer, and a
// half-received write is never applied.
void GbaRtc::write_pins(std::uint8_t pins) {
  const std::uint8_t sck = pins & 1, sio = (pins >> 1) & 1, cs = (pins >> 2) & 1;
  if (cs && !last_cs_) {
    state_ = Command;
    command_ = 0;
    bit_counter_ = 0;
  } else if (!cs) {
    state_ = Idle;
  }
  // Keeps registers_[byte_index_] in bounds, for instance after restore() has brought back an
  // index of 7.
  if ((state_ == Reading || state_ == Writing) && byte_index_ >= register_length_) {
    state_ = Idle;
  }
  if (cs && sck && !last_sck_) {
    switch (state_) {
    case Command:
      command_ = static_cast<std::uint8_t>((command_ << 1) | sio);
      if (++bit_counter_ == 8) {
        execute_command();
      }
      break;
    case Reading: {
      const std::uint8_t byte = registers_[byte_index_];
      sio_output_ = static_cast<std::uint8_t>(lsb_first_ ? (byte >> bit_counter_) & 1
                                                         : (byte >> (7 - bit_counter_)) & 1);
      if (++bit_counter_ == 8) {
        bit_counter_ = 0;
        if (++byte_index_ >= register_length_) {
          state_ = Idle;
        }
      }
      break;
    }
    case Writing: {
      std::uint8_t& byte = registers_[byte_index_];
      const int bit = lsb_first_ ? bit_counter_ : 7 - bit_counter_;
      byte = static_cast<std::uint8_t>((byte & ~(1 << bit)) | (sio << bit));
      if (++bit_counter_ == 8) {
        bit_counter_ = 0;
        if (++byte_index_ >= register_length_) {
          apply_write();
          state_ = Idle;
        }
      }
      break;
    }
    default:
      break;
    }
  }
  last_sck_ = sck;
  last_cs_ = cs;
}

RtcState GbaRtc::snapshot() const {
  RtcState s;
  s.present = present_ ? 1 : 0;
  s.last_sck = last_sck_;
  s.last_cs = last_cs_;
  s.sio_output = sio_output_;
  s.protocol_state = state_;
  s.command = command_;
  s.bit_counter = bit_counter_;
  s.byte_index = byte_index_;
  s.register_length = register_length_;
  std::memcpy(s.registers, registers_, sizeof registers_);
  s.register_number = register_number_;
  s.bit_order = lsb_first_ ? 1 : 0;
  s.status = status_;
  // Saves the time shown, which already includes the offset, so restore() can start with a zero
  // offset.
  s.clock_seconds = static_cast<std::uint64_t>(now_seconds());
  s.latched = 0;
  return s;
}

void GbaRtc::restore(const RtcState& s) {
  present_ = s.present != 0;
  last_sck_ = s.last_sck;
  last_cs_ = s.last_cs;
  sio_output_ = s.sio_output;
  state_ = static_cast<State>(s.protocol_state & 3);
  command_ = s.command;
  bit_counter_ = s.bit_counter;
  byte_index_ = std::min<std::uint64_t>(s.byte_index, 7);
  register_length_ = std::min<std::uint64_t>(s.register_length, 7);
  std::memcpy(registers_, s.registers, sizeof registers_);
  register_number_ = s.register_number;
  lsb_first_ = s.bit_order != 0;
  status_ = s.status;
  // The saved time becomes the new base.
  base_ = static_cast<std::int64_t>(s.clock_seconds);
  offset_ = 0;
  // Counting restarts here, so time spent between saving and restoring doesn't advance the clock.
  start_ = monotonic_seconds();
  // A frozen clock stays frozen, now at the restored time.
  if (epoch_) {
    epoch_ = base_;
  }
}

} // namespace gba
