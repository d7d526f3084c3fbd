#pragma once
// Checks the host re-mix against what the guest driver actually streams:
// both are reduced to level envelopes, compared every couple of seconds by
// level and by shape, and the outcome decides whether the re-mix may be
// heard.

#include <array>
#include <cstdint>
#include <string>

namespace gba {

// One comparison of the two envelope series.
struct ShadowResult {
  bool ignored = true;    // the hardware was (nearly) silent
  double correlation = 0; // best normalised cross-correlation, averaged over the FIFOs
  double ratio = 0;       // shadow level / hardware level
  double hardware_level = 0;
  double shadow_level = 0;
};

struct VerificationTracker {
  static constexpr float kFollow = 0.0075f;
  static constexpr std::uint32_t kDecimation = 64;
  static constexpr std::uint32_t kPointsPerResult = 1024;
  static constexpr int kLags = 29;
  static constexpr int kFirstLag = -54;
  static constexpr int kLagStep = 4;
  static constexpr std::uint32_t kCompared = 968;
  // The newest result's points plus the reach of the lags on either side.
  static constexpr std::uint32_t kHistory = 1136;
  static constexpr std::uint32_t kHardwareStart = kHistory - kCompared - 58;
  static constexpr double kSilence = 0.002;
  static constexpr int kMaxRequired = 16;
  static constexpr int kFailuresToDegrade = 3;

  // Envelope followers, then their decimated series; index 0-1 the shadow
  // (right, left), 2-3 the hardware (FIFO A, FIFO B).
  std::array<float, 4> follower{};
  std::uint32_t until_point = kDecimation;
  std::array<std::array<float, kHistory>, 4> series{};
  std::uint64_t points = 0;

  // Level calibration, until three consistent ratios were seen.
  bool calibrated = false;
  std::array<double, 6> collected{};
  int collected_count = 0;

  bool verified = false;
  int good_streak = 0;
  int required = 1;
  int failures = 0;
  bool probe_enabled = true;
  int bad_streak = 0;
  bool variant = false;

  ShadowResult last;
  std::uint64_t results = 0;
  std::uint64_t degradations = 0;
  std::string reason; // why the last degradation happened
};

// Feeds one output sample: the re-mixed pair (canonical, -1..1) and the two
// FIFO samples (divided by 128). True when this sample completed a result
// that changed the tracker's state; `master_gain` may be recalibrated.
// Returns the degradation reason through `degraded` when verification was
// lost on this sample.
bool tracker_feed(VerificationTracker& t, float shadow_left, float shadow_right, float fifo_a, float fifo_b,
                  float& master_gain, bool& degraded);

// The comparison over the series as they stand.
ShadowResult tracker_measure(const VerificationTracker& t);

// Applies one result: calibration, then verification or degradation.
// True when the mixer lost its verification.
bool tracker_apply(VerificationTracker& t, const ShadowResult& r, float& master_gain);

} // namespace gba
