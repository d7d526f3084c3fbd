// The camera's glide between guest frames: small steps glide over one
// guest period (two when the guest moves every other frame), jumps, late
// frames and other sources snap, and the guest interval estimate.

#include <gtest/gtest.h>

#include "host/camera_tween.hpp"

namespace velmora {
namespace {

constexpr std::int64_t kT = 16742706;

TEST(CameraTween, GlidesSmallStepsAndSnapsLargeOnes) {
  CameraTween t;
  t.update(10, 7, 100, 50, 0);
  EXPECT_EQ(t.reason(), TweenReason::NoPrevious);
  t.update(11, 7, 116, 50, kT); // 16 pixels: one guest period of glide
  EXPECT_EQ(t.reason(), TweenReason::Gliding);
  EXPECT_NEAR(t.duration_ns(), kGuestFrameNs, 1);
  EXPECT_NEAR(t.offset_x(kT), 16, 1e-9);
  EXPECT_NEAR(t.offset_x(kT + kT / 2), 8, 0.01);
  EXPECT_NEAR(t.offset_x(2 * kT), 0, 0.01);
  t.update(12, 7, 133, 50, 2 * kT); // 17 pixels: snap
  EXPECT_EQ(t.reason(), TweenReason::BigStep);
  EXPECT_EQ(t.offset_x(2 * kT), 0);
  t.update(13, 7, 133, 50, 3 * kT);
  EXPECT_EQ(t.reason(), TweenReason::Unchanged);
  t.update(15, 7, 137, 50, 4 * kT); // a frame was skipped
  EXPECT_EQ(t.reason(), TweenReason::NotNext);
  t.update(16, 7, 141, 50, 4 * kT + 3 * kT); // late
  EXPECT_EQ(t.reason(), TweenReason::Late);
  t.update(17, 9, 145, 50, 8 * kT); // another source (a savestate was loaded)
  EXPECT_EQ(t.reason(), TweenReason::NoPrevious);
}

TEST(CameraTween, ANewTargetStartsFromWhereThePictureIs) {
  CameraTween t;
  t.update(1, 1, 0, 0, 0);
  t.update(2, 1, 16, 0, kT);
  t.update(3, 1, 32, 0, kT + kT / 2); // half way through the first glide, at x 8
  EXPECT_EQ(t.reason(), TweenReason::Gliding);
  EXPECT_NEAR(32 - t.offset_x(kT + kT / 2), 8, 0.01);
  // A guest that moves every other frame glides over two periods.
  CameraTween u;
  u.update(1, 1, 0, 0, 0);
  u.update(2, 1, 0, 0, kT);
  u.update(3, 1, 8, 0, 2 * kT);
  EXPECT_NEAR(u.duration_ns(), 2 * kGuestFrameNs, 1);
  u.update(4, 1, 8, 0, 3 * kT);
  u.update(5, 1, 16, 0, 4 * kT);
  EXPECT_NEAR(u.duration_ns(), 2 * kGuestFrameNs, 1);
}

TEST(GuestIntervalEstimate, FollowsTheUpperMedianAndResetsOnJumpsBack) {
  GuestIntervalEstimate e;
  e.on_frame(1, 0);
  EXPECT_EQ(e.seconds(), 0);
  e.on_frame(2, 20'000'000); // 20 ms
  EXPECT_NEAR(e.seconds(), 0.020, 1e-9);
  e.on_frame(3, 21'000'000);                                       // 1 ms: clamped to one guest frame
  EXPECT_NEAR(e.seconds(), 0.020 + (0.020 - 0.020) * 0.125, 1e-9); // upper median of {20, T} is 20 ms
  e.on_frame(5, 400'000'000);                                      // 190 ms per frame: ignored
  EXPECT_NEAR(e.seconds(), 0.020, 1e-9);
  e.on_frame(4, 410'000'000); // the frame number went back
  EXPECT_EQ(e.seconds(), 0);
}

} // namespace
} // namespace velmora
