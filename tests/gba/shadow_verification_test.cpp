// The tracker that decides whether the re-mix may be heard: envelopes,
// comparison, calibration, verification and degradation.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gba/shadow_verification.hpp"

namespace gba {
namespace {

// A 16-sample square whose level steps through eight values, 1024 samples
// each: an envelope with a shape to compare.
float staircase(std::int64_t t) {
  static constexpr float kLevels[8] = {0.15f, 0.8f, 0.4f, 1.0f, 0.08f, 0.6f, 0.3f, 0.85f};
  // A lag makes t negative at the start, and % keeps the sign in C++. Adding 8192 first brings
  // -1500 to 6692, which is level index 6.
  const std::int64_t k = ((t % 8192) + 8192) % 8192;
  return kLevels[k / 1024] * ((k % 16) < 8 ? 1.0f : -1.0f);
}

struct Feed {
  VerificationTracker tracker;
  // Handed to the tracker by reference, which changes it on calibration. It is not applied to the
  // fed samples.
  float gain = 1.0f;
  int degradations_reported = 0;
  std::string reason;

  // Feeds until `results` more results came; the shadow pair and FIFO A/B
  // for sample t come from `signal`.
  void run(int results, const std::function<void(std::int64_t, float&, float&, float&, float&)>& signal) {
    // Ignored results count as well, so silence also ends the loop. A signal that gave no results
    // would keep it running forever.
    const std::uint64_t target = tracker.results + results;
    // `now` moves along with t and is kept between calls, so a later run continues the signal
    // without a jump in phase.
    for (std::int64_t t = now; tracker.results < target; ++t, ++now) {
      float l = 0, r = 0, a = 0, b = 0;
      signal(t, l, r, a, b);
      // Cleared for every sample, so each degradation is counted once, at the sample that caused
      // it.
      bool degraded = false;
      tracker_feed(tracker, l, r, a, b, gain, degraded);
      if (degraded) {
        ++degradations_reported;
        reason = tracker.reason;
      }
    }
  }
  std::int64_t now = 0;
};

// Shadow right matches FIFO A at `scale` times its level, `lag` samples late.
auto matching(float scale, int lag = 0) {
  // Captured by value, because the lambda is used after matching() has returned.
  return [=](std::int64_t t, float& l, float& r, float& a, float& b) {
    l = 0;
    r = scale * staircase(t - lag);
    a = staircase(t);
    b = 0;
  };
}

TEST(ShadowVerification, MatchingStreamsVerifyOnTheFirstResult) {
  Feed f;
  // A shadow 1500 samples late, more than a whole level step, must still correlate above 0.9.
  f.run(1, matching(1.0f, 1500));
  EXPECT_EQ(f.tracker.points, VerificationTracker::kHistory) << "first result once the history is full";
  EXPECT_FALSE(f.tracker.last.ignored);
  EXPECT_GT(f.tracker.last.correlation, 0.9);
  EXPECT_NEAR(f.tracker.last.ratio, 1.0, 0.05);
  EXPECT_TRUE(f.tracker.verified);
  f.run(1, matching(1.0f, 1500));
  // The first result needs a full history; each later one needs only kPointsPerResult new points.
  EXPECT_EQ(f.tracker.points, VerificationTracker::kHistory + VerificationTracker::kPointsPerResult);
}

TEST(ShadowVerification, FlatOrSilentShadowIsNotGood) {
  struct Case {
    const char* name;
    std::function<void(std::int64_t, float&, float&, float&, float&)> signal;
  };
  const Case cases[] = {
      {"steady shadow",
       [](std::int64_t t, float& l, float& r, float& a, float& b) {
         l = b = 0;
         // The same square wave at one constant level: it is loud, but its envelope has no shape
         // that could follow the staircase.
         r = 0.5f * (t % 16 < 8 ? 1.0f : -1.0f);
         a = staircase(t);
       }},
      {"shadow silent",
       [](std::int64_t t, float& l, float& r, float& a, float& b) {
         l = r = b = 0;
         a = staircase(t);
       }},
  };
  for (const Case& c : cases) {
    Feed f;
    f.run(2, c.signal);
    // The hardware side is loud in both cases, so the results count as bad rather than being
    // skipped.
    EXPECT_FALSE(f.tracker.last.ignored) << c.name;
    EXPECT_LT(f.tracker.last.correlation, 0.5) << c.name;
    EXPECT_FALSE(f.tracker.verified) << c.name;
  }
}

TEST(ShadowVerification, SilenceNeitherVerifiesNorDegrades) {
  const auto silence = [](std::int64_t t, float& l, float& r, float& a, float& b) {
    // Both sides are at most 0.001 in level. The shapes are alike, so it is the low level that
    // keeps these results from counting.
    l = r = 0.001f * staircase(t);
    a = b = 0.001f * staircase(t);
  };
  Feed f;
  f.run(3, silence);
  EXPECT_TRUE(f.tracker.last.ignored);
  EXPECT_FALSE(f.tracker.verified);

  f.run(1, matching(1.0f));
  ASSERT_TRUE(f.tracker.verified);
  f.run(5, silence);
  EXPECT_TRUE(f.tracker.verified);
  EXPECT_EQ(f.tracker.failures, 0);
  EXPECT_EQ(f.degradations_reported, 0);
}

// The game's stream falls silent while the records still play (its sound
// paused): the re-mix must not go on alone.
TEST(ShadowVerification, ARemixPlayingOverASilentStreamDegrades) {
  const auto silent_hardware = [](std::int64_t t, float& l, float& r, float& a, float& b) {
    l = 0;
    // Only the hardware is silent here. The shadow is loud, so the results are not ignored and
    // three of them end the verification.
    r = 0.5f * staircase(t);
    a = b = 0;
  };
  Feed f;
  f.run(1, matching(1.0f));
  ASSERT_TRUE(f.tracker.verified);
  f.run(3, silent_hardware);
  EXPECT_FALSE(f.tracker.last.ignored);
  EXPECT_FALSE(f.tracker.verified);
  // Still the count after the third failure; being unverified afterwards is not reported as a new
  // degradation.
  EXPECT_EQ(f.degradations_reported, 1);
  f.run(4, silent_hardware);
  EXPECT_FALSE(f.tracker.verified) << "nor does it verify again";
}

TEST(ShadowVerification, ThreeBadResultsDegradeAndVerifyingAgainTakesTwice) {
  Feed f;
  f.run(1, matching(1.0f));
  ASSERT_TRUE(f.tracker.verified);
  // The shape matches perfectly, but a level ratio of 0.3 is below the accepted range, which makes
  // the result bad by itself.
  f.run(2, matching(0.3f));
  EXPECT_TRUE(f.tracker.verified) << "two failures are tolerated";
  EXPECT_EQ(f.tracker.failures, 2);
  f.run(1, matching(0.3f));
  EXPECT_FALSE(f.tracker.verified);
  EXPECT_EQ(f.degradations_reported, 1);
  char expected[160];
  // Built from the last result, which is the third failure and therefore the one whose numbers the
  // reason carries.
  std::snprintf(expected, sizeof expected,
                "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)",
                f.tracker.last.correlation, f.tracker.last.ratio);
  EXPECT_EQ(f.reason, expected);
  EXPECT_NEAR(f.tracker.last.ratio, 0.3, 0.03);

  // The degradation raised the required run of good results from 1 to 2.
  f.run(1, matching(1.0f));
  EXPECT_FALSE(f.tracker.verified) << "one good result is no longer enough";
  f.run(1, matching(1.0f));
  EXPECT_TRUE(f.tracker.verified);
}

TEST(ShadowVerification, ConsistentLevelOffsetCalibratesTheGainOnce) {
  Feed f;
  f.run(2, matching(1.4f));
  // Two consistent ratios are not enough. The third sets the gain to the inverse of the ratio, 1 /
  // 1.4 or about 0.71.
  EXPECT_FLOAT_EQ(f.gain, 1.0f);
  f.run(1, matching(1.4f));
  EXPECT_NEAR(f.gain, 1 / 1.4, 0.03);
  EXPECT_TRUE(f.tracker.calibrated);
  f.run(3, matching(2.0f)); // the tracker feeds raw pairs: the gain is ours to apply
  EXPECT_NEAR(f.gain, 1 / 1.4, 0.03) << "calibration happens once";
}

// Results applied directly: the rules over sequences.
struct Outcome {
  bool verified;
  int required;
  bool variant;
  int degradations;
};

ShadowResult result(double correlation, double ratio, bool ignored = false) {
  ShadowResult r;
  r.correlation = correlation;
  r.ratio = ratio;
  r.ignored = ignored;
  r.hardware_level = ignored ? 0 : 0.2;
  return r;
}

TEST(ShadowVerification, ResultSequences) {
  // The edge result sits at 0.5 correlation and 0.55 ratio and has to pass. Each bad one fails in
  // one respect only, shape or level.
  const ShadowResult good = result(0.8, 1.0), bad_shape = result(0.3, 1.0), bad_level = result(0.9, 1.7),
                     quiet = result(0.0, 0.0, true), edge = result(0.5, 0.55);
  struct Case {
    const char* name;
    std::vector<ShadowResult> sequence;
    bool probe;
    Outcome expected;
  };
  std::vector<ShadowResult> five_degradations;
  for (int d = 0; d < 5; ++d) {
    // 16 good results verify even at the highest requirement, so each round ends in a real
    // degradation: required goes 2, 4, 8, 16 and stays at 16.
    for (int g = 0; g < 16; ++g) {
      five_degradations.push_back(good);
    }
    for (int b = 0; b < 3; ++b) {
      five_degradations.push_back(bad_shape);
    }
  }
  // The variant toggles after two bad results in a row only while unverified. Once a good result
  // has verified the stream, bad ones lead to degradation and leave the variant alone.
  const Case cases[] = {
      {"one good verifies", {good}, true, {true, 1, false, 0}},
      {"the limits are good", {edge}, true, {true, 1, false, 0}},
      {"quiet changes nothing", {quiet, quiet, quiet}, true, {false, 1, false, 0}},
      {"two bad toggle the variant", {bad_shape, bad_level}, true, {false, 1, true, 0}},
      {"quiet does not break a bad run", {bad_shape, quiet, bad_shape}, true, {false, 1, true, 0}},
      {"four bad toggle it back", {bad_shape, bad_shape, bad_shape, bad_shape}, true, {false, 1, false, 0}},
      {"no probe, no toggle", {bad_shape, bad_shape}, false, {false, 1, false, 0}},
      {"a good one between forgives",
       {good, bad_shape, bad_shape, good, bad_shape},
       true,
       {true, 1, false, 0}},
      {"three bad degrade", {good, bad_shape, bad_level, bad_shape}, true, {false, 2, false, 1}},
      {"required doubles up to 16", five_degradations, true, {false, 16, false, 5}},
  };
  for (const Case& c : cases) {
    VerificationTracker t;
    t.probe_enabled = c.probe;
    float gain = 1.0f;
    for (const ShadowResult& r : c.sequence) {
      tracker_apply(t, r, gain);
    }
    EXPECT_EQ(t.verified, c.expected.verified) << c.name;
    EXPECT_EQ(t.required, c.expected.required) << c.name;
    EXPECT_EQ(t.variant, c.expected.variant) << c.name;
    EXPECT_EQ(t.degradations, static_cast<std::uint64_t>(c.expected.degradations)) << c.name;
  }
}

TEST(ShadowVerification, CalibrationNeedsThreeConsistentRatios) {
  struct Case {
    const char* name;
    std::vector<double> ratios;
    double correlation;
    float expected_gain;
  };
  // The gain becomes the inverse of the ratio, so 2.0 gives 0.5. A ratio of 0.2 would give 5 and
  // is cut to 4. A ratio near 1 starts the run of three again, and 6.0 is too far off to calibrate
  // at all.
  const Case cases[] = {
      {"three alike", {2.0, 2.1, 1.9}, 0.9, 1.0f / 2.0f},
      {"spread too wide", {2.0, 2.6, 1.6}, 0.9, 1.0f},
      {"shape too weak", {2.0, 2.0, 2.0}, 0.6, 1.0f},
      {"inside the band", {1.1, 1.1, 1.1}, 0.9, 1.0f},
      {"beyond five", {6.0, 6.0, 6.0}, 0.9, 1.0f},
      {"a level result breaks the run", {2.0, 2.0, 1.0, 2.0}, 0.9, 1.0f},
      {"the last three count", {3.0, 1.5, 4.0, 2.0, 2.0, 2.0}, 0.9, 0.5f},
      {"clamped to four", {0.2, 0.2, 0.2}, 0.9, 4.0f},
  };
  for (const Case& c : cases) {
    // Calibration happens once per tracker, so each case needs its own.
    VerificationTracker t;
    float gain = 1.0f;
    for (const double ratio : c.ratios) {
      tracker_apply(t, result(c.correlation, ratio), gain);
    }
    EXPECT_NEAR(gain, c.expected_gain, 1e-3) << c.name;
  }
}

} // namespace
} // namespace gba
