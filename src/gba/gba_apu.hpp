#pragma once
// The sound unit: two squares (one with sweep), the wave channel, noise and
// the two Direct Sound FIFOs, mixed to signed 16-bit mono samples in blocks
// of 1,024 CPU cycles. The host drains the samples from an output ring,
// either as the mono mix or as left/right pairs routed as the hardware
// routes them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gba/apu_channels.hpp"
#include "gba/shadow_mixer.hpp"

namespace gba {

class GbaApu {
public:
  static constexpr std::uint32_t kBlockCycles = 1024;
  static constexpr std::uint32_t kMaxBlockSamples = 16;
  static constexpr std::size_t kOutputRing = 16384;
  static constexpr std::size_t kCaptureRing = 262144;
  static constexpr std::size_t kTraceRing = 1024;

  GbaApu();

  // Sound register writes handed over by the I/O page (offsets 0x060-0x0AF).
  void write8(std::uint32_t offset, std::uint8_t value);
  void write16(std::uint32_t offset, std::uint16_t value);
  void write32(std::uint32_t offset, std::uint32_t value);

  void advance(std::uint32_t cycles);
  std::uint32_t next_event_cycles() const {
    return accumulator_ >= kBlockCycles ? 1 : kBlockCycles - accumulator_;
  }

  // FIFO 0 is A, 1 is B.
  int fifo_timer(int fifo) const { return ds_[fifo].timer; }
  // SOUNDCNT_X bits 0-3: the tone channels still sounding.
  std::uint16_t channels_on() const {
    return static_cast<std::uint16_t>((square_[0].enabled ? 1 : 0) | (square_[1].enabled ? 2 : 0) |
                                      (wave_.enabled ? 4 : 0) | (noise_.enabled ? 8 : 0));
  }
  bool fifo_needs_data(int fifo) const { return fifos_[fifo].count < 4; }
  std::uint32_t fifo_words(int fifo) const { return fifos_[fifo].count; }
  // A timer overflowed: the FIFOs it clocks move to their next sample.
  void on_timer_overflow(int timer);

  // Copies up to `max` samples, oldest first; returns how many.
  std::size_t drain(std::int16_t* out, std::size_t max);
  // The same samples as left/right pairs: up to `max_frames` pairs into
  // `out` (2 x max_frames values, left first); returns how many pairs.
  // Each side mixes only what is routed to it, at its own master volume.
  std::size_t drain_stereo(std::int16_t* out, std::size_t max_frames);
  std::uint32_t sample_rate() const { return 16'777'216u / cycles_per_sample_; }
  std::uint32_t cycles_per_sample() const { return cycles_per_sample_; }
  std::uint64_t samples_generated() const { return samples_generated_; }
  std::size_t buffered() const { return static_cast<std::size_t>(ring_write_ - ring_read_); }

  // One captured sample: the mix and the six channel values before mixing.
  struct Capture {
    std::int16_t mixed, square1, square2, wave, noise, fifo_a, fifo_b;
  };
  // The capture of absolute sample index `index` (the last 262,144 are kept).
  Capture capture(std::uint64_t index) const { return capture_[index % kCaptureRing]; }

  struct FifoTraceEntry {
    std::uint64_t samples;
    std::uint8_t fifo;
    std::uint32_t cycles_left;
    std::uint32_t first_slot, slots;
    std::uint32_t words_left, bytes_left;
    std::int8_t sample;
  };
  // The FIFO pops recorded under VELMORA_AUDIO_FIFO_TRACE, oldest first.
  std::vector<FifoTraceEntry> fifo_trace() const;
  void set_fifo_trace(bool on) { trace_on_ = on; }
  bool fifo_trace_on() const { return trace_on_; }

  // Snapshot section. Its length follows from the sample count it holds:
  // nothing when that count is out of range.
  static std::optional<std::size_t> snapshot_size(std::span<const std::uint8_t> section);
  void serialize(std::vector<std::uint8_t>& out) const;
  void deserialize(std::span<const std::uint8_t> data);

  // What the debug server reports of the sound unit's timing and FIFOs.
  struct FifoView {
    std::uint32_t write, read, count;
    std::int32_t shift_word;
    std::uint32_t bytes_remaining;
    const std::int8_t* history; // kMaxBlockSamples entries
  };
  FifoView fifo_view(int fifo) const {
    const Fifo& f = fifos_[fifo];
    return {f.write, f.read, f.count, f.shift, f.bytes_left, f.history};
  }
  std::uint16_t soundbias() const { return soundbias_; }
  std::uint32_t samples_per_block() const { return block_samples(); }
  std::uint32_t block_accumulator() const { return accumulator_; }

  // The shadow mixer armed at start-up (arm_shadow); never part of a
  // snapshot. While it is verified its re-mix replaces the FIFOs' part.
  void attach_shadow(std::unique_ptr<ShadowMixer> mixer) { shadow_ = std::move(mixer); }
  const ShadowMixer* shadow() const { return shadow_.get(); }

  const SquareChannel& square(int i) const { return square_[i]; }
  const WaveChannel& wave() const { return wave_; }
  const NoiseChannel& noise() const { return noise_; }

private:
  struct Fifo {
    std::uint32_t words[8] = {};
    std::uint8_t write = 0, read = 0, count = 0;
    std::int32_t shift = 0;
    std::uint8_t bytes_left = 0;
    std::int8_t history[kMaxBlockSamples] = {};
  };
  struct DirectSound {
    bool full_volume = false, right = false, left = false;
    std::uint8_t timer = 0;
  };
  struct Mixer {
    bool master = false;
    std::uint8_t left_volume = 0, right_volume = 0;
    std::uint8_t right_enables = 0, left_enables = 0; // bit 0 square 1 ... bit 3 noise
    std::uint8_t psg_volume = 0;
  };

  std::uint32_t block_samples() const;
  void set_soundbias(std::uint16_t value); // and the sample timing it selects
  void flush_elapsed();
  void generate_slot();
  void finish_block();
  void push_fifo(int fifo, std::uint32_t word);
  void pop_fifo(int fifo);
  void write_register(std::uint32_t offset, std::uint8_t value);
  struct SideMix {
    int psg_left, psg_right; // the tone channels' part of each side
    int hardware_left, hardware_right;
  };
  int shadow_direct_sound(int psg_part, int hardware_sample, std::int8_t fifo_a, std::int8_t fifo_b,
                          SideMix& sides);

  SquareChannel square_[2];
  WaveChannel wave_;
  NoiseChannel noise_;
  Mixer mixer_;
  Fifo fifos_[2];
  DirectSound ds_[2];

  std::uint16_t soundbias_ = 0x0200;
  std::uint32_t cycles_per_sample_ = 512;
  SequencerPeriods periods_ = sequencer_periods(512);
  std::uint32_t accumulator_ = 0;
  std::int16_t block_[kMaxBlockSamples] = {};
  std::int16_t block_stereo_[kMaxBlockSamples][2] = {};
  Capture block_capture_[kMaxBlockSamples] = {};
  std::uint32_t slots_done_ = 0;

  std::vector<std::int16_t> ring_;
  std::vector<std::int16_t> stereo_ring_; // left/right per ring_ entry; not in a snapshot
  std::uint64_t ring_write_ = 0, ring_read_ = 0;
  std::uint64_t samples_generated_ = 0;
  std::vector<Capture> capture_;

  std::unique_ptr<ShadowMixer> shadow_;

  bool trace_on_ = false;
  std::vector<FifoTraceEntry> trace_;
  std::uint64_t trace_count_ = 0;
};

} // namespace gba
