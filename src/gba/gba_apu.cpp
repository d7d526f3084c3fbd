/*
 * Turns sound register writes, FIFO words and timer overflows into mono and stereo samples,
 * produced in blocks of kBlockCycles CPU cycles. accumulator_ is the time inside the current block
 * and slots_done_ the number of its samples already made, so cycles must be reported through
 * advance before a write or an overflow that happens after them. A timer overflow takes a FIFO
 * byte and writes it ahead into the history, which generate_slot later mixes with the tone
 * channels and, when one is attached, the shadow mixer. finish_block completes the block and moves
 * it into the rings that the two drain methods empty.
 */
#include "gba/gba_apu.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace gba {
namespace {

// The range is symmetric: -32768 becomes -32767.
std::int16_t clamp16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32767, 32767)); }

void load_envelope(Envelope& e, std::uint8_t value) {
  e.step_time = value & 7;
  e.up = (value >> 3) & 1;
  e.initial = value >> 4;
}

} // namespace

GbaApu::GbaApu() : ring_(kOutputRing), stereo_ring_(kOutputRing * 2), capture_(kCaptureRing) {}

// The top two bits select 512, 256, 128 or 64 cycles per sample. The sequencer periods are counted
// in samples, so they have to be recomputed with it.
void GbaApu::set_soundbias(std::uint16_t value) {
  soundbias_ = value;
  cycles_per_sample_ = 512u >> (soundbias_ >> 14);
  periods_ = sequencer_periods(cycles_per_sample_);
}

std::uint32_t GbaApu::block_samples() const {
  return std::clamp<std::uint32_t>(kBlockCycles / cycles_per_sample_, 1, kMaxBlockSamples);
}

// Makes the samples whose time has fully passed, using the state before a change. At 512 cycles
// per sample and 1100 cycles into the block, due is 2, so slots 0 and 1 are made and slot 2 sees
// the new value.
void GbaApu::flush_elapsed() {
  const std::uint32_t due = std::min(block_samples(), accumulator_ / cycles_per_sample_);
  while (slots_done_ < due) {
    generate_slot();
  }
}

void GbaApu::generate_slot() {
  const std::uint32_t slot = slots_done_++;
  Capture& c = block_capture_[slot];
  // With the master switch off the slot is silent and the channels are not stepped, so their
  // phases and counters stand still.
  if (!mixer_.master) {
    block_[slot] = 0;
    block_stereo_[slot][0] = block_stereo_[slot][1] = 0;
    c = Capture{};
    return;
  }
  const std::uint32_t d = cycles_per_sample_;
  const int s1 = step_square(square_[0], true, d, periods_);
  const int s2 = step_square(square_[1], false, d, periods_);
  const int w = step_wave(wave_, d, periods_);
  const int nz = step_noise(noise_, d, periods_);

  const auto tones = [&](std::uint8_t routed) {
    return ((routed & 1) ? s1 : 0) + ((routed & 2) ? s2 : 0) + ((routed & 4) ? w : 0) +
           ((routed & 8) ? nz : 0);
  };
  // The mono mix takes a channel once if either side routes it. Dividing before the factor 600
  // truncates: a tone sum of 30 at volumes 7 and 7 with psg_volume 0 gives 30 / 4 = 7, then 4200.
  // psg_volume 3 is silent and must not index the three-entry divisor table.
  const int psg = tones(mixer_.left_enables | mixer_.right_enables);
  static constexpr int kPsgDivisor[3] = {4, 2, 1};
  const int psg_part = mixer_.psg_volume == 3 ? 0
                                              : (psg * (mixer_.left_volume + mixer_.right_volume) / 14) /
                                                    kPsgDivisor[mixer_.psg_volume] * 600;
  // Each side at its own master volume: (left + right) / 2 is the mono
  // mix's (volume L + volume R) / 14 when both sides carry the same channels.
  const auto psg_side = [&](std::uint8_t routed, int volume) {
    return mixer_.psg_volume == 3 ? 0 : (tones(routed) * volume / 7) / kPsgDivisor[mixer_.psg_volume] * 600;
  };
  SideMix sides{psg_side(mixer_.left_enables, mixer_.left_volume),
                psg_side(mixer_.right_enables, mixer_.right_volume), 0, 0};

  // History bytes are signed, so a full volume sample spans -512 to 508. A byte of 100 gives 400;
  // routed to both sides it adds (400 + 400) / 2 * 48 = 19200 to the mono mix.
  const int a = fifos_[0].history[slot] * (ds_[0].full_volume ? 4 : 2);
  const int b = fifos_[1].history[slot] * (ds_[1].full_volume ? 4 : 2);
  const int left = (ds_[0].left ? a : 0) + (ds_[1].left ? b : 0);
  const int right = (ds_[0].right ? a : 0) + (ds_[1].right ? b : 0);
  const int ds_part = (left + right) / 2 * 48;

  block_[slot] = clamp16(psg_part + ds_part);
  sides.hardware_left = clamp16(sides.psg_left + left * 48);
  sides.hardware_right = clamp16(sides.psg_right + right * 48);
  block_stereo_[slot][0] = static_cast<std::int16_t>(sides.hardware_left);
  block_stereo_[slot][1] = static_cast<std::int16_t>(sides.hardware_right);
  // The hardware mix is complete by now because the shadow returns it unchanged, and leaves both
  // sides alone, until it is verified.
  if (shadow_ != nullptr) {
    block_[slot] = static_cast<std::int16_t>(
        shadow_direct_sound(psg_part, block_[slot], fifos_[0].history[slot], fifos_[1].history[slot], sides));
    block_stereo_[slot][0] = static_cast<std::int16_t>(sides.hardware_left);
    block_stereo_[slot][1] = static_cast<std::int16_t>(sides.hardware_right);
  }
  // The tones are recorded before routing and master volume, and a and b remain the FIFOs' own
  // values even when the shadow replaced them in the mix.
  c = Capture{block_[slot],
              static_cast<std::int16_t>(s1),
              static_cast<std::int16_t>(s2),
              static_cast<std::int16_t>(w),
              static_cast<std::int16_t>(nz),
              static_cast<std::int16_t>(a),
              static_cast<std::int16_t>(b)};
}

// Runs the shadow mixer for this sample; its re-mix stands in for the
// FIFOs only while verified. It goes through the FIFOs' own volume and
// routing, in place of the samples they would have played (its right side
// is what FIFO A streams, its left side FIFO B), so the music keeps its
// level when the re-mix takes over and when it hands back. While verified
// it also replaces the FIFOs' part of each side in `sides`.
int GbaApu::shadow_direct_sound(int psg_part, int hardware_sample, std::int8_t fifo_a, std::int8_t fifo_b,
                                SideMix& sides) {
  ShadowMixer& m = *shadow_;
  // slots_done_ already includes the slot being made, so the position passed is one past its
  // index: 1000 samples in finished blocks and slot 4 give 1005.
  if (m.since_sync >= m.samples_per_frame) {
    shadow_sync(m, samples_generated_ + slots_done_);
  }
  const ShadowOutput out = shadow_sample(m, fifo_a, fifo_b);
  if (out.error != nullptr) {
    std::fprintf(stderr, "[audio] MP2K shadow DEGRADED: %s\n", out.error);
  }
  // The sample step above runs even while unverified, so the mixer keeps receiving the FIFO bytes.
  if (!m.tracker.verified) {
    return hardware_sample;
  }
  // The pair comes at a quarter of the FIFOs' scale (-1..1 for -128..128).
  constexpr double kFifoScale = 4.0 * 128.0;
  // An output of 0.25 becomes 128 here, the size of the largest FIFO byte, before the volume
  // factor.
  const double a = out.right * kFifoScale * (ds_[0].full_volume ? 4 : 2);
  const double b = out.left * kFifoScale * (ds_[1].full_volume ? 4 : 2);
  const double left = (ds_[0].left ? a : 0.0) + (ds_[1].left ? b : 0.0);
  const double right = (ds_[0].right ? a : 0.0) + (ds_[1].right ? b : 0.0);
  const double mixed = psg_part + (left + right) / 2 * 48;
  // Clamping happens in floating point because converting an out-of-range double to int is
  // undefined. It also keeps the caller's narrowing to 16 bits exact.
  sides.hardware_left = static_cast<int>(std::clamp(sides.psg_left + left * 48, -32767.0, 32767.0));
  sides.hardware_right = static_cast<int>(std::clamp(sides.psg_right + right * 48, -32767.0, 32767.0));
  return static_cast<int>(std::clamp(mixed, -32767.0, 32767.0));
}

void GbaApu::finish_block() {
  const std::uint32_t n = block_samples();
  while (slots_done_ < n) {
    generate_slot();
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    // Both positions are running counts reduced only when indexing, so their difference is the
    // number of unread samples. The mono and stereo rings share them.
    if (ring_write_ - ring_read_ == kOutputRing) {
      ++ring_read_; // full: the oldest unread sample goes
    }
    const std::size_t at = ring_write_++ % kOutputRing;
    ring_[at] = block_[i];
    stereo_ring_[2 * at] = block_stereo_[i][0];
    stereo_ring_[2 * at + 1] = block_stereo_[i][1];
    capture_[samples_generated_++ % kCaptureRing] = block_capture_[i];
  }
  slots_done_ = 0;
  for (Fifo& f : fifos_) {
    // The last value is held into the next block; a later pop overwrites it from its own slot
    // onwards.
    std::fill(std::begin(f.history), std::end(f.history), f.history[n - 1]);
  }
}

void GbaApu::advance(std::uint32_t cycles) {
  accumulator_ += cycles;
  // One call may span several blocks; the remainder stays as the time inside the next one.
  while (accumulator_ >= kBlockCycles) {
    accumulator_ -= kBlockCycles;
    finish_block();
  }
}

// Shares the read position with drain_stereo, so a sample taken by one is gone for the other.
// Returns fewer than max when the ring runs empty.
std::size_t GbaApu::drain(std::int16_t* out, std::size_t max) {
  std::size_t n = 0;
  while (n < max && ring_read_ < ring_write_) {
    out[n++] = ring_[ring_read_++ % kOutputRing];
  }
  return n;
}

std::size_t GbaApu::drain_stereo(std::int16_t* out, std::size_t max_frames) {
  std::size_t n = 0;
  while (n < max_frames && ring_read_ < ring_write_) {
    const std::size_t at = ring_read_++ % kOutputRing;
    out[2 * n] = stereo_ring_[2 * at];
    out[2 * n + 1] = stereo_ring_[2 * at + 1];
    ++n;
  }
  return n;
}

void GbaApu::push_fifo(int fifo, std::uint32_t word) {
  Fifo& f = fifos_[fifo];
  f.words[f.write] = word;
  f.write = static_cast<std::uint8_t>((f.write + 1) % 8);
  // When full, read equals write, so the new word has just replaced the oldest one and read must
  // step past it to keep the order.
  if (f.count == 8) {
    f.read = static_cast<std::uint8_t>((f.read + 1) % 8); // the oldest word is lost
  } else {
    ++f.count;
  }
}

void GbaApu::pop_fifo(int fifo) {
  Fifo& f = fifos_[fifo];
  // A new word is loaded only after all four bytes of the last one are used, lowest byte first.
  // With nothing queued, the shifted-out word leaves 0 or -1, by its sign, as the sample.
  if (f.bytes_left == 0 && f.count > 0) {
    f.shift = static_cast<std::int32_t>(f.words[f.read]);
    f.read = static_cast<std::uint8_t>((f.read + 1) % 8);
    --f.count;
    f.bytes_left = 4;
  }
  const auto sample = static_cast<std::int8_t>(f.shift & 0xFF);
  const std::uint32_t n = block_samples();
  // The sample applies from the slot in progress to the end of the block. With 1000 cycles left at
  // 512 per sample, k rounds up to 2, so the last two slots take it. The min keeps the unsigned
  // subtraction from wrapping.
  const std::uint32_t left = kBlockCycles - std::min(accumulator_, kBlockCycles);
  const std::uint32_t k = std::min(n, (left + cycles_per_sample_ - 1) / cycles_per_sample_);
  for (std::uint32_t slot = n - k; slot < n; ++slot) {
    f.history[slot] = sample;
  }
  if (f.bytes_left > 0) {
    f.shift >>= 8;
    --f.bytes_left;
  }
  if (trace_on_) {
    const FifoTraceEntry entry{
        samples_generated_, static_cast<std::uint8_t>(fifo), left, n - k, n, f.count, f.bytes_left, sample};
    if (trace_.size() < kTraceRing) {
      trace_.push_back(entry);
    } else {
      trace_[trace_count_ % kTraceRing] = entry;
    }
    ++trace_count_;
  }
}

std::vector<GbaApu::FifoTraceEntry> GbaApu::fifo_trace() const {
  std::vector<FifoTraceEntry> out;
  const std::uint64_t kept = trace_.size();
  // Once the ring is full, its oldest entry sits at trace_count_ % kTraceRing, so counting up from
  // there returns the entries in the order they were recorded.
  for (std::uint64_t i = trace_count_ - kept; i < trace_count_; ++i) {
    out.push_back(trace_[i % kTraceRing]);
  }
  return out;
}

void GbaApu::on_timer_overflow(int timer) {
  // Both FIFOs may follow the same timer, and then each gives up one byte.
  for (int fifo = 0; fifo < 2; ++fifo) {
    if (ds_[fifo].timer == timer) {
      pop_fifo(fifo);
    }
  }
}

void GbaApu::write8(std::uint32_t offset, std::uint8_t value) {
  if (offset >= 0xA0 && offset < 0xA8) {
    return; // the FIFOs take whole words only
  }
  // 0x82 and 0x83 skip the flush, so their new values also reach elapsed slots that are not
  // generated yet.
  if (offset != 0x82 && offset != 0x83) {
    flush_elapsed(); // the change applies from the next sample on
  }
  write_register(offset, value);
}

void GbaApu::write16(std::uint32_t offset, std::uint16_t value) {
  // The low byte goes first, so a frequency is complete before the trigger bit in the high byte
  // restarts the channel.
  write8(offset, static_cast<std::uint8_t>(value));
  write8(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

void GbaApu::write32(std::uint32_t offset, std::uint32_t value) {
  if (offset == 0xA0 || offset == 0xA4) {
    push_fifo(offset == 0xA0 ? 0 : 1, value);
    return;
  }
  write16(offset, static_cast<std::uint16_t>(value));
  write16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

void GbaApu::write_register(std::uint32_t offset, std::uint8_t value) {
  SquareChannel& sq = square_[offset >= 0x68 ? 1 : 0];
  switch (offset) {
  case 0x60:
    sq.sweep_shift = value & 7;
    sq.sweep_decrease = (value >> 3) & 1;
    sq.sweep_time = (value >> 4) & 7;
    break;
  case 0x62:
  case 0x68:
    sq.duty = value >> 6;
    // A field of 0 means the full 64 steps, and 63 means one.
    sq.length = static_cast<std::uint8_t>(64 - (value & 0x3F));
    break;
  case 0x63:
  case 0x69:
    load_envelope(sq.envelope, value);
    break;
  case 0x64:
  case 0x6C:
    sq.frequency = static_cast<std::uint16_t>((sq.frequency & 0x700) | value);
    break;
  case 0x65:
  case 0x6D:
    // The 11-bit frequency spans two registers, and each write keeps the other's bits: 0x83 then
    // 0x06 gives 0x683.
    sq.frequency = static_cast<std::uint16_t>((sq.frequency & 0xFF) | ((value & 7) << 8));
    sq.length_enable = (value & 0x40) != 0;
    if (value & 0x80) {
      restart_square(sq);
    }
    break;
  case 0x70:
    wave_.two_banks = (value & 0x20) != 0;
    wave_.bank = (value >> 6) & 1;
    wave_.dac = (value & 0x80) != 0;
    // Clearing the bit stops the channel at once; setting it again leaves enabled as it was.
    if (!wave_.dac) {
      wave_.enabled = false;
    }
    break;
  case 0x72:
    wave_.length = static_cast<std::uint16_t>(256 - value);
    break;
  case 0x73:
    wave_.volume_code = (value >> 5) & 3;
    wave_.force_75 = (value & 0x80) != 0;
    break;
  case 0x74:
    wave_.frequency = static_cast<std::uint16_t>((wave_.frequency & 0x700) | value);
    break;
  case 0x75:
    wave_.frequency = static_cast<std::uint16_t>((wave_.frequency & 0xFF) | ((value & 7) << 8));
    wave_.length_enable = (value & 0x40) != 0;
    if (value & 0x80) {
      restart_wave(wave_);
    }
    break;
  case 0x78:
    noise_.length = static_cast<std::uint8_t>(64 - (value & 0x3F));
    break;
  case 0x79:
    load_envelope(noise_.envelope, value);
    break;
  case 0x7C:
    noise_.divisor_code = value & 7;
    noise_.seven_bit = (value & 8) != 0;
    noise_.shift = value >> 4;
    break;
  case 0x7D:
    noise_.length_enable = (value & 0x40) != 0;
    if (value & 0x80) {
      restart_noise(noise_);
    }
    break;
  case 0x80:
    mixer_.right_volume = value & 7;
    mixer_.left_volume = (value >> 4) & 7;
    break;
  case 0x81:
    mixer_.right_enables = value & 0x0F;
    mixer_.left_enables = value >> 4;
    break;
  case 0x82:
    mixer_.psg_volume = value & 3;
    ds_[0].full_volume = (value & 4) != 0;
    ds_[1].full_volume = (value & 8) != 0;
    break;
  case 0x83:
    for (int fifo = 0; fifo < 2; ++fifo) {
      // FIFO 0 uses the low four bits and FIFO 1 the high four. 0x0B routes FIFO 0 to both sides,
      // selects timer 0 and resets its queue.
      const std::uint8_t bits = static_cast<std::uint8_t>(value >> (4 * fifo));
      ds_[fifo].right = (bits & 1) != 0;
      ds_[fifo].left = (bits & 2) != 0;
      ds_[fifo].timer = (bits >> 2) & 1;
      if (bits & 8) {
        Fifo& f = fifos_[fifo];
        // Only the queue is emptied; bytes left of the word already loaded still play.
        f.write = f.read = f.count = 0;
      }
    }
    break;
  case 0x84:
    mixer_.master = (value & 0x80) != 0;
    // Switching the master back on does not enable the channels again.
    if (!mixer_.master) {
      square_[0].enabled = square_[1].enabled = wave_.enabled = noise_.enabled = false;
    }
    break;
  case 0x88:
  case 0x89:
    set_soundbias(offset == 0x88 ? static_cast<std::uint16_t>((soundbias_ & 0xFF00) | value)
                                 : static_cast<std::uint16_t>((soundbias_ & 0x00FF) | (value << 8)));
    break;
  default:
    // With the bank offset the index stays within the 32 bytes: 0x9F with bank 0 playing gives 31.
    // Other unlisted offsets are ignored.
    if (offset >= 0x90 && offset < 0xA0) {
      // The CPU reaches the bank that is not playing.
      wave_.ram[(wave_.bank == 0 ? 16 : 0) + (offset - 0x90)] = value;
    }
    break;
  }
}

} // namespace gba
