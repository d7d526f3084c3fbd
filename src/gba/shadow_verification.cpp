#include "gba/shadow_verification.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gba {
namespace {

using Tracker = VerificationTracker;

// The point `k` of the last kHistory points of one series, oldest first.
float point(const Tracker& t, int series, std::uint32_t k) {
  return t.series[series][(t.points - Tracker::kHistory + k) % Tracker::kHistory];
}

// Pearson correlation of hardware points [start, start + n) with shadow
// points shifted by `lag`; 0 when either side is flat.
double correlation_at(const Tracker& t, int shadow, int hardware, int lag) {
  const std::uint32_t h0 = Tracker::kHardwareStart;
  const auto s0 = static_cast<std::uint32_t>(static_cast<int>(h0) + lag);
  double sx = 0, sy = 0;
  for (std::uint32_t i = 0; i < Tracker::kCompared; ++i) {
    sx += point(t, hardware, h0 + i);
    sy += point(t, shadow, s0 + i);
  }
  const double mx = sx / Tracker::kCompared, my = sy / Tracker::kCompared;
  double cov = 0, vx = 0, vy = 0;
  for (std::uint32_t i = 0; i < Tracker::kCompared; ++i) {
    const double x = point(t, hardware, h0 + i) - mx;
    const double y = point(t, shadow, s0 + i) - my;
    cov += x * y;
    vx += x * x;
    vy += y * y;
  }
  // Below this the envelope carries no shape worth comparing.
  constexpr double kFlat = 1e-9 * Tracker::kCompared;
  if (vx <= kFlat || vy <= kFlat) {
    return 0;
  }
  return cov / std::sqrt(vx * vy);
}

double mean_level(const Tracker& t, int series) {
  double sum = 0;
  for (std::uint32_t k = Tracker::kHistory - Tracker::kPointsPerResult; k < Tracker::kHistory; ++k) {
    sum += point(t, series, k);
  }
  return sum / Tracker::kPointsPerResult;
}

bool good(const ShadowResult& r) { return r.correlation >= 0.5 && r.ratio >= 0.55 && r.ratio <= 1.6; }

// Three consecutive collected ratios within 10 % of their mean set the
// master gain once.
void calibrate(Tracker& t, const ShadowResult& r, float& master_gain) {
  const bool off_level = r.ratio < 0.85 || r.ratio > 1.15;
  if (r.correlation < 0.7 || !off_level || r.ratio < 0.2 || r.ratio > 5) {
    t.collected_count = 0;
    return;
  }
  if (t.collected_count == static_cast<int>(t.collected.size())) {
    std::copy(t.collected.end() - 3, t.collected.end(), t.collected.begin());
    t.collected_count = 3;
  }
  t.collected[t.collected_count++] = r.ratio;
  if (t.collected_count < 3) {
    return;
  }
  const double* last = t.collected.data() + t.collected_count - 3;
  const double mean = (last[0] + last[1] + last[2]) / 3;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(last[i] - mean) > 0.1 * mean) {
      return;
    }
  }
  master_gain = std::clamp(static_cast<float>(master_gain / mean), 0.25f, 4.0f);
  t.calibrated = true;
}

} // namespace

ShadowResult tracker_measure(const VerificationTracker& t) {
  ShadowResult r;
  double hardware_sum = 0, shadow_sum = 0, correlation_sum = 0;
  int taking_part = 0;
  // Shadow right pairs with FIFO A, left with FIFO B, as the driver routes
  // them; a FIFO silent on both sides says nothing.
  for (int fifo = 0; fifo < 2; ++fifo) {
    const int shadow = fifo == 0 ? 0 : 1, hardware = 2 + fifo;
    const double h = mean_level(t, hardware), s = mean_level(t, shadow);
    if (h < Tracker::kSilence && s < Tracker::kSilence) {
      continue;
    }
    double best = -1;
    for (int i = 0; i < Tracker::kLags; ++i) {
      best = std::max(best, correlation_at(t, shadow, hardware, Tracker::kFirstLag + i * Tracker::kLagStep));
    }
    hardware_sum += h;
    shadow_sum += s;
    correlation_sum += best;
    ++taking_part;
  }
  if (taking_part == 0) {
    return r;
  }
  r.hardware_level = hardware_sum / taking_part;
  r.shadow_level = shadow_sum / taking_part;
  r.correlation = correlation_sum / taking_part;
  r.ratio = hardware_sum > 0 ? shadow_sum / hardware_sum : 0;
  // Silence on both sides says nothing; a re-mix that plays while the game
  // streams silence (its sound paused, say) has diverged.
  r.ignored = r.hardware_level < Tracker::kSilence && r.shadow_level < Tracker::kSilence;
  return r;
}

bool tracker_apply(VerificationTracker& t, const ShadowResult& r, float& master_gain) {
  t.last = r;
  ++t.results;
  if (r.ignored) {
    return false;
  }
  if (!t.calibrated) {
    calibrate(t, r, master_gain);
  }
  const bool is_good = good(r);
  if (t.verified) {
    if (is_good) {
      t.failures = std::max(0, t.failures - 1);
      return false;
    }
    if (++t.failures < Tracker::kFailuresToDegrade) {
      return false;
    }
    t.verified = false;
    t.failures = 0;
    t.good_streak = 0;
    t.bad_streak = 0;
    t.required = std::min(Tracker::kMaxRequired, t.required * 2);
    ++t.degradations;
    char text[160];
    std::snprintf(text, sizeof text,
                  "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)",
                  r.correlation, r.ratio);
    t.reason = text;
    return true;
  }
  if (is_good) {
    t.bad_streak = 0;
    if (++t.good_streak >= t.required) {
      t.verified = true;
      t.failures = 0;
    }
    return false;
  }
  t.good_streak = 0;
  if (t.probe_enabled && ++t.bad_streak >= 2) {
    t.variant = !t.variant;
    t.bad_streak = 0;
  }
  return false;
}

bool tracker_feed(VerificationTracker& t, float shadow_left, float shadow_right, float fifo_a, float fifo_b,
                  float& master_gain, bool& degraded) {
  const float in[4] = {shadow_right, shadow_left, fifo_a, fifo_b};
  for (int i = 0; i < 4; ++i) {
    t.follower[i] += Tracker::kFollow * (std::abs(in[i]) - t.follower[i]);
  }
  degraded = false;
  if (--t.until_point > 0) {
    return false;
  }
  t.until_point = Tracker::kDecimation;
  for (int i = 0; i < 4; ++i) {
    t.series[i][t.points % Tracker::kHistory] = t.follower[i];
  }
  ++t.points;
  // The first result waits for the whole history; then one per 1,024 points.
  if (t.points < Tracker::kHistory || (t.points - Tracker::kHistory) % Tracker::kPointsPerResult != 0) {
    return false;
  }
  degraded = tracker_apply(t, tracker_measure(t), master_gain);
  return true;
}

} // namespace gba
