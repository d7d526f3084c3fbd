#pragma once
// The four tone channels of the sound unit as plain records, and the
// per-sample step of each. `d` is the number of CPU cycles per output sample.

#include <cstdint>

namespace gba {

// Volume envelope and length counter shared by the squares and the noise.
struct Envelope {
  std::uint8_t initial = 0;
  std::uint8_t up = 0;
  std::uint8_t step_time = 0;
  std::uint8_t volume = 0;
  std::uint32_t counter = 0; // samples since the last step
};

struct SquareChannel {
  bool enabled = false;
  std::uint8_t duty = 0;
  std::uint8_t length = 0;
  bool length_enable = false;
  Envelope envelope;
  std::uint16_t frequency = 0;
  std::uint32_t phase = 0;
  std::uint8_t position = 0;
  std::uint32_t length_counter = 0; // samples since the last length step
  std::uint8_t sweep_shift = 0;
  std::uint8_t sweep_decrease = 0;
  std::uint8_t sweep_time = 0;
  std::uint32_t sweep_counter = 0;
};

struct WaveChannel {
  bool enabled = false;
  bool dac = false;
  bool two_banks = false;
  std::uint8_t bank = 0;
  std::uint16_t length = 256;
  bool length_enable = false;
  std::uint8_t volume_code = 0;
  bool force_75 = false;
  std::uint16_t frequency = 0;
  std::uint32_t phase = 0;
  std::uint8_t position = 0;
  std::uint32_t length_counter = 0;
  std::uint8_t ram[32] = {};
};

struct NoiseChannel {
  bool enabled = false;
  std::uint8_t length = 64;
  bool length_enable = false;
  Envelope envelope;
  std::uint8_t divisor_code = 0;
  bool seven_bit = false;
  std::uint8_t shift = 0;
  std::uint16_t lfsr = 0x7FFF;
  std::uint32_t phase = 0;
  std::uint32_t length_counter = 0;
};

// Sample periods of the frame sequencer's steps at `d` cycles per sample.
struct SequencerPeriods {
  std::uint32_t envelope; // per envelope step time unit (1/64 s)
  std::uint32_t length;   // 1/256 s
  std::uint32_t sweep;    // per sweep time unit (1/128 s)
};
SequencerPeriods sequencer_periods(std::uint32_t d);

// Each returns the channel's output for this sample (0 when off).
int step_square(SquareChannel& ch, bool has_sweep, std::uint32_t d, const SequencerPeriods& p);
int step_wave(WaveChannel& ch, std::uint32_t d, const SequencerPeriods& p);
int step_noise(NoiseChannel& ch, std::uint32_t d, const SequencerPeriods& p);

// Restarts from the trigger bits.
void restart_square(SquareChannel& ch);
void restart_wave(WaveChannel& ch);
void restart_noise(NoiseChannel& ch);

} // namespace gba
