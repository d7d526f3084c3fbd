/*
 * Decides for each new target whether the displayed position glides to it or snaps, and estimates
 * the guest's frame interval from arrival times. update compares a frame with the one before it
 * and sets the start, target and duration from which alpha derives progress. Nothing advances
 * between calls: a position follows from the time passed in.
 */
#include "host/camera_tween.hpp"

#include <algorithm>
#include <cstdlib>

namespace velmora {

namespace {

// A frame counts as on time when it arrives less than 2.5 guest periods
// after the previous one.
constexpr double kTimelyNs = 41856765.74707031;
constexpr int kLargestGlide = 16;

} // namespace

double CameraTween::alpha(std::int64_t now_ns) const {
  if (!tweening_ || duration_ns_ <= 0) {
    return 1;
  }
  return std::clamp(static_cast<double>(now_ns - start_ns_) / duration_ns_, 0.0, 1.0);
}

void CameraTween::update(std::uint64_t frame, std::uint64_t source, int x, int y, std::int64_t now_ns) {
  const bool same_source = has_previous_ && source == last_source_;
  const bool unchanged = x == target_x_ && y == target_y_;
  // Returning before last_update_ns_ changes keeps the next frame's lateness measured from the
  // first arrival.
  if (same_source && frame == last_frame_ && unchanged) {
    return; // the same frame again
  }
  const bool next = same_source && frame == last_frame_ + 1;
  const std::int64_t since = now_ns - last_update_ns_;
  const bool timely = next && since >= 0 && static_cast<double>(since) < kTimelyNs;
  // A running glide continues, and tween_start_frame_ stays put so that the next move can tell how
  // many frames it spans.
  if (next && timely && unchanged) {
    last_frame_ = frame;
    last_update_ns_ = now_ns;
    reason_ = tweening_ && alpha(now_ns) < 1 ? TweenReason::Gliding : TweenReason::Unchanged;
    return;
  }
  const bool small = std::abs(x - target_x_) <= kLargestGlide && std::abs(y - target_y_) <= kLargestGlide;
  // Start from where the picture is now, so a new target never jumps.
  const double a = alpha(now_ns);
  const double shown_x = tweening_ ? target_x_ - (1 - a) * (target_x_ - start_x_) : target_x_;
  const double shown_y = tweening_ ? target_y_ - (1 - a) * (target_y_ - start_y_) : target_y_;
  if (!same_source) {
    reason_ = TweenReason::NoPrevious;
  } else if (!next) {
    reason_ = TweenReason::NotNext;
  } else if (!timely) {
    reason_ = TweenReason::Late;
  } else if (!small) {
    reason_ = TweenReason::BigStep;
  } else {
    reason_ = TweenReason::Gliding;
  }
  tweening_ = reason_ == TweenReason::Gliding;
  // Reached with an unmoved target only when the frame was skipped or late; any glide still
  // running ends at the target.
  if (same_source && unchanged) {
    tweening_ = false;
    reason_ = TweenReason::Unchanged;
  }
  // Moves at frames 10 and 12 give 2, hence a two-frame glide. A lower frame number wraps to a
  // huge value and gets one frame.
  const std::uint64_t frames = frame - tween_start_frame_;
  duration_ns_ = frames >= 1 && frames <= 3
                     ? static_cast<double>(std::min<std::uint64_t>(frames, 2)) * kGuestFrameNs
                     : kGuestFrameNs;
  start_x_ = tweening_ ? shown_x : x;
  start_y_ = tweening_ ? shown_y : y;
  target_x_ = x;
  target_y_ = y;
  start_ns_ = now_ns;
  tween_start_frame_ = frame;
  last_frame_ = frame;
  last_source_ = source;
  last_update_ns_ = now_ns;
  has_previous_ = true;
}

void CameraTween::glide_from(double x, double y, std::int64_t now_ns, double duration_ns) {
  start_x_ = x;
  start_y_ = y;
  start_ns_ = now_ns;
  duration_ns_ = duration_ns;
  tweening_ = true;
  reason_ = TweenReason::Gliding;
}

void GuestIntervalEstimate::on_frame(std::uint64_t frame, std::int64_t now_ns) {
  if (has_previous_ && (frame < last_frame_ || now_ns < last_ns_)) {
    estimate_ = 0; // the clock or the frame count went backwards
  } else if (has_previous_ && frame > last_frame_ && frame - last_frame_ <= 3 && now_ns > last_ns_) {
    // Skipped frames share the gap: two frames in 50 ms count as 25 ms each.
    const double u = static_cast<double>(now_ns - last_ns_) * 1e-9 / static_cast<double>(frame - last_frame_);
    if (u < 0.15) {
      ring_[next_] = std::clamp(u, kGuestFrameSeconds, 4 * kGuestFrameSeconds);
      next_ = (next_ + 1) % ring_.size();
      stored_ = std::min(stored_ + 1, ring_.size());
      std::array<double, 5> sorted = ring_;
      // Sorting a copy keeps the ring in arrival order; until it is full, only the first stored_
      // entries hold intervals.
      std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(stored_));
      const double median = sorted[stored_ / 2];
      // The first median is taken whole, later ones by an eighth: from 17 ms, a median of 33 ms
      // moves the estimate to 19 ms.
      estimate_ = estimate_ == 0 ? median : estimate_ + (median - estimate_) * 0.125;
    }
  }
  has_previous_ = true;
  last_frame_ = frame;
  last_ns_ = now_ns;
}

} // namespace velmora
