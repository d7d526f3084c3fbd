#pragma once
// The saved state of the cartridge real-time clock, as it sits inside the
// bus section of a snapshot.

#include <cstddef>
#include <cstdint>

#include "support/byte_stream.hpp"

namespace gba {

struct RtcState {
  std::uint8_t present = 0;
  std::uint8_t last_sck = 0;
  std::uint8_t last_cs = 0;
  std::uint8_t sio_output = 0;
  std::uint8_t protocol_state = 0;
  std::uint8_t command = 0;
  std::uint8_t bit_counter = 0;
  std::uint64_t byte_index = 0;
  std::uint64_t register_length = 0;
  std::uint8_t registers[7] = {};
  std::uint8_t register_number = 0;
  std::uint8_t bit_order = 0;
  std::uint8_t status = 0;
  std::uint64_t clock_seconds = 0;
  std::uint8_t latched = 0;
};

// The bytes write_rtc_state puts out.
inline constexpr std::size_t kRtcStateSize = 7 + 8 + 8 + sizeof(RtcState::registers) + 3 + 8 + 1;

void write_rtc_state(velmora::ByteWriter& out, const RtcState& rtc);
// Limits the byte index and register length to 7.
RtcState read_rtc_state(velmora::ByteReader& in);

} // namespace gba
