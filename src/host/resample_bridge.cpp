/*
 * Turns pushed 16-bit audio into output at another rate by reading a float ring at a fractional
 * position through a table of windowed-sinc rows. init sizes the ring and fills the table, and has
 * to succeed before push or produce, since the ring is empty until then. push advances write_ and
 * produce advances read_ by step_, which the controller sets from the fill once per call. Both
 * positions count frames without wrapping and are reduced modulo frames_ only where the ring is
 * indexed. When input runs short, produce first loops recent frames, then holds the last value
 * while the gain falls.
 */
#include "host/resample_bridge.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace velmora {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Rounds down: 5 ms at 65,536 Hz is 327.68, which gives 327 frames.
std::uint32_t frames_for_ms(double ms, int rate) { return static_cast<std::uint32_t>(ms * rate / 1000.0); }

} // namespace

int ResampleBridge::init(const ResampleBridgeConfig& config) {
  if (config.channels != 1 && config.channels != 2) {
    return 2;
  }
  if (config.taps < 4 || config.taps % 2 != 0) {
    return 3;
  }
  if (config.phases < 16) {
    return 4;
  }
  if (config.input_rate <= 0 || config.output_rate <= 0) {
    return 5;
  }
  c_ = config;
  // The 40 ms leaves room above the start and target levels, so that they can be reached before
  // push drops frames. With the defaults the span is 290 ms, 19,005 frames, and the capacity
  // 19,039.
  const double span_ms = std::max({c_.start_ms + 40, c_.target_ms + 40, c_.ceiling_ms});
  const std::size_t capacity = static_cast<std::size_t>(c_.taps) + frames_for_ms(span_ms, c_.input_rate) + 2;
  try {
    filter_.assign(static_cast<std::size_t>(c_.phases) * static_cast<std::size_t>(c_.taps), 0.0f);
    ring_.assign(capacity * static_cast<std::size_t>(c_.channels), 0.0f);
    frames_ = capacity;
  } catch (const std::bad_alloc&) {
    return 6;
  }

  // The cutoff as a share of the input's Nyquist frequency. It drops with the output rate to keep
  // aliases out: 65,536 to 48,000 Hz gives 0.92 * 0.732, about 0.674.
  const double f = 0.92 * std::min(1.0, static_cast<double>(c_.output_rate) / c_.input_rate);
  const int half = c_.taps / 2;
  for (int j = 0; j < c_.phases; ++j) {
    float* row = &filter_[static_cast<std::size_t>(j) * static_cast<std::size_t>(c_.taps)];
    double sum = 0;
    for (int k = 0; k < c_.taps; ++k) {
      // The distance from the output instant to tap k. With 32 taps, k = 15 is the frame at or
      // just before it and k = 16 the one after.
      const double x = k - half + 1 - static_cast<double>(j) / c_.phases;
      const double r = x / half;
      const double w =
          (r > -1 && r < 1) ? 0.42 - 0.5 * std::cos(kPi * (r + 1)) + 0.08 * std::cos(2 * kPi * (r + 1)) : 0.0;
      const double sinc = std::fabs(f * x) < 1e-9 ? 1.0 : std::sin(kPi * f * x) / (kPi * f * x);
      const double coefficient = f * sinc * w;
      row[k] = static_cast<float>(coefficient);
      sum += coefficient;
    }
    // Each row is scaled to sum to one; otherwise the level would change slightly with the phase.
    if (sum > 1e-12) {
      for (int k = 0; k < c_.taps; ++k) {
        row[k] = static_cast<float>(row[k] / sum);
      }
    }
  }
  reset();
  return 0;
}

void ResampleBridge::reset() {
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  write_ = 0;
  // The earliest position at which the first tap falls on frame 0; a smaller one would wrap the
  // unsigned index in interpolate.
  read_ = c_.taps / 2 - 1;
  started_ = false;
  smoothed_error_ = 0;
  correction_ = 0;
  step_ = static_cast<double>(c_.input_rate) / c_.output_rate;
  gain_ = target_gain_ = 0;
  // A full fade takes 3 ms of output, about 197 frames at 65,536 Hz.
  gain_step_ = 1.0 / (c_.output_rate * 0.003);
  last_value_[0] = last_value_[1] = 0;
  loop_period_ = 0;
  loop_position_ = 0;
  stretched_since_data_ = 0;
  holding_ = false;
  underruns_ = stretch_events_ = stretched_samples_ = overflow_drops_ = 0;
}

double ResampleBridge::fill_ms() const {
  // read_ starts ahead of write_ after a reset, so the difference is held at zero.
  return std::max(0.0, static_cast<double>(write_) - read_) * 1000.0 / c_.input_rate;
}

void ResampleBridge::push(const std::int16_t* samples, std::size_t count) {
  const auto capacity = static_cast<double>(frames_);
  const auto channels = static_cast<std::size_t>(c_.channels);
  for (std::size_t i = 0; i + channels <= count; i += channels) {
    // Dropping exactly one whole frame keeps the fraction of read_, and with it the filter phase.
    if (static_cast<double>(write_) - read_ >= capacity - 1) {
      read_ += 1; // the oldest frame goes
      ++overflow_drops_;
    }
    float* frame = &ring_[(write_ % frames_) * channels];
    for (std::size_t ch = 0; ch < channels; ++ch) {
      frame[ch] = static_cast<float>(samples[i + ch]) / 32768.0f;
    }
    ++write_;
  }
}

void ResampleBridge::update_controller() {
  const double fill = fill_ms();
  double error = (fill - c_.target_ms) / c_.target_ms;
  if (std::fabs(fill - c_.target_ms) < c_.dead_band_ms) {
    error = 0;
  }
  // With the defaults and 90 ms buffered against a target of 60, error is 0.5, the smoothed error
  // rises from 0 to about 0.069 and the desired correction is about 0.0014. The slew lets only
  // 0.00009 of it through in this call. A positive correction lengthens the step and drains the
  // ring.
  smoothed_error_ += (error - smoothed_error_) * 12.0 / (c_.smoothing + 12.0);
  const double desired =
      std::clamp(c_.controller_gain * smoothed_error_, -c_.max_correction, c_.max_correction);
  const double slew = c_.slew_percent / 100.0 * 0.012;
  correction_ += std::clamp(desired - correction_, -slew, slew);
  step_ = (1 + correction_) * c_.input_rate / c_.output_rate;
}

float ResampleBridge::interpolate(std::uint64_t p, double frac, int channel) const {
  const int row = std::min(static_cast<int>(frac * c_.phases), c_.phases - 1);
  const float* coefficients = &filter_[static_cast<std::size_t>(row) * static_cast<std::size_t>(c_.taps)];
  // With 32 taps this reads frames p - 15 to p + 16, which is why produce asks for p + half to be
  // below write_.
  const std::uint64_t first = p + 1 - static_cast<std::uint64_t>(c_.taps / 2);
  float value = 0;
  for (int k = 0; k < c_.taps; ++k) {
    value += coefficients[k] * input_at(first + static_cast<std::uint64_t>(k), channel);
  }
  return value;
}

// On entering an underrun: the loop period between the shortest and the
// longest stretch whose last two periods look most alike.
bool ResampleBridge::choose_loop() {
  const std::uint32_t shortest = std::max<std::uint32_t>(frames_for_ms(c_.stretch_min_ms, c_.input_rate), 1);
  const std::uint32_t longest = frames_for_ms(c_.stretch_max_ms, c_.input_rate);
  const std::uint64_t history = std::min<std::uint64_t>(write_, frames_ / 2);
  double best = -2;
  std::uint32_t best_period = 0;
  for (std::uint32_t period = shortest; period <= longest && 2ull * period <= history; ++period) {
    double ab = 0, aa = 0, bb = 0;
    for (std::uint32_t i = 0; i < period; ++i) {
      for (int ch = 0; ch < c_.channels; ++ch) {
        const double a = input_at(write_ - period + i, ch);
        const double b = input_at(write_ - 2 * period + i, ch);
        ab += a * b;
        aa += a * a;
        bb += b * b;
      }
    }
    // Normalised to -1..1, so loud and quiet stretches compare fairly. Silence scores 0, and as
    // only a higher score replaces the best, the shortest period wins a tie.
    const double score = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    if (score > best) {
      best = score;
      best_period = period;
    }
  }
  if (best_period == 0) {
    return false;
  }
  loop_period_ = best_period;
  loop_end_ = write_;
  loop_position_ = 0;
  ++stretch_events_;
  return true;
}

// The loop with a cross-fade at its seam: its last frames blend into the
// audio just before the loop, which leads straight back into its start.
void ResampleBridge::stretched_frame(float* values) {
  const std::uint32_t period = loop_period_;
  const auto i = static_cast<std::uint32_t>(loop_position_);
  const std::uint32_t fade = std::min(frames_for_ms(c_.stretch_fade_ms, c_.input_rate), period);
  for (int ch = 0; ch < c_.channels; ++ch) {
    values[ch] = input_at(loop_end_ - period + i, ch);
    if (fade > 0 && i >= period - fade) {
      // For a period of 400 and a fade of 262 frames, the blend starts at i = 138 with t = 1/263
      // and ends at i = 399 with 262/263.
      const float t = static_cast<float>(i - (period - fade) + 1) / static_cast<float>(fade + 1);
      values[ch] = (1 - t) * values[ch] + t * input_at(loop_end_ - 2 * period + i, ch);
    }
  }
  loop_position_ += step_;
  while (loop_position_ >= period) {
    loop_position_ -= period;
  }
}

void ResampleBridge::produce(std::int16_t* out, std::size_t count) {
  // Only reset clears started_, so playback after an underrun resumes without waiting for start_ms
  // again.
  if (!started_ && fill_ms() >= c_.start_ms) {
    started_ = true;
  }
  if (!started_) {
    std::fill(out, out + count, std::int16_t{0});
    return;
  }
  update_controller();
  const auto channels = static_cast<std::size_t>(c_.channels);
  const std::size_t frames = count / channels;
  std::fill(out + frames * channels, out + count, std::int16_t{0});
  const auto half = static_cast<std::uint64_t>(c_.taps / 2);
  const std::uint64_t stretch_limit = frames_for_ms(c_.stretch_limit_ms, c_.output_rate);
  for (std::size_t n = 0; n < frames; ++n) {
    const auto p = static_cast<std::uint64_t>(read_);
    float values[2] = {};
    if (p + half < write_) {
      for (int ch = 0; ch < c_.channels; ++ch) {
        values[ch] = interpolate(p, read_ - static_cast<double>(p), ch);
      }
      read_ += step_;
      target_gain_ = 1;
      loop_period_ = 0;
      stretched_since_data_ = 0;
      holding_ = false;
    } else if (c_.stretch && stretched_since_data_ < stretch_limit && write_ > half * 2 + 4 &&
               (loop_period_ != 0 || choose_loop())) {
      // choose_loop comes last in the test because it counts an event; it runs once per gap, as
      // loop_period_ stays set until real input returns.
      stretched_frame(values);
      target_gain_ = 1;
      ++stretched_samples_;
      ++stretched_since_data_;
    } else {
      // Holding the last value while the gain ramps down avoids the click of a jump to zero.
      values[0] = last_value_[0];
      values[1] = last_value_[1];
      target_gain_ = 0;
      stretched_since_data_ = std::max<std::uint64_t>(stretched_since_data_, 1);
      if (!holding_) {
        ++underruns_; // one per gap, however long
        holding_ = true;
      }
    }
    if (gain_ < target_gain_) {
      gain_ = std::min(target_gain_, gain_ + gain_step_);
    } else if (gain_ > target_gain_) {
      gain_ = std::max(target_gain_, gain_ - gain_step_);
    }
    for (std::size_t ch = 0; ch < channels; ++ch) {
      last_value_[ch] = values[ch];
      // Full scale rounds to 32768, one more than the type holds, so the clamp is needed.
      const double sample = std::round(32768.0 * gain_ * values[ch]);
      out[n * channels + ch] = static_cast<std::int16_t>(std::clamp(sample, -32768.0, 32767.0));
    }
  }
}

} // namespace velmora
