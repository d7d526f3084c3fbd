/*
 * Takes guest samples in push_guest_audio, brings them to the playback rate and passes each block
 * through deliver, which applies the gate or fade, records history, sets the volume and hands the
 * block to the device. In direct mode blocks go to SDL's queue; otherwise they go to a resampling
 * bridge that the SDL callback drains on its own thread. Bridge and callback meet under
 * bridge_mutex_. The gate, history, converter and counters have no lock, so the calls that touch
 * them belong on one thread.
 */
#include "host/host_audio.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/host_log.hpp"

namespace velmora {

using host_detail::log_line;

namespace {

// History and gate capacity are counted in frames and multiplied by the channel count where used;
// the converter block is in single samples.
constexpr std::size_t kHistory = 2048;
constexpr std::size_t kGateCapacity = 131072;
constexpr std::size_t kConverterBlock = 8192;
// Bytes per channel, compared with a strict greater-than: mono starts at 16384 queued bytes, which
// is 8192 samples.
constexpr std::uint32_t kQueuePrimeBytes = 16383;

// The steady clock never jumps with the wall clock, so the gate's elapsed time cannot run
// backwards.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Zero is refused here, which keeps 0 free to mean "no rate set" in converter_rate_.
bool accepted_rate(std::uint32_t rate) {
  return rate == 32768 || rate == 65536 || rate == 131072 || rate == 262144;
}

double bytes_to_ms(std::uint32_t bytes, int channels) {
  return bytes / 2.0 / channels * 1000.0 / kPlaybackRate;
}

} // namespace

// Works in place and expects 0 to 100, so the scaled value still fits 16 bits. At volume 50 a
// sample of -5 becomes -2.
void apply_volume(std::int16_t* samples, std::size_t count, int volume) {
  if (volume == 100) {
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<std::int16_t>(samples[i] * volume / 100); // C++ division truncates towards zero
  }
}

// Counts are frames. Whole seconds and the remainder are converted apart because elapsed_ns times
// the rate would overflow 64 bits within days. At 65536 Hz, 500 ms make 32768 due; with the 2048
// frames of headroom and 34000 already released, 816 more may go, or fewer if fewer are held.
std::size_t gate_release_count(std::size_t held, std::int64_t elapsed_ns, std::uint64_t released) {
  const std::int64_t due = elapsed_ns / 1'000'000'000 * kPlaybackRate +
                           (elapsed_ns % 1'000'000'000) * kPlaybackRate / 1'000'000'000;
  const std::int64_t allowed = due + 2048 - static_cast<std::int64_t>(released);
  return allowed <= 0 ? 0 : std::min(held, static_cast<std::size_t>(allowed));
}

bool HostAudio::open(const AudioSwitches& switches) {
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    return false;
  }
  switches_ = switches;
  direct_ = switches.direct;
  probe_ = switches.probe;
  SDL_AudioSpec want{};
  want.freq = kPlaybackRate;
  want.format = AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(channels_);
  want.samples = 1024;
  // Without a callback SDL expects the data through SDL_QueueAudio.
  if (!direct_) {
    want.callback = &HostAudio::callback;
    want.userdata = this;
  }
  const char* device_name = switches.device ? switches.device->c_str() : nullptr;
  SDL_AudioSpec have{};
  // Direct mode permits no changes, so SDL converts to the wanted format itself. Callback mode
  // accepts the device's own frequency, and the bridge resamples to it.
  device_ = SDL_OpenAudioDevice(device_name, 0, &want, &have, direct_ ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    log_line("host_window: audio=off (%s)\n", SDL_GetError());
    return false;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  log_line("host_window: audio=%s driver=%s device=%s format=%dHz %s S16 quantum=%u\n",
           direct_ ? "direct-queue" : "callback", driver ? driver : "(unknown)",
           device_name ? device_name : "(default)", have.freq, channels_ == 2 ? "stereo" : "mono",
           static_cast<unsigned>(have.samples));
  if (direct_) {
    if (probe_) {
      for (int i = 0; i < SDL_GetNumAudioDevices(0); ++i) {
        const char* each = SDL_GetAudioDeviceName(i, 0);
        log_line("host_window: audio_device[%d]=%s\n", i, each ? each : "");
      }
    }
    return true; // paused until the queue is primed
  }
  ResampleBridgeConfig config;
  config.output_rate = have.freq;
  config.channels = channels_;
  {
    // SDL opens devices paused, so the callback cannot ask for samples before the bridge is set
    // up. If init fails the device still runs, and the callback writes silence.
    std::lock_guard lock(bridge_mutex_);
    bridge_ok_ = bridge_.init(config) == 0;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

// The device goes first: once it is closed no callback can run, so bridge_ok_ can be cleared
// without the lock. Zeroing converter_rate_ makes the next push set up its conversion again.
void HostAudio::close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_); // waits for the callback to finish
    device_ = 0;
  }
  if (converter_ != nullptr) {
    SDL_FreeAudioStream(converter_);
    converter_ = nullptr;
  }
  converter_rate_ = 0;
  bridge_ok_ = false;
}

// Any value but 2 means mono. The device and converter are built for one layout, so both are
// closed, and the device is reopened only if it was open before.
void HostAudio::set_channels(int channels) {
  channels = channels == 2 ? 2 : 1;
  if (channels == channels_) {
    return;
  }
  const bool was_open = device_ != 0;
  close();
  channels_ = channels;
  queue_started_ = false; // what is held is in the old layout
  gate_fifo_.clear();
  history_.clear();
  tail_.clear();
  tail_index_ = 0;
  // In callback mode open starts the device, so a pause in force has to be applied again.
  if (was_open && open(switches_) && paused_) {
    SDL_PauseAudioDevice(device_, 1);
  }
}

void SDLCALL HostAudio::callback(void* user, Uint8* stream, int len) {
  auto* self = static_cast<HostAudio*>(user);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  // SDL gives the length in bytes; the bridge counts 16-bit samples.
  const auto count = static_cast<std::size_t>(len) / 2;
  std::lock_guard lock(self->bridge_mutex_);
  if (!self->bridge_ok_) {
    std::memset(stream, 0, static_cast<std::size_t>(len));
    return;
  }
  self->bridge_.produce(out, count);
}

// Returns a copy, so the caller can read several figures from one moment without holding up the
// callback.
ResampleBridge HostAudio::bridge_snapshot() {
  std::lock_guard lock(bridge_mutex_);
  return bridge_;
}

void HostAudio::set_volume(int volume) { volume_ = std::clamp(volume, 0, 100); }

bool HostAudio::change_rate(std::uint32_t guest_rate) {
  // Flushing pushes out the samples the old converter still holds, so they are played before audio
  // at the new rate and not lost.
  if (converter_ != nullptr) {
    SDL_AudioStreamFlush(converter_);
    drain_converter();
    SDL_FreeAudioStream(converter_);
    converter_ = nullptr;
  }
  converter_rate_ = guest_rate;
  if (guest_rate != kPlaybackRate) {
    converter_ = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(channels_), static_cast<int>(guest_rate),
                                    AUDIO_S16SYS, static_cast<Uint8>(channels_), kPlaybackRate);
    if (converter_ == nullptr) {
      log_line("tessaly-audio: converter failed: %s\n", SDL_GetError());
      // Leaves the rate unset, so the next push tries to build the converter again.
      converter_rate_ = 0;
      return false;
    }
  }
  log_line("tessaly-audio: guest=%uHz playback=65536Hz\n", guest_rate);
  return true;
}

void HostAudio::drain_converter() {
  std::vector<std::int16_t> block(kConverterBlock);
  for (;;) {
    const int got = SDL_AudioStreamGet(converter_, block.data(), static_cast<int>(block.size() * 2));
    if (got < 0) {
      log_line("tessaly-audio: conversion read failed: %s\n", SDL_GetError());
      return;
    }
    if (got == 0) {
      return;
    }
    // SDL reports bytes, deliver takes samples. The block may be altered in place, as the next
    // read overwrites it.
    deliver(block.data(), static_cast<std::size_t>(got) / 2);
  }
}

void HostAudio::push_guest_audio(const std::int16_t* samples, std::size_t count, std::uint32_t guest_rate) {
  if (device_ == 0 || samples == nullptr || count == 0) {
    return;
  }
  // Drops an incomplete last frame, which would otherwise swap left and right from there on: 5
  // stereo samples become 4.
  count -= count % static_cast<std::size_t>(channels_);
  if (count == 0) {
    return;
  }
  if (!accepted_rate(guest_rate)) {
    log_line("tessaly-audio: unsupported rate %u\n", guest_rate);
    return;
  }
  if (guest_rate != converter_rate_ && !change_rate(guest_rate)) {
    return;
  }
  if (converter_ == nullptr) {
    // The volume is applied in place, so the caller's const samples are copied first.
    scratch_.assign(samples, samples + count);
    deliver(scratch_.data(), scratch_.size());
    return;
  }
  if (SDL_AudioStreamPut(converter_, samples, static_cast<int>(count * 2)) != 0) {
    log_line("tessaly-audio: conversion write failed: %s\n", SDL_GetError());
    return;
  }
  drain_converter();
}

// Replaces the block with what the gate lets out, which may be nothing or more than came in;
// without the gate it blends the block in place.
void HostAudio::through_gate(std::vector<std::int16_t>& block) {
  const auto ch = static_cast<std::size_t>(channels_);
  if (gate_active_) {
    gate_fifo_.insert(gate_fifo_.end(), block.begin(), block.end());
    const std::size_t capacity = kGateCapacity * ch;
    if (gate_fifo_.size() > capacity) {
      // On overflow the oldest frames are dropped and the newest kept.
      gate_fifo_.erase(gate_fifo_.begin(), gate_fifo_.end() - static_cast<std::ptrdiff_t>(capacity));
    }
    // While paused the clock is read as of the pause, so no further time falls due.
    const std::int64_t now = paused_ ? paused_since_ns_ : now_ns();
    const std::size_t release =
        gate_release_count(gate_fifo_.size() / ch, now - gate_start_ns_, gate_released_) * ch;
    block.assign(gate_fifo_.begin(), gate_fifo_.begin() + static_cast<std::ptrdiff_t>(release));
    gate_fifo_.erase(gate_fifo_.begin(), gate_fifo_.begin() + static_cast<std::ptrdiff_t>(release));
    gate_released_ += release / ch;
    return;
  }
  // Fade from where the gated audio stopped into the live stream, frame by
  // frame, each side from its own tail.
  const auto n = static_cast<std::int64_t>(tail_.size() / ch);
  const std::size_t frames = block.size() / ch;
  // tail_index_ outlives the call, so a fade may span several blocks. With a tail of 4 frames at
  // 1000 and a silent stream the output is 750, 500, 250, 0; the last frame is wholly live. An
  // empty tail skips the loop, and with it the division by n.
  for (std::size_t i = 0; i < frames && tail_index_ < tail_.size() / ch; ++i, ++tail_index_) {
    const auto t = static_cast<std::int64_t>(tail_index_);
    for (std::size_t side = 0; side < ch; ++side) {
      std::int16_t& out = block[i * ch + side];
      out = static_cast<std::int16_t>((tail_[tail_index_ * ch + side] * (n - t - 1) + (t + 1) * out) / n);
    }
  }
}

void HostAudio::remember(const std::int16_t* block, std::size_t count) {
  history_.insert(history_.end(), block, block + count);
  const std::size_t kept = kHistory * static_cast<std::size_t>(channels_);
  if (history_.size() > kept) {
    history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(kept));
  }
}

void HostAudio::deliver(std::int16_t* block, std::size_t count) {
  std::int16_t* out = block;
  std::vector<std::int16_t> gated;
  const auto ch = static_cast<std::size_t>(channels_);
  if (gate_active_ || tail_index_ < tail_.size() / ch) {
    gated.assign(block, block + count);
    through_gate(gated);
    out = gated.data();
    count = gated.size();
  }
  if (count == 0) {
    return;
  }
  // History is taken before the volume, because a fade's tail passes through apply_volume again
  // and would otherwise be scaled twice. It is also taken after the gate, so it holds only audio
  // that was let through.
  remember(out, count);
  apply_volume(out, count, volume_);
  pushed_total_ += count / ch;
  ++push_count_;
  if (probe_) {
    probe_block(out, count);
  }
  if (direct_) {
    play_direct(out, count);
  } else {
    play_bridge(out, count);
  }
}

void HostAudio::probe_block(const std::int16_t* block, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    probe_nonzero_ += block[i] != 0 ? 1 : 0;
    probe_square_sum_ += static_cast<double>(block[i]) * block[i];
    // Widened to int first, since the magnitude of -32768 does not fit 16 bits.
    probe_peak_ = std::max(probe_peak_, std::abs(int{block[i]}));
  }
  probe_samples_ += count;
  // Reports once per 120 blocks; the sums below then restart, while the queue extremes and totals
  // run on.
  if (++probe_pushes_ < 120) {
    return;
  }
  const double seconds = static_cast<double>(pushed_total_) / kPlaybackRate;
  if (direct_) {
    log_line(
        "[gba-audio-probe] direct pushes=%llu audio=%.1fs queue=%.1fms min=%.1fms max=%.1fms underrun=%llu "
        "block_nonzero=%zu/%zu rms=%.1f peak=%d\n",
        static_cast<unsigned long long>(push_count_), seconds,
        bytes_to_ms(SDL_GetQueuedAudioSize(device_), channels_),
        queue_min_ == 0xFFFFFFFFu ? 0.0 : bytes_to_ms(queue_min_, channels_),
        bytes_to_ms(queue_max_, channels_), static_cast<unsigned long long>(underruns_),
        static_cast<std::size_t>(probe_nonzero_), static_cast<std::size_t>(probe_samples_),
        std::sqrt(probe_square_sum_ / probe_samples_), probe_peak_);
  } else {
    const ResampleBridge b = bridge_snapshot();
    const double stretch_ms = static_cast<double>(b.stretched_samples()) * 1000.0 / kPlaybackRate;
    log_line(
        "[gba-audio-probe] pushes=%llu audio=%.1fs bridge_underrun=%llu(%.2f/s) stretch=%.0fms(ev=%llu) "
        "overflow_drops=%llu fill_ms=%.1f corr=%+.3f%% gt_compile=%.1fms(+%.1fms)\n",
        static_cast<unsigned long long>(push_count_), seconds, static_cast<unsigned long long>(b.underruns()),
        seconds > 0 ? static_cast<double>(b.underruns()) / seconds : 0.0, stretch_ms,
        static_cast<unsigned long long>(b.stretch_events()),
        static_cast<unsigned long long>(b.overflow_drops()), b.fill_ms(), b.correction() * 100.0, 0.0, 0.0);
  }
  probe_pushes_ = probe_samples_ = probe_nonzero_ = 0;
  probe_square_sum_ = 0;
  probe_peak_ = 0;
}

void HostAudio::play_direct(const std::int16_t* block, std::size_t count) {
  const std::uint32_t queued_before = SDL_GetQueuedAudioSize(device_);
  // An empty queue counts as an underrun only after playback had started, so priming is not
  // counted.
  if (queue_started_ && queued_before == 0) {
    ++underruns_;
    queue_started_ = false;
    SDL_PauseAudioDevice(device_, 1); // prime again before playing on
  }
  if (SDL_QueueAudio(device_, block, static_cast<Uint32>(count * 2)) != 0 && !queue_error_logged_) {
    queue_error_logged_ = true;
    log_line("host_window: SDL_QueueAudio failed: %s\n", SDL_GetError());
  }
  const std::uint32_t queued = SDL_GetQueuedAudioSize(device_);
  if (!queue_started_ && queued > kQueuePrimeBytes * static_cast<std::uint32_t>(channels_)) {
    queue_started_ = true;
    SDL_PauseAudioDevice(device_, 0);
  }
  queue_min_ = std::min(queue_min_, queued_before);
  queue_max_ = std::max(queue_max_, queued);
}

void HostAudio::play_bridge(const std::int16_t* block, std::size_t count) {
  std::lock_guard lock(bridge_mutex_);
  if (bridge_ok_) {
    bridge_.push(block, count);
  }
}

// Drops held and queued audio but leaves the gate's state, its clock and the converter's rate as
// they are.
void HostAudio::clear_audio() {
  gate_fifo_.clear();
  history_.clear();
  tail_.clear();
  tail_index_ = 0;
  if (converter_ != nullptr) {
    SDL_AudioStreamClear(converter_);
  }
  if (device_ == 0) {
    return;
  }
  if (direct_) {
    SDL_ClearQueuedAudio(device_);
    queue_started_ = false;
    SDL_PauseAudioDevice(device_, 1);
    return;
  }
  // The callback runs with SDL's device lock held and then takes bridge_mutex_; taking both in the
  // same order here avoids a deadlock.
  SDL_LockAudioDevice(device_);
  {
    std::lock_guard lock(bridge_mutex_);
    if (bridge_ok_) {
      bridge_.reset();
    }
  }
  SDL_UnlockAudioDevice(device_);
}

void HostAudio::pause_audio(bool paused) {
  // A repeated pause must not move paused_since_ns_, or part of the pause would count as gate
  // time.
  if (paused == paused_) {
    return;
  }
  paused_ = paused;
  const std::int64_t now = now_ns();
  if (paused) {
    paused_since_ns_ = now;
  } else if (gate_active_) {
    gate_start_ns_ += now - paused_since_ns_; // the gate's clock stood still
  }
  // A direct queue that is not primed yet is already paused, and resuming must not start it early.
  if (device_ != 0 && (!direct_ || queue_started_)) {
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  }
}

void HostAudio::begin_realtime_gate() {
  gate_active_ = true;
  gate_start_ns_ = now_ns();
  // If the gate begins during a pause, its elapsed time stays 0 until resumption, which then
  // shifts the start by the time since this point.
  paused_since_ns_ = gate_start_ns_;
  gate_released_ = 0;
  gate_fifo_.clear();
  tail_.clear();
  tail_index_ = 0;
}

void HostAudio::end_realtime_gate() {
  gate_active_ = false;
  // Frames still held are discarded, not played late; the last audio let through becomes the tail
  // that later blocks fade from.
  gate_fifo_.clear();
  tail_ = history_;
  tail_index_ = 0;
}

} // namespace velmora
