#pragma once
// The bridge between the emulator's 65,536 Hz stream and the audio device:
// a windowed-sinc resampler whose step is nudged so that the buffered audio
// stays near a target latency, with a quiet start, short loops of recent
// audio to cover brief underruns, and a gain ramp against clicks.
// Mono or stereo: with two channels the samples are left/right pairs, and
// every stretch, loop and drop works on whole pairs.
// Not thread-safe: the owner holds one lock around push and produce.

#include <cstdint>
#include <vector>

namespace velmora {

struct ResampleBridgeConfig {
  int channels = 1;
  int input_rate = 65536;
  int output_rate = 65536;
  int taps = 32;
  int phases = 512;
  double target_ms = 60;
  double ceiling_ms = 150;
  double controller_gain = 0.02;
  double max_correction = 0.005;
  double smoothing = 75;
  double slew_percent = 0.75; // of 0.012 per callback
  double dead_band_ms = 1;
  double start_ms = 250;
  bool stretch = true;
  double stretch_min_ms = 5;
  double stretch_max_ms = 25;
  double stretch_fade_ms = 4;
  double stretch_limit_ms = 80;
};

class ResampleBridge {
public:
  // 0 on success; 2 channels not 1 or 2, 3 taps below 4 or odd, 4 phases
  // below 16, 5 a non-positive rate, 6 out of memory.
  int init(const ResampleBridgeConfig& config);
  // Back to the freshly initialised state.
  void reset();

  // Appends `count` samples (count / channels frames; a partial frame at
  // the end is ignored); when the ring is full the oldest frames go.
  void push(const std::int16_t* samples, std::size_t count);
  // Produces `count` output samples, count / channels frames (the audio
  // callback's work); a partial frame at the end is silence.
  void produce(std::int16_t* out, std::size_t count);
  int channels() const { return c_.channels; }

  double fill_ms() const;
  double correction() const { return correction_; }
  bool started() const { return started_; }
  std::size_t capacity() const { return ring_.size() / static_cast<std::size_t>(c_.channels); } // frames
  const std::vector<float>& filter() const { return filter_; } // phases x taps
  std::uint64_t underruns() const { return underruns_; }
  std::uint64_t stretch_events() const { return stretch_events_; }
  std::uint64_t stretched_samples() const { return stretched_samples_; }
  std::uint64_t overflow_drops() const { return overflow_drops_; }

private:
  void update_controller();
  float interpolate(std::uint64_t p, double frac, int channel) const;
  float input_at(std::uint64_t frame, int channel) const {
    return ring_[(frame % frames_) * static_cast<std::size_t>(c_.channels) +
                 static_cast<std::size_t>(channel)];
  }
  void stretched_frame(float* values);
  bool choose_loop();

  ResampleBridgeConfig c_;
  std::vector<float> filter_;
  std::vector<float> ring_; // frames_ x channels
  std::size_t frames_ = 1;
  std::uint64_t write_ = 0;
  double read_ = 0;
  bool started_ = false;
  double smoothed_error_ = 0;
  double correction_ = 0;
  double step_ = 1;
  double gain_ = 0, target_gain_ = 0, gain_step_ = 0;
  float last_value_[2] = {};
  // Stretch state: a loop of the most recent `loop_period_` frames.
  std::uint64_t loop_end_ = 0;
  std::uint32_t loop_period_ = 0;
  double loop_position_ = 0;
  std::uint64_t stretched_since_data_ = 0;
  bool holding_ = false;
  std::uint64_t underruns_ = 0, stretch_events_ = 0, stretched_samples_ = 0, overflow_drops_ = 0;
};

} // namespace velmora
