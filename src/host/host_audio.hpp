#pragma once
// The audio output: converts the guest's samples to a 65,536 Hz stream,
// applies the volume and plays it through one SDL device, either through
// the resample bridge in SDL's callback (default) or SDL's own queue
// (VELMORA_AUDIO_DIRECT). A real-time gate can hold audio to wall-clock
// speed while the emulation runs ahead. The stream is mono or stereo
// (left/right pairs); every stage keeps the pairs whole.

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "host/host_switches.hpp"
#include "host/resample_bridge.hpp"

namespace velmora {

inline constexpr int kPlaybackRate = 65536;

// sample x volume / 100, truncated towards zero (volume 0..100).
void apply_volume(std::int16_t* samples, std::size_t count, int volume);

// How many held gate frames may go out: min(held, max(0, elapsed frames
// + 2048 - released)).
std::size_t gate_release_count(std::size_t held, std::int64_t elapsed_ns, std::uint64_t released);

class HostAudio {
public:
  HostAudio() = default;
  HostAudio(const HostAudio&) = delete;
  HostAudio& operator=(const HostAudio&) = delete;
  ~HostAudio() { close(); }

  // Opens the device; without one the program runs silent (false).
  bool open(const AudioSwitches& switches = {});
  void close();

  // `count` samples: count / channels() frames (a partial frame is dropped).
  void push_guest_audio(const std::int16_t* samples, std::size_t count, std::uint32_t guest_rate);
  // 1 (mono, the default) or 2 (left/right pairs); an open device is opened
  // again with the new count, and the audio in flight is dropped.
  void set_channels(int channels);
  int channels() const { return channels_; }
  void set_volume(int volume);
  int volume() const { return volume_; }
  void clear_audio();
  void pause_audio(bool paused);
  void begin_realtime_gate();
  void end_realtime_gate();

  bool is_open() const { return device_ != 0; }
  bool direct_queue() const { return direct_; }
  bool queue_started() const { return queue_started_; }
  SDL_AudioDeviceID device() const { return device_; }
  std::uint64_t pushed_samples() const { return pushed_total_; } // frames
  std::uint64_t queue_underruns() const { return underruns_; }
  // The bridge's counters, read under its lock.
  ResampleBridge bridge_snapshot();

private:
  static void SDLCALL callback(void* user, Uint8* stream, int len);
  void deliver(std::int16_t* block, std::size_t count);
  void through_gate(std::vector<std::int16_t>& block);
  void remember(const std::int16_t* block, std::size_t count);
  void play_direct(const std::int16_t* block, std::size_t count);
  void play_bridge(const std::int16_t* block, std::size_t count);
  void probe_block(const std::int16_t* block, std::size_t count);
  bool change_rate(std::uint32_t guest_rate);
  void drain_converter();

  SDL_AudioDeviceID device_ = 0;
  int channels_ = 1;
  AudioSwitches switches_;
  bool direct_ = false;
  bool probe_ = false;
  bool queue_started_ = false;
  bool queue_error_logged_ = false;
  std::uint64_t underruns_ = 0;
  std::uint32_t queue_min_ = 0xFFFFFFFFu, queue_max_ = 0;
  std::uint64_t pushed_total_ = 0, push_count_ = 0;

  SDL_AudioStream* converter_ = nullptr;
  std::uint32_t converter_rate_ = 0;
  int volume_ = 100;

  std::mutex bridge_mutex_;
  ResampleBridge bridge_;
  bool bridge_ok_ = false;

  bool gate_active_ = false;
  std::int64_t gate_start_ns_ = 0;
  std::int64_t paused_since_ns_ = 0;
  bool paused_ = false;
  std::deque<std::int16_t> gate_fifo_; // whole frames
  std::uint64_t gate_released_ = 0;

  std::vector<std::int16_t> history_; // the last 2048 output frames, oldest first
  std::vector<std::int16_t> tail_;
  std::size_t tail_index_ = 0;

  std::vector<std::int16_t> scratch_;
  // Probe window.
  std::uint64_t probe_samples_ = 0, probe_nonzero_ = 0, probe_pushes_ = 0;
  double probe_square_sum_ = 0;
  int probe_peak_ = 0;
};

} // namespace velmora
