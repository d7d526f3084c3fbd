// Camera smoothing in a real window at 120 presents a second, driven the
// way the frame loop drives it: one submission and present per guest frame,
// then the pacer's idle wait presenting again at the window's rate. The
// camera walks 2 canvas pixels a frame (4 layout pixels in a 640 x 360
// window); presents between guest frames show it part of the way. The
// pacer and the window share a clock that moves a microsecond per reading
// and jumps when the pacer sleeps, so the run is the same on any machine.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "csv_rows.hpp"
#include "host/host_window.hpp"
#include "launch/frame_pacer.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

TEST(CameraGlide, PresentsBetweenGuestFramesShowTheCameraPartWay) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  test::TempDir dir;
  const std::string trace = dir.str("present.csv"), diagnostic = dir.str("diagnostic.csv");
  {
    HostWindow window;
    HostWindowOptions shape;
    shape.scale = 2;
    shape.width = 320;
    shape.height = 180;
    shape.title = "camera glide test";
    shape.switches.trace_path = trace;
    shape.switches.diagnostic_path = diagnostic;
    ASSERT_TRUE(window.create(shape));
    PresentationSettings settings;
    settings.camera_smoothing = true;
    settings.presentation_hz = 120;
    window.apply_settings(settings);

    std::int64_t now = 1'000'000'000;
    const auto read = [&now] { return now += 1000; };
    window.set_clock([&read] { return static_cast<std::uint64_t>(read()); });
    const std::vector<std::uint8_t> image(320 * 180 * 3, 0x40), hud(320 * 180, 0);
    FramePacer pacer(0, PacerClock{read, [&now](std::int64_t ns) { now += ns; }, [&now] { now += 10'000; }});
    pacer.set_idle_callback([&] { window.present_again(); });
    for (std::uint64_t frame = 1; frame <= 40; ++frame) {
      CameraSubmission layers;
      layers.frame = frame;
      layers.source = 1;
      layers.origin_x = 100 + 2 * static_cast<int>(frame);
      layers.composed = layers.base = image.data();
      layers.hud_mask = hud.data();
      window.submit_camera_frame(layers);
      window.present(image.data(), static_cast<std::int64_t>(frame));
      pacer.wait();
    }
  }

  int presents = 0, part_way = 0;
  std::set<int> offsets;
  for (const std::vector<std::string>& f : test::csv_body(trace)) {
    ASSERT_EQ(f.size(), 20u);
    ++presents;
    if (f[8] == "1") { // camera_drawn
      const int dx = std::stoi(f[4]);
      EXPECT_TRUE(dx >= 1 && dx <= 4) << dx; // behind the new frame's camera, never ahead
      part_way += dx < 4;
      offsets.insert(dx);
    }
  }
  // Two presents a guest frame: the camera half way, then arrived.
  EXPECT_GE(presents, 78);
  EXPECT_GE(part_way, 38);
  EXPECT_GE(offsets.size(), 2u);

  // The presentation diagnostic has the same presents: images presented
  // again between guest frames, the camera part of the way through its glide.
  int diagnostic_rows = 0, again = 0, mid_glide = 0;
  for (const std::vector<std::string>& f : test::csv_body(diagnostic)) {
    ASSERT_EQ(f.size(), 78u);
    ++diagnostic_rows;
    again += f[28] == "1"; // origin
    const double alpha = std::stod(f[70]);
    mid_glide += f[33] == "1" && alpha > 0 && alpha < 1; // camera_drawn, camera_alpha
  }
  EXPECT_EQ(diagnostic_rows, presents);
  EXPECT_GE(again, 38);
  EXPECT_GE(mid_glide, 38);
}

} // namespace
} // namespace velmora
