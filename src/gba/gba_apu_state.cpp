// The sound unit's snapshot section. Wave and noise are not stored: loading
// silences them and keeps their routing.

#include "gba/gba_apu.hpp"
#include "support/byte_stream.hpp"

namespace gba {
namespace {

using velmora::ByteReader;
using velmora::ByteWriter;

// Fills padding with zeros. skip below steps over the same bytes on loading, so both sides have to
// use equal counts at equal places.
void zeros(ByteWriter& w, int count) {
  for (int i = 0; i < count; ++i) {
    w.u8(0);
  }
}

void skip(ByteReader& r, int count) {
  for (int i = 0; i < count; ++i) {
    r.u8();
  }
}

// 36 bytes with the sweep, 28 without.
void write_square(ByteWriter& w, const SquareChannel& c, bool sweep) {
  w.u8(c.enabled ? 1 : 0);
  w.u8(c.duty);
  w.u8(c.length);
  w.u8(c.length_enable ? 1 : 0);
  w.u8(c.envelope.initial);
  w.u8(c.envelope.up);
  w.u8(c.envelope.step_time);
  w.u8(c.envelope.volume);
  w.u16(c.frequency);
  zeros(w, 2);
  w.u32(c.phase);
  w.u8(c.position);
  zeros(w, 3);
  w.u32(c.envelope.counter);
  w.u32(c.length_counter);
  if (sweep) {
    w.u8(c.sweep_shift);
    w.u8(c.sweep_decrease);
    w.u8(c.sweep_time);
    zeros(w, 1);
    w.u32(c.sweep_counter);
  }
}

// Takes the fields in the order write_square puts them. Values with a narrower range than their
// byte or halfword are masked, so a stored duty of 7 loads as 3 and a position of 9 as 1. Length,
// phase and the counters are taken as they are.
void read_square(ByteReader& r, SquareChannel& c, bool sweep) {
  c.enabled = r.u8() != 0;
  c.duty = r.u8() & 3;
  c.length = r.u8();
  c.length_enable = r.u8() != 0;
  c.envelope.initial = r.u8() & 15;
  c.envelope.up = r.u8() & 1;
  c.envelope.step_time = r.u8() & 7;
  c.envelope.volume = r.u8() & 15;
  c.frequency = r.u16() & 0x7FF;
  skip(r, 2);
  c.phase = r.u32();
  c.position = r.u8() & 7;
  skip(r, 3);
  c.envelope.counter = r.u32();
  c.length_counter = r.u32();
  if (sweep) {
    c.sweep_shift = r.u8() & 7;
    c.sweep_decrease = r.u8() & 1;
    c.sweep_time = r.u8() & 7;
    skip(r, 1);
    c.sweep_counter = r.u32();
  }
}

// The bytes before the sample ring's count: both square channels, the
// mixer, both FIFOs, both Direct Sound routings, SOUNDBIAS, the rate and
// the block accumulator.
constexpr std::size_t kFifoBytes = 8 * 4 + 3 + 1 + 4 + 1 + GbaApu::kMaxBlockSamples + 3;
// With 16 history samples a FIFO takes 60 bytes, so the sum is 36 + 28 + 8 + 120 + 8 + 2 + 4 + 4 =
// 210. A field added to serialize has to be counted here or in kAfterRing, or snapshot_size gives
// a wrong length.
constexpr std::size_t kBeforeRing = 36 + 28 + 8 + 2 * kFifoBytes + 2 * 4 + 2 + 4 + 4;
// After the ring: its indices, the generated count, the block and its slots.
constexpr std::size_t kAfterRing = 3 * 8 + GbaApu::kMaxBlockSamples * 2 + 4;

} // namespace

// Derives the length from the sample count alone: a full ring of 16,384 samples gives 210 + 4 +
// 32,768 + 60 = 33,042 bytes.
std::optional<std::size_t> GbaApu::snapshot_size(std::span<const std::uint8_t> section) {
  ByteReader r(section);
  r.skip(kBeforeRing);
  const std::uint32_t samples = r.u32();
  if (samples > kOutputRing) {
    return std::nullopt;
  }
  return kBeforeRing + 4 + std::size_t{samples} * 2 + kAfterRing;
}

void GbaApu::serialize(std::vector<std::uint8_t>& out) const {
  ByteWriter w(out);
  write_square(w, square_[0], true);
  write_square(w, square_[1], false);
  w.u8(mixer_.master ? 1 : 0);
  w.u8(mixer_.left_volume);
  w.u8(mixer_.right_volume);
  // Squares 1 and 2 are bits 0 and 1 of the enable masks, written square by square with left
  // before right. Bits 2 and 3 belong to wave and noise and are left out.
  w.u8(mixer_.left_enables & 1);
  w.u8(mixer_.right_enables & 1);
  w.u8((mixer_.left_enables >> 1) & 1);
  w.u8((mixer_.right_enables >> 1) & 1);
  w.u8(mixer_.psg_volume);
  for (const Fifo& f : fifos_) {
    for (const std::uint32_t word : f.words) {
      w.u32(word);
    }
    w.u8(f.write);
    w.u8(f.read);
    w.u8(f.count);
    zeros(w, 1);
    w.u32(static_cast<std::uint32_t>(f.shift));
    w.u8(f.bytes_left);
    for (const std::int8_t h : f.history) {
      w.u8(static_cast<std::uint8_t>(h));
    }
    zeros(w, 3);
  }
  for (const DirectSound& ds : ds_) {
    w.u8(ds.left ? 1 : 0);
    w.u8(ds.right ? 1 : 0);
    w.u8(ds.timer);
    w.u8(ds.full_volume ? 1 : 0);
  }
  w.u16(soundbias_);
  w.u32(cycles_per_sample_);
  w.u32(accumulator_);
  // The whole ring is written, drained samples included, so the entries keep their positions and
  // the indices stored after them still fit.
  w.u32(static_cast<std::uint32_t>(ring_.size()));
  for (const std::int16_t s : ring_) {
    w.u16(static_cast<std::uint16_t>(s));
  }
  w.u64(ring_write_);
  w.u64(ring_read_);
  w.u64(samples_generated_);
  for (const std::int16_t s : block_) {
    w.u16(static_cast<std::uint16_t>(s));
  }
  w.u32(slots_done_);
}

void GbaApu::deserialize(std::span<const std::uint8_t> data) {
  ByteReader r(data);
  read_square(r, square_[0], true);
  read_square(r, square_[1], false);
  mixer_.master = r.u8() != 0;
  mixer_.left_volume = r.u8() & 7;
  mixer_.right_volume = r.u8() & 7;
  const std::uint8_t s1_left = r.u8() & 1, s1_right = r.u8() & 1;
  const std::uint8_t s2_left = r.u8() & 1, s2_right = r.u8() & 1;
  // Wave and noise keep their routing bits.
  mixer_.left_enables = static_cast<std::uint8_t>((mixer_.left_enables & 0x0C) | s1_left | (s2_left << 1));
  // For example, right enables of 0x0D loaded with square 1 off and square 2 on become 0x0C | 0 |
  // 2 = 0x0E.
  mixer_.right_enables =
      static_cast<std::uint8_t>((mixer_.right_enables & 0x0C) | s1_right | (s2_right << 1));
  mixer_.psg_volume = r.u8() & 3;
  for (Fifo& f : fifos_) {
    for (std::uint32_t& word : f.words) {
      word = r.u32();
    }
    // Both indices are wrapped to 0-7 to stay inside the eight-word array, and the count is capped
    // at its size.
    f.write = r.u8() % 8;
    f.read = r.u8() % 8;
    f.count = std::min<std::uint8_t>(r.u8(), 8);
    skip(r, 1);
    f.shift = static_cast<std::int32_t>(r.u32());
    f.bytes_left = std::min<std::uint8_t>(r.u8(), 4);
    for (std::int8_t& h : f.history) {
      h = static_cast<std::int8_t>(r.u8());
    }
    skip(r, 3);
  }
  for (DirectSound& ds : ds_) {
    ds.left = r.u8() != 0;
    ds.right = r.u8() != 0;
    ds.timer = r.u8() & 1;
    ds.full_volume = r.u8() != 0;
  }
  // This also sets the sample period, so the stored period is read next just to keep the reader in
  // step.
  set_soundbias(r.u16());
  r.u32(); // cycles_per_sample follows SOUNDBIAS
  // Kept below one block, so next_event_cycles reports between 1 and 1,024 cycles after a load.
  accumulator_ = std::min<std::uint32_t>(r.u32(), kBlockCycles - 1);
  const std::uint32_t stored = r.u32();
  // Samples beyond the ring's size are read and dropped, so the fields that follow are still found
  // at their places.
  for (std::uint32_t i = 0; i < stored && r.has_more(); ++i) {
    const auto s = static_cast<std::int16_t>(r.u16());
    if (i < ring_.size()) {
      ring_[i] = s;
    }
  }
  ring_write_ = r.u64();
  ring_read_ = r.u64();
  // The difference is what buffered reports, so it may be neither negative nor larger than the
  // ring.
  if (ring_read_ > ring_write_ || ring_write_ - ring_read_ > kOutputRing) {
    ring_read_ = ring_write_; // inconsistent indices: start empty
  }
  samples_generated_ = r.u64();
  for (std::int16_t& s : block_) {
    s = static_cast<std::int16_t>(r.u16());
  }
  // The pairs are not stored: the loaded samples play as the mono mix on
  // both sides until new ones are made.
  for (std::size_t i = 0; i < ring_.size(); ++i) {
    stereo_ring_[2 * i] = stereo_ring_[2 * i + 1] = ring_[i];
  }
  for (std::size_t i = 0; i < kMaxBlockSamples; ++i) {
    block_stereo_[i][0] = block_stereo_[i][1] = block_[i];
  }
  // A slot count above 16 would point past block_ and its stereo pairs.
  slots_done_ = std::min<std::uint32_t>(r.u32(), kMaxBlockSamples);

  const std::uint8_t left = mixer_.left_enables, right = mixer_.right_enables;
  wave_ = WaveChannel{};
  noise_ = NoiseChannel{};
  mixer_.left_enables = left;
  mixer_.right_enables = right;
}

} // namespace gba
