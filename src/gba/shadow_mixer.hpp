#pragma once
// The shadow mixer: re-mixes the guest sound driver's PCM channels on the
// host, in floating point at the sound unit's output rate, from the
// driver's own records in work RAM. The sound unit plays it in place of the
// Direct Sound FIFOs only while it stays verified against them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gba/mp2k_driver.hpp"
#include "gba/shadow_verification.hpp"

namespace gba {

class GbaApu;
class GbaBus;

struct ShadowChannel {
  bool active = false;
  bool ended = false;                 // a one-shot that played out, silent until started again
  std::uint32_t wave = 0;             // header address the channel was validated from
  const std::uint8_t* data = nullptr; // inside the memory views
  std::uint32_t data_bytes = 0;       // readable bytes at `data`
  std::uint32_t size = 0;             // samples
  bool loop = false;
  std::uint32_t loop_start = 0;
  bool compressed = false;
  std::uint32_t start_offset = 0;
  double position = 0;
  double step = 0;                         // samples per output sample
  float gain_left = 0, gain_right = 0;     // at the last sync
  float target_left = 0, target_right = 0; // at the next one
  float held = 0;                          // the driver-rate sample
  double hold_countdown = 0;
  std::int32_t cached_block = -1; // the decoded compressed block
  std::array<std::int8_t, 64> block{};
};

struct ShadowMixer {
  static constexpr std::uint32_t kReverbRing = 32768;
  static constexpr std::uint32_t kReverbFrame = 1097;

  Mp2kMemory memory;
  std::vector<Mp2kDetection> detections;
  std::array<ShadowChannel, kMp2kChannels> channels{};
  float master_gain = 1.0f;
  std::uint32_t reverb_level = 0;
  std::uint32_t rate_code = 1;
  double hold_step = 0;
  std::vector<std::array<float, 2>> reverb_ring = std::vector<std::array<float, 2>>(kReverbRing);
  std::uint32_t reverb_write = 0;
  std::uint32_t samples_per_frame = kReverbFrame;
  std::uint32_t since_sync = 0;
  std::uint64_t syncs = 0;
  std::uint64_t last_sync_sample = 0;
  std::uint32_t unsupported_channels = 0; // type bit 4, seen at the last sync
  VerificationTracker tracker;
};

// One output sample of the re-mix; `error` is set (until the next sample)
// when verification was lost on this one.
struct ShadowOutput {
  float left = 0, right = 0;
  const char* error = nullptr;
};

// A mixer for the driver found at `detections`, reading `memory`; the
// frame length follows the sound unit's output rate.
std::unique_ptr<ShadowMixer> make_shadow_mixer(std::span<const Mp2kDetection> detections,
                                               const Mp2kMemory& memory, std::uint32_t cycles_per_sample);

// Re-reads the driver's records: once per frame of output samples.
void shadow_sync(ShadowMixer& m, std::uint64_t sample_count);
// The next output sample, given the FIFO samples the hardware plays now.
ShadowOutput shadow_sample(ShadowMixer& m, std::int8_t fifo_a, std::int8_t fifo_b);

// A channel's envelope over one frame: the volume the driver holds now
// and the one it reaches by the next frame.
struct EnvelopeFields {
  std::uint8_t status = 0, envelope = 0, attack = 0, decay = 0, sustain = 0, release = 0;
  std::uint8_t echo_volume = 0, echo_length = 0;
};
struct EnvelopeStep {
  std::uint32_t previous = 0, next = 0;
};
EnvelopeStep advance_envelope(const EnvelopeFields& c);

// The start-up's choice (VELMORA_AUDIO_SHADOW) when it made one, otherwise
// the game configuration's.
bool shadow_mode_on(std::optional<bool> environment, bool config_default);

// Arms the sound unit's mixer when a driver was detected and shadow mode
// is on; prints the ARMED line. True when armed.
bool arm_shadow(GbaApu& apu, std::span<const Mp2kDetection> detections, const Mp2kMemory& memory, bool on);
bool arm_shadow(GbaBus& bus, std::span<const Mp2kDetection> detections, bool on);

} // namespace gba
