// The game-state profile: the sampling stride and its per-frame restart,
// the four busiest code regions, the ring of 32,768 rows and the CSV.

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "captured_output.hpp"
#include "csv_rows.hpp"
#include "game/game_state_profile.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

TEST(GameStateProfile, SamplesEvery1021InstructionsAndKeepsTheBusiestRegions) {
  test::TempDir dir;
  GameStateProfile profile(dir.str("profile.csv"), true);
  // Frame 0 starts its countdown at 997: the 997th instruction is sampled,
  // then every 1,021st.
  std::uint64_t executed = 0;
  auto run = [&](std::uint32_t pc, int count) {
    for (int i = 0; i < count; ++i, ++executed) {
      profile.on_instruction(pc);
    }
  };
  run(0x08001234, 997);      // 1 sample in 0x08001200
  run(0x08005000, 1021 * 3); // 3 samples in 0x08005000
  run(0x03000010, 1021 * 2); // 2 in 0x03000000
  run(0x08001280, 1021);     // 0x08001200 again: 2
  run(0x02000000, 1021);     // 1 in 0x02000000 (its slot is taken: the next one)
  run(0x02000100, 1021);     // 1 in 0x02000100, a later slot
  ProfileMachineCounters m;
  m.frame = 0;
  m.pc = 0x08000100;
  GameStateSample s;
  profile.end_frame(m, s, {});
  m.frame = 1;
  run(0x08000000, 1043); // frame 1 starts at 1 % 47 + 997 = 998: one sample
  profile.end_frame(m, s, {});
  const test::Captured written = test::capture_output([&] { return profile.write() ? 0 : 1; });
  EXPECT_EQ(written.result, 0);
  EXPECT_EQ(written.err, "[tessaly-profile] saved rows=2 total=2 dropped_old_rows=0 pc_stride=1021 "
                         "buckets=256B top=4 -> " +
                             dir.str("profile.csv") + "\n");
  const std::vector<std::string> lines = test::text_lines(test::read_text(dir.path() / "profile.csv"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(test::csv_fields(lines[0]).size(), 51u);
  const std::vector<std::string> row0 = test::csv_fields(lines[1]);
  ASSERT_EQ(row0.size(), 51u);
  EXPECT_EQ(row0[6], "9");   // pc_samples
  EXPECT_EQ(row0[16], "-1"); // player default
  const std::vector<std::string> top(row0.begin() + 39, row0.begin() + 47);
  const std::vector<std::string> expected_top = {
      std::to_string(0x08005000), "3", std::to_string(0x03000000), "2",
      std::to_string(0x08001200), "2", std::to_string(0x02000000), "1"};
  // Equal counts keep the order of their slots: 0x03000000 in slot 0 before
  // 0x08001200 in slot 626, 0x02000000 in slot 1 before 0x02000100 in 433.
  EXPECT_EQ(top, expected_top);
  EXPECT_EQ(test::csv_fields(lines[2])[6], "1");
  EXPECT_EQ(test::csv_fields(lines[2])[39], std::to_string(0x08000000));
}

TEST(GameStateProfile, KeepsTheLast32768Rows) {
  test::TempDir dir;
  GameStateProfile profile(dir.str("profile.csv"), false);
  ProfileMachineCounters m;
  for (std::uint64_t frame = 0; frame < GameStateProfile::kCapacity + 3; ++frame) {
    m.frame = frame;
    profile.end_frame(m, {}, {});
  }
  const test::Captured written = test::capture_output([&] { return profile.write() ? 0 : 1; });
  EXPECT_EQ(written.result, 0);
  EXPECT_NE(written.err.find("rows=32768 total=32771 dropped_old_rows=3"), std::string::npos);
  const std::string text = test::read_text(dir.path() / "profile.csv");
  const std::size_t first_row = text.find('\n') + 1;
  EXPECT_EQ(text.substr(first_row, 2), "3,");
  EXPECT_EQ(test::text_lines(text).back().substr(0, 6), "32770,");
}

TEST(GameStateProfile, IsRefusedOutsideItsGameAndReportsAFileItCannotWrite) {
  test::TempDir dir;
  GameStateProfile profile(dir.str("missing/dir/profile.csv"), false);
  const test::Captured failed = test::capture_output([&] { return profile.write() ? 0 : 1; });
  EXPECT_EQ(failed.result, 1);
  EXPECT_EQ(failed.err, "[tessaly-profile] cannot write " + dir.str("missing/dir/profile.csv") + "\n");

  std::unique_ptr<GameStateProfile> refused;
  const test::Captured outside = test::capture_output([&] {
    refused = GameStateProfile::open({dir.str("p.csv")}, false);
    return 0;
  });
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(outside.err, "[tessaly-profile] requires supported ROM and forced interpreter; disabled\n");
}

TEST(GameStateProfile, OpensWhatTheRequestNames) {
  test::TempDir dir;
  std::unique_ptr<GameStateProfile> none;
  const test::Captured quiet = test::capture_output([&] {
    none = GameStateProfile::open({}, true);
    return 0;
  });
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(quiet.err, "");
  for (const bool samples : {true, false}) {
    std::unique_ptr<GameStateProfile> profile;
    const test::Captured opened = test::capture_output([&] {
      profile = GameStateProfile::open({dir.str("p.csv"), samples}, true);
      return 0;
    });
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->pc_samples(), samples);
    EXPECT_EQ(opened.err, "[tessaly-profile] v1 enabled; pc_samples=" + std::string(samples ? "1" : "0") +
                              " capacity=32768 -> " + dir.str("p.csv") + "\n");
  }
}

} // namespace
} // namespace velmora
