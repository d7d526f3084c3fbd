// The touch and key-synthesis commands on a touch layer of their own:
// parse errors with their offsets, argument errors, queued steps played
// frame by frame and the pages of recorded events and gestures.

#include <gtest/gtest.h>

#include <string>

#include "debug/json_reader.hpp"
#include "debug/touch_commands.hpp"
#include "touch/touch_layer.hpp"

namespace velmora {
namespace {

TEST(TouchCommands, AnswersEachCommandOrItsError) {
  struct Case {
    const char* line;
    const char* response;
  };
  const Case cases[] = {
      {R"({"cmd":"touch_down","x":1,"y":2,})", R"({"ok":false,"error":"expected key at offset 32"})"},
      {R"({"cmd":"touch_tap","x":1,"y":2)", R"({"ok":false,"error":"unexpected end at offset 30"})"},
      {R"({"cmd":"touch_fly"})", R"({"ok":false,"error":"unknown touch command"})"},
      {R"({"cmd":"touch_down","x":1})", R"({"ok":false,"error":"touch_down needs x and y"})"},
      {R"({"cmd":"touch_down","x":1,"y":2,"pointer":3})", R"({"ok":true})"},
      {R"({"cmd":"touch_tap","x":1,"y":2})", R"({"ok":true,"queued_steps":2})"},
      {R"({"cmd":"touch_long_press","x":1,"y":2,"hold_frames":0})", R"({"ok":true,"queued_steps":2})"},
      {R"({"cmd":"touch_two_finger_tap","x":1,"y":2})", R"({"ok":true,"queued_steps":4})"},
      {R"({"cmd":"touch_three_finger_tap","x":1,"y":2})", R"({"ok":true,"queued_steps":6})"},
      {R"({"cmd":"touch_drag","points":[[1,2]]})",
       R"x({"ok":false,"error":"touch_drag needs points:[[x,y],...] (>=2)"})x"},
      {R"({"cmd":"touch_drag","points":[[1,2],[3]]})",
       R"({"ok":false,"error":"touch_drag point must be [x,y]"})"},
      {R"({"cmd":"touch_drag","points":[[1,2],[3,4],[5,6]]})", R"({"ok":true,"queued_steps":4})"},
      {R"({"cmd":"touch_script"})",
       R"({"ok":false,"error":"touch_script needs steps:[{f,phase,pointer,x,y}]"})"},
      {R"({"cmd":"touch_script","steps":[{"f":0,"phase":"hover"}]})",
       R"({"ok":false,"error":"touch_script step needs phase down|move|up|cancel"})"},
      {R"({"cmd":"touch_script","steps":[{"f":0,"phase":"down","x":1,"y":1},{"f":3,"phase":"up"}]})",
       R"({"ok":true,"queued_steps":2})"},
      {R"({"cmd":"key_synth"})", R"({"ok":true,"total":0,"samples":[]})"},
  };
  TouchLayer layer;
  TouchCommands touch(layer);
  for (const Case& c : cases) {
    const auto answer = touch.handle(c.line);
    ASSERT_TRUE(answer.has_value()) << c.line;
    EXPECT_EQ(*answer, c.response) << c.line;
  }
  EXPECT_EQ(layer.pending_steps(), 2u + 2 + 4 + 6 + 4 + 2);
  EXPECT_FALSE(touch.handle(R"({"cmd":"ping"})").has_value());
  // Only the cmd member makes a touch request.
  EXPECT_FALSE(touch.handle(R"({"cmd":"ping","note":"touch_down"})").has_value());
  EXPECT_FALSE(touch.handle(R"({"note":{"cmd":"touch_tap","x":1,"y":1}})").has_value());
}

TEST(TouchCommands, PagesThroughRecordedEventsAndReportsStatus) {
  TouchLayer layer([] { return 25u; });
  TouchCommands touch(layer);
  for (int i = 0; i < 5; ++i) {
    touch.handle(R"({"cmd":"touch_move","x":)" + std::to_string(i) + R"(,"y":300})");
  }
  touch.handle(R"({"cmd":"touch_back"})");
  JsonValue page;
  std::string error;
  ASSERT_TRUE(parse_json(*touch.handle(R"({"cmd":"touch_events","since":2,"limit":2})"), page, error))
      << error;
  EXPECT_EQ(page.find("total")->number, 5);
  EXPECT_EQ(page.find("oldest")->number, 1);
  EXPECT_EQ(page.find("newest")->number, 5);
  const JsonValue& events = *page.find("events");
  ASSERT_EQ(events.items.size(), 2u);
  EXPECT_EQ(events.items[0].find("seq")->number, 3);
  EXPECT_EQ(events.items[0].find("vx")->number, 2);
  EXPECT_EQ(events.items[0].find("dx")->number, 8); // 240 view pixels on 960 drawable ones
  EXPECT_EQ(events.items[0].find("t_ms")->number, 25);
  EXPECT_EQ(events.items[0].find("source")->text, "tcp");
  EXPECT_EQ(events.items[1].find("phase")->text, "move");
  EXPECT_FALSE(events.items[1].find("in_view")->boolean); // y 300 is below the picture

  ASSERT_TRUE(parse_json(*touch.handle(R"({"cmd":"touch_gestures"})"), page, error)) << error;
  ASSERT_EQ(page.find("gestures")->items.size(), 1u);
  EXPECT_EQ(page.find("gestures")->items[0].find("kind")->text, "back");

  for (const char* beyond :
       {R"({"cmd":"touch_events","since":5})", R"({"cmd":"touch_events","since":1.8446744073709552e19})",
        R"({"cmd":"touch_gestures","since":1e300})"}) {
    ASSERT_TRUE(parse_json(*touch.handle(beyond), page, error)) << error;
    EXPECT_EQ(page.find("total")->number, page.find("newest")->number) << beyond;
    EXPECT_TRUE((page.find("events") ? page.find("events") : page.find("gestures"))->items.empty()) << beyond;
  }

  touch.handle(R"({"cmd":"touch_tap","x":1,"y":1})");
  JsonValue status;
  ASSERT_TRUE(parse_json(*touch.handle(R"({"cmd":"touch_status"})"), status, error)) << error;
  EXPECT_EQ(status.find("script_pending")->number, 2);
  EXPECT_EQ(status.find("events")->number, 5);
  EXPECT_EQ(status.find("gestures")->number, 1);
}

// The timed commands play through the recogniser, one frame at a time.
TEST(TouchCommands, QueuedTapsDragsAndScriptsPlayAsGestures) {
  std::uint32_t now = 0;
  TouchLayer layer([&] { return now; });
  TouchCommands touch(layer);
  const auto play = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      now += 17;
      layer.play_frame();
    }
  };
  const auto kinds = [&] {
    JsonValue page;
    std::string error;
    EXPECT_TRUE(parse_json(*touch.handle(R"({"cmd":"touch_gestures","limit":100})"), page, error)) << error;
    std::string s;
    for (const JsonValue& g : page.find("gestures")->items) {
      s += (s.empty() ? "" : " ") + g.find("kind")->text;
      if (g.find("swipe")->text != "none") {
        s += ":" + g.find("swipe")->text;
      }
    }
    return s;
  };
  touch.handle(R"({"cmd":"touch_tap","x":100,"y":80})");
  play(5);
  EXPECT_EQ(kinds(), "tap");
  touch.handle(R"({"cmd":"touch_long_press","x":100,"y":80})");
  for (int i = 0; i < 45; ++i) {
    play(1);
    layer.tick(now);
  }
  EXPECT_EQ(kinds(), "tap long_press");
  touch.handle(R"({"cmd":"touch_two_finger_tap","x":100,"y":80})");
  play(5);
  EXPECT_EQ(kinds(), "tap long_press two_finger_tap");
  // 40 view pixels are 160 drawable ones: 27 mm at 6 px/mm, in 34 ms.
  touch.handle(
      R"({"cmd":"touch_drag","points":[[50,80],[70,80],[90,80]],"frames_per_point":1,"hold_end_frames":0})");
  play(4);
  EXPECT_EQ(kinds(), "tap long_press two_finger_tap drag_begin drag_move drag_end swipe:right");
  touch.handle(
      R"({"cmd":"touch_script","space":"drawable","steps":[{"f":0,"phase":"down","pointer":9,"x":10,"y":10},)"
      R"({"f":1,"phase":"move","pointer":9,"x":40,"y":10},{"f":2,"phase":"cancel","pointer":9}]})");
  play(3);
  EXPECT_EQ(kinds(),
            "tap long_press two_finger_tap drag_begin drag_move drag_end swipe:right drag_begin cancel");
  EXPECT_EQ(layer.pending_steps(), 0u);
}

TEST(TouchCommands, TheStepQueueIsBounded) {
  TouchLayer layer;
  TouchCommands touch(layer);
  std::string last;
  for (int i = 0; i < 40000 && last.find("full") == std::string::npos; ++i) {
    last = *touch.handle(R"({"cmd":"touch_tap","x":1,"y":1})");
  }
  EXPECT_EQ(last, R"({"ok":false,"error":"touch step queue full"})");
  EXPECT_EQ(layer.pending_steps(), 65536u);
  layer.play_frame(); // the downs play
  EXPECT_EQ(layer.pending_steps(), 32768u);
}

// Coordinates that are no finite number within 100000 of the origin are
// refused with the rule, and nothing is recorded or queued; the pages of
// recorded events stay whole JSON at the largest coordinates allowed.
TEST(TouchCommands, RefusesAbsurdCoordinatesAndAnswersWholeJson) {
  const std::string rule = R"({"ok":false,"error":"x and y must be numbers from -100000 to 100000"})";
  const char* refused[] = {
      R"({"cmd":"touch_down","x":1e308,"y":0})",
      R"({"cmd":"touch_move","x":0,"y":-1e308})",
      R"({"cmd":"touch_up","x":1e999,"y":0})",
      R"({"cmd":"touch_cancel","x":100000.5,"y":0})",
      R"({"cmd":"touch_tap","x":1,"y":-100001})",
      R"({"cmd":"touch_two_finger_tap","x":1e300,"y":1})",
      R"({"cmd":"touch_drag","points":[[0,0],[1e308,0]]})",
      R"({"cmd":"touch_script","steps":[{"f":0,"phase":"down","x":-1e308}]})",
      R"({"cmd":"touch_script","steps":[{"f":0,"phase":"down","x":"1"}]})",
  };
  TouchLayer layer;
  TouchCommands touch(layer);
  for (const char* line : refused) {
    EXPECT_EQ(touch.handle(line), rule) << line;
  }
  EXPECT_EQ(layer.pending_steps(), 0u);
  JsonValue page;
  std::string error;
  ASSERT_TRUE(parse_json(*touch.handle(R"({"cmd":"touch_events"})"), page, error)) << error;
  EXPECT_EQ(page.find("total")->number, 0);

  for (int i = 0; i < 600; ++i) {
    EXPECT_EQ(
        touch.handle(
            R"({"cmd":"touch_move","x":-100000,"y":99999.94,"space":"drawable","pointer":-1000000000})"),
        R"({"ok":true})");
  }
  ASSERT_TRUE(parse_json(*touch.handle(R"({"cmd":"touch_events","limit":8192})"), page, error)) << error;
  ASSERT_EQ(page.find("events")->items.size(), 600u);
  EXPECT_EQ(page.find("events")->items[599].find("dx")->number, -100000.0);
  EXPECT_EQ(page.find("events")->items[599].find("dy")->number, 99999.9); // one decimal
  EXPECT_EQ(page.find("events")->items[599].find("vx")->number, -25000.0);
  // The largest view coordinates are four times as many drawable pixels.
  EXPECT_EQ(touch.handle(R"({"cmd":"touch_down","x":-100000,"y":100000})"), R"({"ok":true})");
  ASSERT_TRUE(parse_json(*touch.handle(R"({"cmd":"touch_events","since":600})"), page, error)) << error;
  EXPECT_EQ(page.find("events")->items[0].find("dx")->number, -400000.0);
}

} // namespace
} // namespace velmora
