/*
 * Produces one signed amplitude per output sample for the square, wave and noise channels. A step
 * function advances the waveform by d cycles, then the envelope where there is one, then the
 * length, which can switch the channel off; the square's sweep comes last. Envelope, length and
 * sweep counters count samples, so the periods passed in must come from sequencer_periods with the
 * same d.
 */
#include "gba/apu_channels.hpp"

namespace gba {
namespace {

constexpr std::uint8_t kDuty[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 0}};

constexpr std::uint32_t kNoiseDivisors[8] = {8, 16, 32, 48, 64, 80, 96, 112};

void step_envelope(Envelope& e, const SequencerPeriods& p) {
  if (e.step_time == 0) {
    return;
  }
  // With d = 512 the unit is 512 samples, so a step time of 3 changes the volume every 1536
  // samples.
  if (++e.counter < p.envelope * e.step_time) {
    return;
  }
  e.counter = 0;
  if (e.up != 0 && e.volume < 15) {
    ++e.volume;
  } else if (e.up == 0 && e.volume > 0) {
    --e.volume;
  }
}

// Returns false when the length ran out this sample.
template <typename Length>
bool step_length(Length& length, bool enabled, std::uint32_t& counter, std::uint32_t period) {
  if (!enabled) {
    return true;
  }
  if (++counter < period) {
    return true;
  }
  counter = 0;
  // A length already at zero is not decremented, so it neither wraps nor stops the channel.
  if (length > 0 && --length == 0) {
    return false;
  }
  return true;
}

// Advances a phase accumulator; returns the number of whole periods passed.
std::uint32_t advance_phase(std::uint32_t& phase, std::uint32_t d, std::uint32_t period) {
  phase += d;
  if (phase < period) {
    return 0;
  }
  const std::uint32_t steps = phase / period;
  // The remainder carries over so the pitch does not drift: period 1000 and d 512 reach 1024,
  // giving one step and 24 left.
  phase -= steps * period;
  return steps;
}

bool starts_silent(const Envelope& e) { return e.initial == 0 && e.up == 0; }

void restart_envelope(Envelope& e) {
  e.volume = e.initial;
  e.counter = 0;
}

} // namespace

SequencerPeriods sequencer_periods(std::uint32_t d) {
  // d must be nonzero; 512 gives a rate of 32768 and periods of 512, 128 and 256 samples.
  const std::uint32_t rate = 16'777'216u / d;
  return {rate / 64, rate / 256, rate / 128};
}

int step_square(SquareChannel& ch, bool has_sweep, std::uint32_t d, const SequencerPeriods& p) {
  if (!ch.enabled) {
    return 0;
  }
  const std::uint32_t steps = advance_phase(ch.phase, d, (2048u - ch.frequency) * 16u);
  ch.position = static_cast<std::uint8_t>((ch.position + steps) & 7);
  step_envelope(ch.envelope, p);
  if (!step_length(ch.length, ch.length_enable, ch.length_counter, p.length)) {
    ch.enabled = false;
    return 0;
  }
  if (has_sweep && ch.sweep_time != 0 && ++ch.sweep_counter >= p.sweep * ch.sweep_time) {
    ch.sweep_counter = 0;
    const std::uint16_t delta = static_cast<std::uint16_t>(ch.frequency >> ch.sweep_shift);
    if (ch.sweep_decrease == 0) {
      // Keeps the sweep from raising the frequency to 2048, where the phase period would be zero:
      // 1536 with shift 1 would make 2304, so the channel stops.
      if (ch.frequency + delta >= 2048) {
        ch.enabled = false;
        return 0;
      }
      ch.frequency = static_cast<std::uint16_t>(ch.frequency + delta);
    } else if (ch.frequency >= delta) {
      ch.frequency = static_cast<std::uint16_t>(ch.frequency - delta);
    }
  }
  const int volume = ch.envelope.volume;
  return kDuty[ch.duty][ch.position] != 0 ? volume : -volume;
}

int step_wave(WaveChannel& ch, std::uint32_t d, const SequencerPeriods& p) {
  if (!ch.enabled || !ch.dac) {
    return 0;
  }
  const std::uint32_t steps = advance_phase(ch.phase, d, (2048u - ch.frequency) * 8u);
  const std::uint32_t span = ch.two_banks ? 64 : 32;
  ch.position = static_cast<std::uint8_t>((ch.position + steps) % span);
  if (!step_length(ch.length, ch.length_enable, ch.length_counter, p.length)) {
    ch.enabled = false;
    return 0;
  }
  // Bank 1 starts 32 samples in: position 0 gives index 32, byte 16. Adding 64 keeps the unsigned
  // subtraction from wrapping.
  const std::uint32_t index = (ch.position + 64u - ch.bank * 32u) % 64u;
  const std::uint8_t byte = ch.ram[index / 2];
  const int nibble = (ch.position & 1) == 0 ? byte >> 4 : byte & 0x0F;
  static constexpr int kMul[4] = {0, 1, 1, 1};
  static constexpr int kDiv[4] = {1, 1, 2, 4};
  const int m = ch.force_75 ? 3 : kMul[ch.volume_code];
  const int q = ch.force_75 ? 4 : kDiv[ch.volume_code];
  // Nibbles 0 to 15 become -15 to 15, and multiplying first keeps precision: 15 at three quarters
  // is 45 / 4 = 11.
  return (nibble * 2 - 15) * m / q;
}

int step_noise(NoiseChannel& ch, std::uint32_t d, const SequencerPeriods& p) {
  if (!ch.enabled) {
    return 0;
  }
  const std::uint32_t divisor = kNoiseDivisors[ch.divisor_code];
  std::uint32_t steps = advance_phase(ch.phase, d, (divisor << ch.shift) * 4u);
  while (steps-- > 0) {
    const std::uint16_t feedback = static_cast<std::uint16_t>((ch.lfsr ^ (ch.lfsr >> 1)) & 1);
    ch.lfsr = static_cast<std::uint16_t>((ch.lfsr >> 1) | (feedback << 14));
    if (ch.seven_bit) {
      // The shift has moved old bit 7 into bit 6, so it is cleared before the feedback goes in.
      ch.lfsr = static_cast<std::uint16_t>((ch.lfsr & ~(1u << 6)) | (feedback << 6));
    }
  }
  step_envelope(ch.envelope, p);
  if (!step_length(ch.length, ch.length_enable, ch.length_counter, p.length)) {
    ch.enabled = false;
    return 0;
  }
  const int volume = ch.envelope.volume;
  return (ch.lfsr & 1) != 0 ? -volume : volume;
}

void restart_square(SquareChannel& ch) {
  ch.enabled = !starts_silent(ch.envelope);
  // Only an exhausted length is reloaded; a partly used one carries on.
  if (ch.length == 0) {
    ch.length = 64;
  }
  restart_envelope(ch.envelope);
  ch.phase = 0;
  ch.position = 0;
  ch.length_counter = 0;
  ch.sweep_counter = 0;
}

void restart_wave(WaveChannel& ch) {
  if (!ch.dac) {
    ch.enabled = false;
    return;
  }
  ch.enabled = true;
  if (ch.length == 0) {
    ch.length = 256;
  }
  ch.phase = 0;
  ch.position = 0;
  ch.length_counter = 0;
}

void restart_noise(NoiseChannel& ch) {
  ch.enabled = !starts_silent(ch.envelope);
  if (ch.length == 0) {
    ch.length = 64;
  }
  restart_envelope(ch.envelope);
  // All ones, because a register of zeros would feed back only zeros and never change.
  ch.lfsr = 0x7FFF;
  ch.phase = 0;
  ch.length_counter = 0;
}

} // namespace gba
