/*
 * Turns the clock's state into a fixed run of bytes and back. Both functions go through the fields
 * in the same order and widths, so a field added to one must be added to the other and to
 * kRtcStateSize.
 */
#include "gba/gba_rtc_state.hpp"

#include <algorithm>

namespace gba {

void write_rtc_state(velmora::ByteWriter& out, const RtcState& rtc) {
  out.u8(rtc.present);
  out.u8(rtc.last_sck);
  out.u8(rtc.last_cs);
  out.u8(rtc.sio_output);
  out.u8(rtc.protocol_state);
  out.u8(rtc.command);
  out.u8(rtc.bit_counter);
  out.u64(rtc.byte_index);
  out.u64(rtc.register_length);
  out.bytes(rtc.registers);
  out.u8(rtc.register_number);
  out.u8(rtc.bit_order);
  out.u8(rtc.status);
  out.u64(rtc.clock_seconds);
  out.u8(rtc.latched);
}

RtcState read_rtc_state(velmora::ByteReader& in) {
  RtcState rtc;
  rtc.present = in.u8();
  rtc.last_sck = in.u8();
  rtc.last_cs = in.u8();
  rtc.sio_output = in.u8();
  rtc.protocol_state = in.u8();
  rtc.command = in.u8();
  rtc.bit_counter = in.u8();
  // A stored index or length above 7 becomes 7, the size of registers. As an index, 7 is one past
  // the last byte.
  rtc.byte_index = std::min<std::uint64_t>(in.u64(), 7);
  rtc.register_length = std::min<std::uint64_t>(in.u64(), 7);
  in.bytes(rtc.registers);
  rtc.register_number = in.u8();
  rtc.bit_order = in.u8();
  rtc.status = in.u8();
  rtc.clock_seconds = in.u64();
  rtc.latched = in.u8();
  return rtc;
}

} // namespace gba
