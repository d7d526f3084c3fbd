/*
 * Checks three recorders of presentation timing by feeding them made-up times and reading back
 * their output. One keeps a ring of presents and prints a summary to the error stream, one writes
 * a CSV row per present, and one holds the newest rows in a fixed capacity until it is told to
 * write. Messages are caught with capture_output, whose result is the number the lambda returns,
 * so the lambdas turn success into 0 and failure into 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "captured_output.hpp"
#include "csv_rows.hpp"
#include "host/diagnostic_trace.hpp"
#include "host/present_cadence.hpp"
#include "host/present_trace.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

// A counter in microseconds makes the arithmetic visible.
constexpr std::uint64_t kMicros = 1'000'000;

TEST(PresentCadence, SummaryEvery360Presents) {
  // The second argument is the counter's ticks per second, so one tick is one microsecond here.
  PresentCadence cadence("unused.csv", kMicros);
  const auto captured = test::capture_output([&] {
    std::uint64_t t = 0;
    for (std::uint64_t i = 0; i < 360; ++i) {
      // Gaps of 16,000 us; blocks 100 us, every tenth 900 us; refresh
      // counts advance by one, by two every 60th, unknown on the last.
      const std::uint32_t block = i % 10 == 9 ? 900 : 100;
      // The added i / 60 makes the count jump by two at i = 60, 120, 180, 240 and 300. Of the 358
      // known steps, 5 are twos and 353 are ones; a count of 0 means unknown and lands in "na".
      const std::uint64_t refresh = i == 359 ? 0 : 1000 + i + i / 60;
      cadence.record(t, t + block, platform::CompositorTiming{refresh, 60000, 1000}, i < 90 ? 1 : 0);
      t += 16'000;
    }
    return 0;
  });
  // A gap of 16,000 us gives 1,000,000 / 16,000 = 62.50 fps. One block in ten is 900 us, which
  // lifts p95 but not p50, and 60000 / 1000 is the 60.00 Hz.
  EXPECT_EQ(captured.err,
            "[present-cadence] n=360 fps=62.50 block_us p50=100 p95=900 max=900 gap_us p50=16000 "
            "rdel{0:0 1:353 2:5 3:0 4:0 5+:0 na:1} dwm_hz=60.00 fs=90/360\n");
}

TEST(PresentCadence, CsvListsTheKeptRecordsWithRefreshDeltas) {
  test::TempDir dir;
  PresentCadence cadence(dir.str("cadence.csv"), kMicros);
  // An unknown count gives -1 in its own row but does not become the new base: the third row shows
  // 503 - 500 = 3.
  const std::uint64_t refresh[] = {500, 0, 503, 504};
  for (std::uint64_t i = 0; i < 4; ++i) {
    cadence.record(i * 20'000, i * 20'000 + 250, platform::CompositorTiming{refresh[i], 0, 0}, 0);
  }
  const auto captured = test::capture_output([&] { return cadence.write_csv() ? 0 : 1; });
  EXPECT_EQ(captured.err, "[present-cadence] dumped 4 presents -> " + dir.str("cadence.csv") + "\n");
  EXPECT_EQ(test::text_lines(test::read_text(dir.path() / "cadence.csv")),
            (std::vector<std::string>{"idx,t_ms,gap_us,block_us,dwm_refresh,rdelta,fullscreen",
                                      "0,0.000,0,250,500,-1,0", "1,20.000,20000,250,0,-1,0",
                                      "2,40.000,20000,250,503,3,0", "3,60.000,20000,250,504,1,0"}));
}

TEST(PresentCadence, RingKeepsTheNewestRecordsAndUnwritablePathsSaySo) {
  test::TempDir dir;
  PresentCadence cadence(dir.str("ring.csv"), kMicros);
  test::capture_output([&] {
    // Ten records more than the ring holds push out the ten oldest.
    for (std::uint64_t i = 0; i < PresentCadence::kCapacity + 10; ++i) {
      cadence.record(i * 10, i * 10 + 1, std::nullopt, 0);
    }
    return cadence.write_csv() ? 0 : 1;
  });
  const auto lines = test::text_lines(test::read_text(dir.path() / "ring.csv"));
  ASSERT_EQ(lines.size(), PresentCadence::kCapacity + 1);
  // The index goes on counting from the first present ever recorded, while the time column starts
  // at the oldest record still kept.
  EXPECT_EQ(lines[1].substr(0, 9), "10,0.000,");

  // The parent folders do not exist, so the file cannot be opened and the failure has to show both
  // in the result and in the message.
  PresentCadence unwritable(dir.str("missing/folder/x.csv"), kMicros);
  const auto captured = test::capture_output([&] { return unwritable.write_csv() ? 0 : 1; });
  EXPECT_EQ(captured.result, 1);
  EXPECT_EQ(captured.err, "[present-cadence] cannot write " + dir.str("missing/folder/x.csv") + "\n");
}

TEST(PresentTrace, HeaderAndOneRowPerPresent) {
  test::TempDir dir;
  {
    // The inner scope destroys the trace before the file is read back.
    PresentTrace trace;
    ASSERT_TRUE(trace.open(dir.str("trace.csv")));
    trace.on_present(5'000'000, 120, 41);
    PresentTraceCamera camera;
    camera.dx = -2;
    camera.drawn = true;
    camera.reason = "scroll";
    trace.on_present(21'700'000, 95, 42, camera);
  }
  const auto lines = test::text_lines(test::read_text(dir.path() / "trace.csv"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "stamp_ns,interval_us,draw_us,guest_frame,camera_dx,camera_dy,camera_blocked,camera_available,"
            "camera_drawn,camera_reason,camera_x,camera_y,prepare_us,portrait_us,unit_layer,unit_dx,"
            "unit_dy,unit_reason,weather_layer,continuous_scroll");
  // The first row has no earlier stamp, so its interval is 0. The second gets (21,700,000 -
  // 5,000,000) / 1000 = 16700 us. Without a camera argument the camera columns fall back to zeros
  // and "none".
  EXPECT_EQ(lines[1], "5000000,0,120,41,0,0,0,0,0,none,0,0,0,0,0,0,0,none,0,0");
  EXPECT_EQ(lines[2], "21700000,16700,95,42,-2,0,0,0,1,scroll,0,0,0,0,0,0,0,none,0,0");
}

TEST(DiagnosticTrace, KeepsTheNewestRowsAndSaysWhatItWrote) {
  test::TempDir dir;
  const std::string path = dir.str("diagnostic.csv");
  auto captured = test::capture_output([&] {
    // Room for 3 rows is reported as 1536 bytes, 512 for each row. Five rows are recorded, so rows
    // 2, 3 and 4 remain.
    DiagnosticTrace trace(path, 3);
    for (std::int64_t i = 0; i < 5; ++i) {
      DiagnosticRow row;
      row.sequence = i;
      row.camera_alpha = 0.5f;
      row.scroll_queue_depth = 7;
      trace.record(row);
    }
    return trace.write() ? 0 : 1;
  });
  EXPECT_EQ(captured.result, 0);
  EXPECT_EQ(captured.err, "[tessaly-diagnostic] v1 enabled capacity=3 bytes=1536 -> " + path +
                              "\n[tessaly-diagnostic] saved rows=3 total=5 dropped_old_rows=2 -> " + path +
                              "\n");
  const auto lines = test::text_lines(test::read_text(path));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 42), "sequence,source_sequence,guest_frame,base_");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Header and rows must agree on 78 columns, hence 77 commas; a column added to just one of
    // them fails here.
    EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), 77) << lines[i];
  }
  EXPECT_EQ(lines[1].substr(0, 2), "2,"); // the two oldest rows made room
  EXPECT_EQ(lines[3].substr(lines[3].size() - 2), ",7");
  EXPECT_NE(lines[3].find(",0.500,"), std::string::npos);

  captured = test::capture_output([&] {
    DiagnosticTrace trace(dir.str("missing/folder/d.csv"), 2);
    return trace.write() ? 0 : 1;
  });
  EXPECT_EQ(captured.result, 1);
  // A search instead of an exact comparison, since the constructor's "enabled" line is captured as
  // well.
  EXPECT_NE(captured.err.find("[tessaly-diagnostic] cannot write " + dir.str("missing/folder/d.csv") + "\n"),
            std::string::npos);
}

} // namespace
} // namespace velmora
