/*
 * Mixes the MP2K sound driver's channels a second time from the driver's records in memory, with
 * interpolation and smooth volume changes. shadow_sync reads those records, starts or stops
 * channels and sets their gains; shadow_sample then advances the channels one output sample at a
 * time between syncs. Each sample yields two mixes: the smooth one, which is returned, and a
 * stepped one, which feeds the reverb ring and goes to the tracker beside the FIFO samples. When
 * the tracker reports degradation, the returned sample carries its reason. arm_shadow builds the
 * mixer and attaches it to the APU.
 */
#include "gba/shadow_mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gba/gba_apu.hpp"
#include "gba/gba_bus.hpp"

namespace gba {
namespace {

constexpr std::int8_t kDeltas[16] = {0, 1, 4, 9, 16, 25, 36, 49, -64, -49, -36, -25, -16, -9, -4, -1};
constexpr std::uint32_t kBlockSamples = 64;
// One raw starting sample, then 63 deltas in 32 bytes; the high nibble of the second byte is not
// used.
constexpr std::uint32_t kBlockBytes = 33;

// Channel status and type bits.
constexpr std::uint8_t kStatusPhase = 0x03;
constexpr std::uint8_t kStatusEcho = 0x04;
constexpr std::uint8_t kStatusStart = 0x40;
constexpr std::uint8_t kStatusStop = 0x80;
constexpr std::uint8_t kTypePsg = 0x07;
constexpr std::uint8_t kTypeFixedFrequency = 0x08;
constexpr std::uint8_t kTypeUnsupported = 0x10;
constexpr std::uint8_t kTypeCompressed = 0x20;

struct ChannelRecord {
  std::uint8_t status, type, volume_right, volume_left;
  EnvelopeFields envelope;
  std::uint32_t count, frequency, wave;
};

ChannelRecord read_channel(const Mp2kMemory& m, std::uint32_t rec) {
  const auto u8 = [&](std::uint32_t off) { return mp2k_read8(m, rec + off); };
  return {u8(0),
          u8(1),
          u8(2),
          u8(3),
          {u8(0), u8(9), u8(4), u8(5), u8(6), u8(7), u8(12), u8(13)},
          mp2k_read32(m, rec + 24),
          mp2k_read32(m, rec + 32),
          mp2k_read32(m, rec + 36)};
}

// Works in integers and truncates after each product: envelope 200, master 7 and volume 128 give
// 1600 >> 4 = 100, then 12800 >> 8 = 50, a gain of about 0.195.
float channel_gain(std::uint32_t envelope, std::uint32_t master, std::uint32_t volume) {
  const std::uint32_t scaled = (envelope * (master + 1)) >> 4;
  return static_cast<float>((scaled * volume) >> 8) / 256.0f;
}

// Validates the wave at `wave` and points the channel at its data.
bool start_channel(ShadowChannel& ch, const Mp2kMemory& memory, const ChannelRecord& c, bool variant) {
  const WaveHeader h = read_wave_header(memory, c.wave);
  if (!h.valid) {
    return false;
  }
  const bool compressed = (c.type & kTypeCompressed) != 0;
  // 64 samples take 33 bytes; 67 samples give (2211 + 63) / 64 = 35, one byte less than the last
  // delta needs, which decode_block makes up for. The product is 64-bit so that a large size can't
  // overflow it.
  const std::uint64_t bytes =
      compressed ? (static_cast<std::uint64_t>(h.size) * kBlockBytes + 63) / 64 : h.size;
  const std::uint8_t* data = mp2k_bytes(memory, c.wave + kWaveHeaderSize, static_cast<std::uint32_t>(bytes));
  if (data == nullptr) {
    return false;
  }
  ch.active = true;
  ch.wave = c.wave;
  ch.data = data;
  ch.data_bytes = static_cast<std::uint32_t>(bytes);
  ch.size = h.size;
  // A loop start at or past the end makes the wave a one-shot, which also keeps the loop span in
  // channel_sample above zero.
  ch.loop = h.loop && h.loop_start < h.size;
  ch.loop_start = h.loop_start;
  ch.compressed = compressed;
  ch.start_offset = variant ? std::min(c.count, h.size) : 0;
  ch.position = ch.start_offset;
  ch.held = 0;
  ch.hold_countdown = 0;
  // No block has number -1, so the first fetch decodes afresh instead of using samples of the
  // previous wave.
  ch.cached_block = -1;
  return true;
}

void decode_block(ShadowChannel& ch, std::int32_t block) {
  const std::uint64_t base = static_cast<std::uint64_t>(block) * kBlockBytes;
  // The stored length rounds some final blocks short: their missing
  // nibbles add nothing.
  const auto byte = [&](std::uint64_t i) { return base + i < ch.data_bytes ? ch.data[base + i] : 0; };
  auto value = static_cast<std::uint8_t>(byte(0));
  ch.block[0] = static_cast<std::int8_t>(value);
  for (std::uint32_t i = 1; i < kBlockSamples; ++i) {
    const std::uint8_t packed = static_cast<std::uint8_t>(byte(1 + i / 2));
    const int nibble = (i % 2 == 0) ? packed >> 4 : packed & 0x0F;
    // The running value wraps at 8 bits and is reinterpreted as signed only when stored.
    value = static_cast<std::uint8_t>(value + kDeltas[nibble]);
    ch.block[i] = static_cast<std::int8_t>(value);
  }
  ch.cached_block = block;
}

int fetch(ShadowChannel& ch, std::uint32_t index) {
  if (!ch.compressed) {
    return static_cast<std::int8_t>(ch.data[index]);
  }
  const auto block = static_cast<std::int32_t>(index / kBlockSamples);
  if (block != ch.cached_block) {
    decode_block(ch, block);
  }
  return ch.block[index % kBlockSamples];
}

// The channel's sample at its position (-1..1); false once a one-shot
// wave has ended.
bool channel_sample(ShadowChannel& ch, float& out) {
  if (ch.position >= ch.size) {
    if (!ch.loop) {
      return false;
    }
    const double span = ch.size - ch.loop_start;
    // Keeps the overshoot, even over several loops: with size 100, loop start 40 and position
    // 163.5, the remainder of 123.5 by 60 is 3.5, so playback goes on at 43.5.
    ch.position = ch.loop_start + std::fmod(ch.position - ch.loop_start, span);
  }
  const auto i = static_cast<std::uint32_t>(ch.position);
  const double frac = ch.position - i;
  const int a = fetch(ch, i);
  int b = a;
  // The last sample of a loop blends toward the loop start, so the seam is interpolated too; a
  // one-shot's last sample has no successor and stays flat.
  if (i + 1 < ch.size) {
    b = fetch(ch, i + 1);
  } else if (ch.loop) {
    b = fetch(ch, ch.loop_start);
  }
  out = static_cast<float>((a + (b - a) * frac) / 128.0);
  return true;
}

} // namespace

// The envelope volume the driver reaches by the next frame, from the one it
// holds now: attack climbs by the attack value up to 255; decay scales by
// decay/256 down to the sustain level; sustain holds; release (phase 0 or
// the stop bit) scales by release/256, not below the pseudo-echo volume;
// once in pseudo-echo that volume holds while the echo length lasts. A
// start begins the attack from silence.
EnvelopeStep advance_envelope(const EnvelopeFields& c) {
  const std::uint32_t e = c.envelope;
  const std::uint32_t echo = c.echo_length > 0 ? c.echo_volume : 0;
  // The order of the tests matters: a start wins over echo and stop, and echo wins over stop,
  // whatever phase the low bits hold.
  if (c.status & kStatusStart) {
    return {0, std::min<std::uint32_t>(255, c.attack)};
  }
  if (c.status & kStatusEcho) {
    return {e, echo};
  }
  if (c.status & kStatusStop) {
    return {e, std::max(echo, (e * c.release) >> 8)};
  }
  switch (c.status & kStatusPhase) {
  case 3:
    return {e, std::min<std::uint32_t>(255, e + c.attack)};
  case 2:
    // Envelope 200 with decay 128 falls to 100, but a sustain of 120 stops it at 120.
    return {e, std::max<std::uint32_t>(c.sustain, (e * c.decay) >> 8)};
  case 1:
    return {e, e};
  default:
    return {e, (e * c.release) >> 8};
  }
}

std::unique_ptr<ShadowMixer> make_shadow_mixer(std::span<const Mp2kDetection> detections,
                                               const Mp2kMemory& memory, std::uint32_t cycles_per_sample) {
  auto m = std::make_unique<ShadowMixer>();
  m->memory = memory;
  m->detections.assign(detections.begin(), detections.end());
  // 512 cycles per sample give 32768 samples a second, or 546 a frame. A result of 0 is replaced
  // below because shadow_sample divides by it.
  const std::uint32_t per_frame = cycles_per_sample == 0 ? 0 : 16'777'216u / cycles_per_sample / 60;
  m->samples_per_frame = per_frame == 0 ? ShadowMixer::kReverbFrame : per_frame;
  m->since_sync = m->samples_per_frame; // the first sample syncs
  return m;
}

// Resetting since_sync restarts the gain ramp, so the gains and targets set below apply from the
// next sample on.
void shadow_sync(ShadowMixer& m, std::uint64_t sample_count) {
  m.since_sync = 0;
  m.last_sync_sample = sample_count;
  ++m.syncs;
  const Mp2kMemory& mem = m.memory;
  const std::uint32_t info = mp2k_read32(mem, kSoundInfoPointer);
  const std::uint32_t frequency = mp2k_read32(mem, info + 20);
  if (!mp2k_in_ram(mem, info, 4) || mp2k_read32(mem, info) != kSoundInfoLive || frequency == 0) {
    // No live driver: nothing of ours can be playing.
    for (ShadowChannel& ch : m.channels) {
      ch.active = false;
    }
    return;
  }
  // Output samples per driver sample: a frequency of 16384 gives 4. The check above has ruled out
  // a division by zero.
  m.hold_step = 65536.0 / frequency;
  m.reverb_level = mp2k_read8(mem, info + 5) & 0x7F;
  m.rate_code = std::clamp<std::uint32_t>(mp2k_read8(mem, info + 11), 1, 16);
  const std::uint32_t master = mp2k_read8(mem, info + 7) & 0x0F;
  const std::uint32_t max_channels = std::clamp<std::uint32_t>(mp2k_read8(mem, info + 6), 1, kMp2kChannels);
  m.unsupported_channels = 0;
  for (std::uint32_t i = 0; i < kMp2kChannels; ++i) {
    ShadowChannel& ch = m.channels[i];
    const ChannelRecord c = read_channel(mem, info + kChannelRecords + i * kChannelRecordSize);
    const bool playing = i < max_channels && (c.status & kChannelActiveMask) != 0;
    if (playing && (c.type & kTypeUnsupported) != 0 && (c.type & kTypePsg) == 0) {
      ++m.unsupported_channels;
    }
    if (!playing || (c.type & (kTypePsg | kTypeUnsupported)) != 0) {
      // Clearing `ended` as well lets the same wave start again once the record is playable.
      ch.active = false;
      ch.ended = false;
      continue;
    }
    // The driver may keep a one-shot's record playing (releasing) after
    // its last sample: that is no new start.
    const bool restarts = (c.status & kStatusStart) != 0 || c.wave != ch.wave;
    if (ch.ended && !restarts) {
      continue;
    }
    // A channel already playing the same wave skips start_channel and keeps its position; only its
    // step and gains are refreshed.
    if ((!ch.active || restarts) && !start_channel(ch, mem, c, m.tracker.variant)) {
      ch.active = false;
      continue;
    }
    ch.ended = false;
    ch.step = ((c.type & kTypeFixedFrequency) ? frequency : c.frequency) / 65536.0;
    // The gains begin at the volume held now and the targets are the next frame's; shadow_sample
    // moves from one to the other. A start begins at 0 and so fades in.
    const EnvelopeStep env = advance_envelope(c.envelope);
    ch.gain_right = channel_gain(env.previous, master, c.volume_right);
    ch.gain_left = channel_gain(env.previous, master, c.volume_left);
    ch.target_right = channel_gain(env.next, master, c.volume_right);
    ch.target_left = channel_gain(env.next, master, c.volume_left);
  }
}

ShadowOutput shadow_sample(ShadowMixer& m, std::int8_t fifo_a, std::int8_t fifo_b) {
  // Capped at 1, so a late sync holds the target volume instead of overshooting it.
  const float ramp =
      std::min(1.0f, static_cast<float>(m.since_sync) / static_cast<float>(m.samples_per_frame));
  float left = 0, right = 0;
  if (m.reverb_level != 0) {
    const std::uint32_t back = m.rate_code * ShadowMixer::kReverbFrame;
    const auto& a = m.reverb_ring[(m.reverb_write - back) % ShadowMixer::kReverbRing];
    const auto& b = m.reverb_ring[(m.reverb_write - back - 1) % ShadowMixer::kReverbRing];
    // The mean of four old samples times level / 128, the same on both sides. The result goes back
    // into the ring through the stepped mix, and a level of at most 127 keeps that feedback below
    // 1.
    left = right = static_cast<float>(m.reverb_level) / 512.0f * (a[0] + a[1] + b[0] + b[1]);
  }
  float canon_left = left, canon_right = right;
  for (ShadowChannel& ch : m.channels) {
    if (!ch.active) {
      continue;
    }
    float s = 0;
    if (!channel_sample(ch, s)) {
      ch.active = false;
      // Tells the next sync not to restart this wave while the driver still keeps its record
      // active.
      ch.ended = true;
      continue;
    }
    if (ch.hold_countdown <= 0) {
      ch.held = s;
      // At most one refresh per output sample, however fast the driver.
      ch.hold_countdown = std::max(ch.hold_countdown + m.hold_step, 0.0);
    }
    ch.hold_countdown -= 1.0;
    left += (ch.gain_left + (ch.target_left - ch.gain_left) * ramp) * s * m.master_gain;
    right += (ch.gain_right + (ch.target_right - ch.gain_right) * ramp) * s * m.master_gain;
    // The stepped mix uses the held sample and the gain without its ramp.
    canon_left += ch.gain_left * ch.held * m.master_gain;
    canon_right += ch.gain_right * ch.held * m.master_gain;
    ch.position += ch.step;
  }
  // The limits are -128/128 and 127/128, the range of the FIFO samples it is compared with.
  canon_left = std::clamp(canon_left, -1.0f, 0.9921875f);
  canon_right = std::clamp(canon_right, -1.0f, 0.9921875f);
  m.reverb_ring[m.reverb_write++ % ShadowMixer::kReverbRing] = {canon_left, canon_right};
  ++m.since_sync;

  // The scaling applies to the returned mix alone; the ring and the tracker get the stepped mix at
  // full level.
  ShadowOutput out{left * 0.25f, right * 0.25f, nullptr};
  bool degraded = false;
  tracker_feed(m.tracker, canon_left, canon_right, fifo_a / 128.0f, fifo_b / 128.0f, m.master_gain, degraded);
  if (degraded) {
    // Points into the tracker's own string, so it is valid only while the mixer lives and the
    // reason is unchanged.
    out.error = m.tracker.reason.c_str();
  }
  return out;
}

// A value from the environment, on or off, overrides the configured default.
bool shadow_mode_on(std::optional<bool> environment, bool config_default) {
  return environment.value_or(config_default);
}

// Returns false without touching the APU when the mode is off or no driver was detected.
bool arm_shadow(GbaApu& apu, std::span<const Mp2kDetection> detections, const Mp2kMemory& memory, bool on) {
  if (detections.empty() || !on) {
    return false;
  }
  apu.attach_shadow(make_shadow_mixer(detections, memory, apu.cycles_per_sample()));
  std::printf(
      "[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to hardware mix on divergence)\n");
  std::fflush(stdout);
  return true;
}

bool arm_shadow(GbaBus& bus, std::span<const Mp2kDetection> detections, bool on) {
  return arm_shadow(bus.apu, detections, mp2k_memory(bus), on);
}

} // namespace gba
