// Input traces, assist scripts and the scripted demo input: their formats'
// edge cases as tables, and what each gives frame by frame.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "captured_output.hpp"
#include "debug/assist_script.hpp"
#include "debug/demo_input.hpp"
#include "debug/input_trace.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

TEST(InputTrace, LinesAcceptedAndRefused) {
  struct Case {
    const char* text;
    bool ok;
    const char* bad_line;
    std::size_t events;
  };
  // Frames may repeat but not go down, so 100 after 120 is refused. Key values have ten bits,
  // which makes 0x400 too large. Blank lines, # lines, words after the value and a CR at the line
  // end are accepted, but other text or a line without a key value is not.
  const Case cases[] = {
      {"# velmora-keyinput-v1\n# frame,keyinput_active_low\n", true, "", 0},
      {"120,0x3FE\n100,0x3FF\n", false, "100,0x3FF", 0},
      {"100,0x3FF\n100,0x3FF\n", true, "", 2},
      {"0,0x400\n", false, "0,0x400", 0},
      {"5,0x3fe\n\nother text\n", false, "other text", 0},
      {"5,0x3fe trailing words\n\n# comment\n6,0x3FD\r\n", true, "", 2},
      {"7\n", false, "7", 0},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    std::vector<KeyEvent> events;
    std::string bad;
    EXPECT_EQ(read_input_trace(in, events, bad), c.ok) << c.text;
    EXPECT_EQ(bad, c.bad_line) << c.text;
    // The count is compared just for accepted traces. After a refusal, events read before the bad
    // line may still be in the list.
    if (c.ok) {
      EXPECT_EQ(events.size(), c.events) << c.text;
    }
  }
}

TEST(InputTrace, RecordedChangesReplayFrameByFrame) {
  test::TempDir dir;
  const std::string path = dir.str("keys.trace");
  {
    // The recorder lives in its own block so that it is destroyed, and its file finished, before
    // the file is read back.
    InputRecorder recorder;
    ASSERT_TRUE(recorder.open(path));
    // Six frames give four lines: the first state is written, and after that just the changes, at
    // frames 102, 104 and 105.
    const std::uint16_t states[] = {0x3FF, 0x3FF, 0x3FE, 0x3FE, 0x3FF, 0x2FF};
    for (std::uint64_t frame = 0; frame < std::size(states); ++frame) {
      recorder.record(100 + frame, states[frame]);
    }
  }
  EXPECT_EQ(test::read_text(path), "# velmora-keyinput-v1\n# frame,keyinput_active_low\n"
                                   "100,0x03FF\n102,0x03FE\n104,0x03FF\n105,0x02FF\n");
  std::ifstream in(path);
  std::vector<KeyEvent> events;
  std::string bad;
  ASSERT_TRUE(read_input_trace(in, events, bad));
  InputReplayer replay(std::move(events));
  EXPECT_FALSE(replay.keys_at(99).has_value()); // nothing before the first event
  // Between events the last state holds, so frame 101 still has the keys of 100, and frame 500
  // those of the final event at 105. The frames are asked for in rising order.
  const std::pair<std::uint64_t, std::uint16_t> expected[] = {
      {100, 0x3FF}, {101, 0x3FF}, {102, 0x3FE}, {103, 0x3FE}, {104, 0x3FF}, {105, 0x2FF}, {500, 0x2FF}};
  for (const auto& [frame, keys] : expected) {
    EXPECT_EQ(replay.keys_at(frame), keys) << frame;
  }
  InputRecorder unwritable;
  // The parent folders do not exist, and open fails instead of making them.
  EXPECT_FALSE(unwritable.open(dir.str("no/such/folder/keys.trace")));
}

TEST(AssistScript, EventsAcceptedAndRefused) {
  struct Case {
    const char* script;
    bool ok;
    const char* bad_event;
    std::size_t events;
  };
  // Passes start at 1, so 0 is refused, and they may repeat but not go down. Slot 10 is accepted
  // and 11 is not; a missing or non-numeric slot is refused. A semicolon at the end does no harm.
  const Case cases[] = {
      {"0:fast_on", false, "0:fast_on", 0}, {"5:save10", true, "", 1},
      {"5:save11", false, "5:save11", 0},   {"5:save", false, "5:save", 0},
      {"5:loadx", false, "5:loadx", 0},     {"7:fast_on;5:fast_off", false, "5:fast_off", 0},
      {"1:fast_on;", true, "", 1},          {"3:rewind;3:load1;x4:fast_off", false, "x4:fast_off", 0},
      {"fast_on", false, "fast_on", 0},     {"2:fast_on;2:fast_off;9:load2;12:rewind", true, "", 4},
  };
  for (const Case& c : cases) {
    std::vector<AssistEvent> events;
    std::string bad;
    EXPECT_EQ(parse_assist_script(c.script, events, bad), c.ok) << c.script;
    EXPECT_EQ(bad, c.bad_event) << c.script;
    // Compared after a refusal too: one bad event empties the whole script. In the row ending in
    // x4:fast_off, the good rewind and load1 are dropped with it.
    EXPECT_EQ(events.size(), c.events) << c.script;
  }
}

TEST(AssistScript, EventsFireAtTheirPasses) {
  std::vector<AssistEvent> events;
  std::string bad;
  ASSERT_TRUE(parse_assist_script("2:fast_on;3:save4;3:load2;5:rewind;6:fast_off", events, bad));
  AssistScript script(std::move(events));
  std::vector<AssistActions> passes;
  const auto out = test::capture_output([&] {
    // Passes count from 1 and the vector from 0, so the event for pass 2 shows up in `passes[1]`.
    for (int i = 0; i < 7; ++i) {
      passes.push_back(script.run_pass());
    }
    return 0;
  });
  EXPECT_FALSE(passes[0].fast_on);
  EXPECT_TRUE(passes[1].fast_on);
  // Two events for the same pass end up in one result, and they are printed in script order.
  EXPECT_EQ(passes[2].save_slot, 4);
  EXPECT_EQ(passes[2].load_slot, 2);
  EXPECT_TRUE(passes[4].rewind);
  EXPECT_TRUE(passes[5].fast_off);
  EXPECT_FALSE(script.fast_latched());
  EXPECT_EQ(out.out, "assist_script_event pump=2 action=fast_on\nassist_script_event pump=3 action=save4\n"
                     "assist_script_event pump=3 action=load2\nassist_script_event pump=5 action=rewind\n"
                     "assist_script_event pump=6 action=fast_off\n");
}

TEST(DemoInput, PatternsByModeAndFrame) {
  constexpr std::uint16_t A = 1, B = 2, Start = 8, Right = 16, Left = 32, Down = 128, R = 256, L = 512;
  // Key bits are active low: a pressed key is 0. Start alone gives 0x3FF & ~8 = 0x3F7.
  auto pressed = [](std::uint16_t keys) { return static_cast<std::uint16_t>(0x3FF & ~keys); };
  struct Case {
    const char* mode;
    const char* strategy;
    std::uint64_t frame;
    std::uint16_t keys; // pressed
  };
  // The first rows sit on the edges of the default pattern: Start through frame 5, nothing from 6
  // to 11, A at 12. Several campaign-clear rows are written as 14500 plus an offset, so 14500 +
  // 5500 + 54 is frame 20054. An unknown strategy still gives keys and is not refused.
  const Case cases[] = {
      {"", "", 0, Start},
      {"", "", 5, Start},
      {"", "", 6, 0},
      {"", "", 11, 0},
      {"", "", 12, A},
      {"campaign", "", 9180, Down | A},
      {"campaign", "", 9182, Down},
      {"walk", "", 0, Right | A},
      {"campaign-combat", "", 9000, Right | B | L},
      {"campaign-combat", "", 9030, Right | L | A},
      {"campaign-traverse", "", 9023, Right | L | A},
      {"campaign-safe", "", 9003, Right},
      {"campaign-clear", "stand_fire", 14500, B},
      {"campaign-clear", "retreat_jump_fire", 14520, Left | B | A},
      {"campaign-clear", "saber_charge_jump", 14530, R | A},
      {"campaign-clear", "golem_attempt", 14500 + 5500, Right},
      {"campaign-clear", "golem_attempt", 14500 + 5500 + 54, A},
      {"campaign-clear", "unknown", 14518, Right | A},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(demo_keys(c.mode, c.strategy, c.frame), pressed(c.keys))
        << c.mode << " " << c.strategy << " " << c.frame;
  }
}

} // namespace
} // namespace velmora
