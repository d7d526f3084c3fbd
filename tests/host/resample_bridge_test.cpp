#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/resample_bridge.hpp"

namespace velmora {
namespace {

std::vector<std::int16_t> sine(double hz, double ms, double amplitude, int rate = 65536) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(ms * rate / 1000));
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
  }
  return s;
}

// Draws the output in blocks of at most 1024, the last one shorter, so a long request passes
// through many produce calls.
std::vector<std::int16_t> produce(ResampleBridge& bridge, std::size_t count) {
  std::vector<std::int16_t> out(count);
  for (std::size_t at = 0; at < count; at += 1024) {
    bridge.produce(out.data() + at, std::min<std::size_t>(1024, count - at));
  }
  return out;
}

// The bridge is initialised but not yet playing: started() stays false until the start threshold
// is buffered.
ResampleBridge started_bridge(ResampleBridgeConfig config = {}) {
  ResampleBridge bridge;
  EXPECT_EQ(bridge.init(config), 0);
  return bridge;
}

TEST(ResampleBridge, InitialisationCodes) {
  struct Case {
    void (*change)(ResampleBridgeConfig&);
    int code;
  };
  // Each case spoils one field of a valid configuration, so the code names that field. An odd tap
  // count and one that is too small share code 3.
  const Case cases[] = {
      {[](ResampleBridgeConfig&) {}, 0},
      {[](ResampleBridgeConfig& c) { c.channels = 3; }, 2},
      {[](ResampleBridgeConfig& c) { c.taps = 31; }, 3},
      {[](ResampleBridgeConfig& c) { c.taps = 2; }, 3},
      {[](ResampleBridgeConfig& c) { c.phases = 8; }, 4},
      {[](ResampleBridgeConfig& c) { c.output_rate = 0; }, 5},
  };
  for (const Case& c : cases) {
    ResampleBridgeConfig config;
    c.change(config);
    ResampleBridge bridge;
    EXPECT_EQ(bridge.init(config), c.code);
  }
  ResampleBridge bridge;
  ASSERT_EQ(bridge.init({}), 0);
  EXPECT_EQ(bridge.capacity(), 19039u);
}

TEST(ResampleBridge, FilterRowsAreNormalisedAndCentred) {
  ResampleBridgeConfig config;
  config.output_rate = 48000;
  ResampleBridge bridge = started_bridge(config);
  const auto& table = bridge.filter();
  ASSERT_EQ(table.size(), 512u * 32u);
  // Each row holds the 32 weights for one of 512 fractional positions. A sum of 1 keeps the level
  // of a constant signal unchanged; every 37th row is sampled.
  for (int row = 0; row < 512; row += 37) {
    double sum = 0;
    for (int k = 0; k < 32; ++k) {
      sum += table[static_cast<std::size_t>(row * 32 + k)];
    }
    EXPECT_NEAR(sum, 1.0, 1e-5) << row;
  }
  // Phase 0 puts its largest weight on the frame under the read position.
  const auto peak = std::max_element(table.begin(), table.begin() + 32) - table.begin();
  EXPECT_EQ(peak, 15);
}

TEST(ResampleBridge, ResamplesAToneToTheDeviceRate) {
  ResampleBridgeConfig config;
  config.output_rate = 48000;
  ResampleBridge bridge = started_bridge(config);
  const auto tone = sine(1000, 400, 16384);
  bridge.push(tone.data(), tone.size());
  // After the first 1024 samples, 9600 remain, or 200 ms at 48000 Hz, in which 1000 Hz makes 200
  // cycles. Without conversion the same 9600 samples would cover only about 146.
  const auto out = produce(bridge, 48000 / 5 + 1024); // 200 ms after the gain ramp
  int crossings = 0, peak = 0;
  for (std::size_t i = 1025; i < out.size(); ++i) {
    // Only upward crossings count, which gives one per cycle.
    crossings += (out[i - 1] < 0 && out[i] >= 0) ? 1 : 0;
    peak = std::max(peak, std::abs(int{out[i]}));
  }
  EXPECT_NEAR(crossings, 200, 1);
  EXPECT_NEAR(peak, 16384, 200);
}

TEST(ResampleBridge, SilentUntilTheStartThreshold) {
  ResampleBridge bridge = started_bridge();
  const auto tone = sine(500, 200, 8000);
  bridge.push(tone.data(), tone.size());
  auto out = produce(bridge, 1024);
  EXPECT_FALSE(bridge.started());
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 1024);
  // 200 ms was too little and 260 ms is enough, so the default threshold lies between the two.
  const auto more = sine(500, 60, 8000);
  bridge.push(more.data(), more.size());
  out = produce(bridge, 1024);
  EXPECT_TRUE(bridge.started());
  EXPECT_NE(out.back(), 0);
}

TEST(ResampleBridge, FillControllerSteersTowardsTheTarget) {
  ResampleBridgeConfig config;
  // A low threshold lets reading begin with about 60 ms buffered.
  config.start_ms = 50;
  ResampleBridge bridge = started_bridge(config);
  // Reading starts 15 frames in: 4046 frames fill 61.5 ms.
  const std::vector<std::int16_t> frames(4046, 100);
  bridge.push(frames.data(), frames.size());
  std::int16_t none[1];
  for (int i = 0; i < 200; ++i) {
    // A request for zero frames runs the controller without using up audio, so the fill stays put
    // while the correction settles.
    bridge.produce(none, 0);
  }
  const double high = bridge.correction();
  EXPECT_GT(high, 0.0);
  EXPECT_LE(high, 0.005);

  produce(bridge, 66); // about 1 ms consumed: 60.5 ms, inside the dead band
  EXPECT_NEAR(bridge.fill_ms(), 60.5, 0.05);
  for (int i = 0; i < 200; ++i) {
    bridge.produce(none, 0);
  }
  // Back inside the dead band the correction shrinks towards zero and must not swing below it.
  EXPECT_LT(bridge.correction(), high);
  EXPECT_GE(bridge.correction(), 0.0);

  ResampleBridge steady = started_bridge(config);
  steady.push(frames.data(), 3980); // 60.5 ms from the start
  for (int i = 0; i < 200; ++i) {
    steady.produce(none, 0);
  }
  // This fill never left the dead band, so the correction has to be exactly zero, not merely
  // small.
  EXPECT_EQ(steady.correction(), 0.0);
}

TEST(ResampleBridge, OverfullRingDropsTheOldestFrames) {
  ResampleBridge bridge = started_bridge();
  // Of capacity + 114 frames, 15 are skipped at the start and capacity - 1 can stay, which leaves
  // 114 - 15 + 1 = 100 to drop.
  const std::vector<std::int16_t> frames(bridge.capacity() + 114, 1);
  bridge.push(frames.data(), frames.size());
  // Reading starts 15 frames in; the ring then holds capacity - 1 frames.
  EXPECT_EQ(bridge.overflow_drops(), 100u);
  EXPECT_NEAR(bridge.fill_ms(), (bridge.capacity() - 1) * 1000.0 / 65536, 1e-6);
}

TEST(ResampleBridge, UnderrunsLoopRecentAudioThenFadeOut) {
  for (const bool stretch : {true, false}) {
    ResampleBridgeConfig config;
    config.stretch = stretch;
    ResampleBridge bridge = started_bridge(config);
    const auto tone = sine(400, 300, 10000);
    bridge.push(tone.data(), tone.size());
    produce(bridge, tone.size() - 100);            // nearly everything played
    const auto tail = produce(bridge, 65536 / 10); // 100 ms more than there is
    const auto loud = [&](std::size_t from, std::size_t to) {
      int peak = 0;
      for (std::size_t i = from; i < to; ++i) {
        peak = std::max(peak, std::abs(int{tail[i]}));
      }
      return peak;
    };
    if (stretch) {
      EXPECT_GT(loud(2000, 5000), 9000) << "the loop keeps the tone going";
      EXPECT_EQ(bridge.stretch_events(), 1u);
      // The loop is limited to 80 ms, 0.080 * 65536 = 5243 samples, so it has ended before sample
      // 6000, where silence is checked.
      EXPECT_NEAR(static_cast<double>(bridge.stretched_samples()), 0.080 * 65536, 2);
    } else {
      // Without the loop the sound must have faded out within the first 400 samples.
      EXPECT_EQ(loud(400, 6000), 0);
    }
    EXPECT_EQ(loud(6000, tail.size()), 0) << "silent once the stretch limit is used";
    // The shortage spans several produce calls but counts as one underrun.
    EXPECT_EQ(bridge.underruns(), 1u);
  }
}

// With two channels every stage works on whole left/right pairs: the right
// side is the left negated on the way in, and stays so through resampling,
// dropping the oldest frames of a full ring, the underrun loop and the fade
// out. A half pair at the end of a push is left out.
TEST(ResampleBridge, StereoKeepsEachLeftRightPairTogether) {
  ResampleBridgeConfig config;
  config.channels = 2;
  config.output_rate = 48000;
  ResampleBridge bridge = started_bridge(config);
  const auto left = sine(400, 1000, 10000); // more than the ring holds
  ASSERT_GT(left.size(), bridge.capacity());
  std::vector<std::int16_t> pairs;
  for (const std::int16_t s : left) {
    pairs.push_back(s);
    pairs.push_back(static_cast<std::int16_t>(-s));
  }
  bridge.push(pairs.data(), pairs.size());
  // Reading starts 15 frames in; the ring then holds capacity - 1 frames.
  EXPECT_EQ(bridge.overflow_drops(), left.size() - (bridge.capacity() - 1) - 15) << "whole frames dropped";
  const double fill = bridge.fill_ms();
  bridge.push(pairs.data(), 1);
  EXPECT_EQ(bridge.fill_ms(), fill) << "a half pair is not a frame";

  const auto out = produce(bridge, 2 * 48000 / 2); // half a second: the ring's audio, the loop, the fade
  EXPECT_EQ(bridge.stretch_events(), 1u);
  EXPECT_EQ(bridge.underruns(), 1u);
  int peak = 0;
  std::size_t split = 0;
  for (std::size_t i = 0; i < out.size(); i += 2) {
    peak = std::max(peak, std::abs(int{out[i]}));
    split += out[i + 1] != -out[i] ? 1 : 0;
  }
  EXPECT_GT(peak, 9000);
  EXPECT_EQ(split, 0u) << "a left sample played beside another frame's right";
}

} // namespace
} // namespace velmora
