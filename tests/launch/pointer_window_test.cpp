// Mouse control end to end: velmora-run shows the fixture game's situation
// 15 in a real window with the expanded view, the X server's own pointer
// clicks (xdotool) on a unit and then on a cell, and the game's memory,
// read over the observe server, shows the unit selected and then sent;
// in situation 16's battle menu the pointer moved over an item selects it
// and a click confirms one.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "game/view_geometry.hpp"
#include "line_client.hpp"
#include "private_display.hpp"
#include "subprocess.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

// The output of a shell command line.
std::string shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      out += buffer;
    }
    ::pclose(pipe);
  }
  return out;
}

std::uint32_t little_endian(const std::string& answer, std::size_t byte, int width) {
  const std::size_t at = answer.find("\"data\":\"");
  if (at == std::string::npos) {
    return 0xFFFFFFFF;
  }
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = value << 8 |
            static_cast<std::uint32_t>(
                std::stoul(answer.substr(at + 8 + 2 * (byte + static_cast<std::size_t>(i)), 2), nullptr, 16));
  }
  return value;
}

struct GameView {
  int action = -1;
  std::uint32_t selected = 0;
  int unit_x = 0, unit_y = 0; // unit 1, world pixels
  int situation = -1;
  int camera_x = 0, camera_y = 0; // the game's camera follows its cursor
  std::uint32_t frame = 0;        // the game's own frame count
};

GameView read_game(test::LineClient& client) {
  GameView v;
  const std::string cursor = client.ask(R"({"cmd":"read_ewram","addr":33554432,"len":100})");
  const std::string unit = client.ask(R"({"cmd":"read_ewram","addr":33554752,"len":32})");
  const std::string state = client.ask(R"({"cmd":"read_iwram","addr":50331656,"len":8})");
  v.action = static_cast<int>(little_endian(cursor, 77, 1));
  v.selected = little_endian(cursor, 96, 4);
  v.unit_x = static_cast<int>(little_endian(unit, 26, 2));
  v.unit_y = static_cast<int>(little_endian(unit, 30, 2));
  v.frame = little_endian(state, 0, 4);
  v.situation = static_cast<int>(little_endian(state, 4, 4));
  const std::string camera = client.ask(R"({"cmd":"read_iwram","addr":50338736,"len":8})");
  v.camera_x = static_cast<int>(little_endian(camera, 0, 4));
  v.camera_y = static_cast<int>(little_endian(camera, 4, 4));
  return v;
}

// Reads `v` every 20 ms, up to `tries` times, until `done` holds.
template <typename View, typename Read, typename Done>
bool poll(test::LineClient& client, View& v, Read read, Done done, int tries) {
  for (int i = 0; i < tries; ++i) {
    v = read(client);
    if (done(v)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Waits up to 15 s for `done` (an ASan build on a loaded machine is slow).
template <typename Done> bool wait_for(test::LineClient& client, GameView& v, Done done) {
  return poll(client, v, read_game, done, 750);
}

// The velmora-run window of process `pid`, moved to the screen's corner:
// windows of tests running beside this one open centred and the pointer
// clicks whichever lies on top, so this one goes to a corner of its own and
// is raised before each click.
struct TestWindow {
  std::string id;
  std::string geometry; // xdotool's report, for failure messages
  int w = 0, h = 0;
};

bool place_window(int pid, TestWindow& out) {
  const std::string window = shell("xdotool search --sync --pid " + std::to_string(pid) + " | head -1");
  if (window.empty()) {
    return false;
  }
  out.id = window.substr(0, window.find('\n'));
  shell("xdotool windowmove --sync " + out.id + " 0 0");
  out.geometry = shell("xdotool getwindowgeometry --shell " + out.id);
  const std::size_t at_w = out.geometry.find("WIDTH="), at_h = out.geometry.find("HEIGHT=");
  if (at_w == std::string::npos) {
    return false;
  }
  out.w = std::stoi(out.geometry.substr(at_w + 6));
  out.h = std::stoi(out.geometry.substr(at_h + 7));
  return true;
}

// Moves the pointer to canvas pixel (px, py), then runs `then` (e.g.
// "click 1"). The 320 x 180 canvas fills the window's width or height,
// centred.
void point_at(const TestWindow& window, int px, int py, const std::string& then) {
  const double scale = std::min(window.w / 320.0, window.h / 180.0);
  const int x = static_cast<int>((window.w - 320 * scale) / 2 + (px + 0.5) * scale);
  const int y = static_cast<int>((window.h - 180 * scale) / 2 + (py + 0.5) * scale);
  shell("xdotool windowraise " + window.id + " mousemove --window " + window.id + " " + std::to_string(x) +
        " " + std::to_string(y) + " " + then);
}

// A savestate of `situation` (R pressed that many times from frame 30):
// a replayed run keeps the pointer out. Empty when the run failed.
std::string situation_state(test::TempDir& dir, const std::string& program, const std::string& rom,
                            int situation) {
  std::string presses;
  for (int i = 0; i < situation; ++i) {
    presses += std::to_string(30 + 2 * i) + ",0x02FF\n" + std::to_string(31 + 2 * i) + ",0x03FF\n";
  }
  const std::string state = dir.str("situation" + std::to_string(situation) + ".state");
  const auto made =
      test::run_process({VELMORA_RUN_BINARY,
                         {program, "--rom", rom, "--game-layer", "--frames", "110", "--replay",
                          dir.write_text("keys.txt", presses), "--save-state-at", "100:" + state},
                         "",
                         {}});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return made.exit_code == 0 ? state : std::string{};
}

TEST(PointerWindow, AClickOnAUnitThenOnACellCommandsItInTheGame) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  if (shell("command -v xdotool").empty()) {
    GTEST_SKIP() << "no xdotool";
  }
  test::PrivateDisplay display; // the pointer and the windows are ours alone
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  test::TempDir dir;
  // The settings beside the program (its argv[0]): the expanded view,
  // the mouse on, the edge camera off.
  dir.write_text("tessaly-settings.ini", "scale=2\nexpanded_view=1\nmouse=1\nedge_camera=0\n");
  const std::string program = dir.str("velmora-run");
  // The ROM beside them: the stop at the end leaves its suspend state there.
  const std::string rom = dir.str("fixture.gba");
  std::filesystem::copy_file(TESSALY_FIXTURE_ROM, rom);
  const std::string state = situation_state(dir, program, rom, 15);
  ASSERT_FALSE(state.empty());

  const int port = test::free_loopback_port();
  GameView selected, sent;
  bool selected_ok = false, sent_ok = false;
  TestWindow window;
  const auto r = test::run_process(
      {VELMORA_RUN_BINARY,
       {program, "--rom", rom, "--game-layer", "--window", "--load-state", state, "--tcp-observe",
        std::to_string(port), "--frames", "1200"},
       "",
       {{"SDL_AUDIODRIVER", "dummy"}}},
      [&](int pid, const std::string&) {
        test::LineClient client;
        ASSERT_TRUE(client.connect(port));
        ASSERT_TRUE(place_window(pid, window)) << window.geometry;
        // The game's picture lies in the canvas at the margins the view
        // leaves around the camera (the fixture's world is 64 x 48 tiles).
        const auto click_world = [&](const GameView& v, int wx, int wy) {
          const CanvasPlacement at = battlefield_placement(v.camera_x, v.camera_y, 64, 48);
          point_at(window, wx - v.camera_x + at.left, wy - v.camera_y + at.top, "click 1");
        };
        GameView start;
        ASSERT_TRUE(wait_for(client, start, [](const GameView& v) { return v.situation == 15; }));
        ASSERT_EQ(start.action, 17);
        // Ten frames for the expanded view to place the picture after the load.
        const std::uint32_t loaded = start.frame;
        ASSERT_TRUE(wait_for(client, start, [&](const GameView& v) { return v.frame >= loaded + 10; }));
        // Unit 1 stands at world (160, 120): 6 pixels above its feet.
        click_world(start, 160, 114);
        selected_ok = wait_for(client, selected, [](const GameView& v) { return v.action == 18; });
        // Cell (5, 5), whose unit stands at world (176, 183), wherever the
        // camera went with the cursor (ten frames for the view to follow it).
        const std::uint32_t picked = selected.frame;
        ASSERT_TRUE(wait_for(client, selected, [&](const GameView& v) { return v.frame >= picked + 10; }));
        click_world(selected, 176, 176);
        sent_ok = wait_for(client, sent, [](const GameView& v) { return v.action == 17 && v.unit_y == 183; });
        ::kill(pid, SIGTERM); // done: no need to run out the frames
      });
  ASSERT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
  ASSERT_TRUE(selected_ok) << "action " << selected.action << "; window " << window.geometry;
  EXPECT_EQ(selected.selected, 0x02000140u) << "unit 1";
  ASSERT_TRUE(sent_ok) << "action " << sent.action << " unit at " << sent.unit_x << "," << sent.unit_y;
  EXPECT_EQ(sent.unit_x, 176);
  EXPECT_EQ(sent.selected, 0u);
}

struct MenuView {
  std::uint32_t scene = 0, selection = 0, substate = 0;
  std::uint32_t confirmed = 0, confirms = 0; // the fixture menus' record
  int situation = -1;
  std::uint32_t frame = 0; // the game's own frame count
};

MenuView read_menu(test::LineClient& client) {
  MenuView v;
  const std::string scene = client.ask(R"({"cmd":"read_iwram","addr":50350144,"len":20})");
  const std::string record = client.ask(R"({"cmd":"read_iwram","addr":50331744,"len":8})");
  const std::string state = client.ask(R"({"cmd":"read_iwram","addr":50331656,"len":8})");
  v.scene = little_endian(scene, 0, 4);
  v.selection = little_endian(scene, 8, 4);
  v.substate = little_endian(scene, 16, 4);
  v.confirmed = little_endian(record, 0, 4);
  v.confirms = little_endian(record, 4, 4);
  v.frame = little_endian(state, 0, 4);
  v.situation = static_cast<int>(little_endian(state, 4, 4));
  return v;
}

// Waits up to 5 s for `done`.
template <typename Done> bool wait_for_menu(test::LineClient& client, MenuView& v, Done done) {
  return poll(client, v, read_menu, done, 250);
}

// Situation 16's battle menu (four items at x 20..91, item i on rows
// 40 + 10i .. 49 + 10i of the game's picture): the X pointer moved over the
// fourth item selects it in the game, a click on the second confirms that
// one, with the expanded view.
TEST(PointerWindow, AHoverSelectsABattleMenuItemAndAClickConfirmsIt) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  if (shell("command -v xdotool").empty()) {
    GTEST_SKIP() << "no xdotool";
  }
  test::PrivateDisplay display;
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  {
    test::TempDir dir;
    dir.write_text("tessaly-settings.ini", "scale=2\nexpanded_view=1\nmouse=1\nedge_camera=0\n");
    const std::string program = dir.str("velmora-run");
    const std::string rom = dir.str("fixture.gba");
    std::filesystem::copy_file(TESSALY_FIXTURE_ROM, rom);
    const std::string state = situation_state(dir, program, rom, 16);
    ASSERT_FALSE(state.empty());

    const int port = test::free_loopback_port();
    MenuView ready, hovered, confirmed;
    bool ready_ok = false, hovered_ok = false, confirmed_ok = false;
    const auto r = test::run_process(
        {VELMORA_RUN_BINARY,
         {program, "--rom", rom, "--game-layer", "--window", "--load-state", state, "--tcp-observe",
          std::to_string(port), "--frames", "1200"},
         "",
         {{"SDL_AUDIODRIVER", "dummy"}}},
        [&](int pid, const std::string&) {
          test::LineClient client;
          ASSERT_TRUE(client.connect(port));
          TestWindow window;
          ASSERT_TRUE(place_window(pid, window)) << window.geometry;
          ready_ok = wait_for_menu(client, ready, [](const MenuView& v) {
            return v.situation == 16 && v.scene == 2 && v.substate == 4;
          });
          // Ten frames for the expanded view to place the picture after the load.
          const std::uint32_t loaded = ready.frame;
          ready_ok = ready_ok &&
                     wait_for_menu(client, ready, [&](const MenuView& v) { return v.frame >= loaded + 10; });
          if (!ready_ok) {
            return;
          }
          // The game's camera stands at the map's top-left corner (0, 32),
          // where the view leaves no margin on the left and top: the game's
          // picture, and the menu in it, start at the canvas's corner.
          const std::string camera = client.ask(R"({"cmd":"read_iwram","addr":50338736,"len":8})");
          ASSERT_EQ(little_endian(camera, 0, 4), 0u);
          ASSERT_EQ(little_endian(camera, 4, 4), 32u);
          point_at(window, 50, 75, ""); // the fourth item
          hovered_ok = wait_for_menu(client, hovered, [](const MenuView& v) { return v.selection == 3; });
          point_at(window, 30, 50, "click 1"); // the second item
          confirmed_ok = wait_for_menu(client, confirmed, [](const MenuView& v) { return v.confirms > 0; });
          ::kill(pid, SIGTERM);
        });
    ASSERT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
    ASSERT_TRUE(ready_ok) << "situation " << ready.situation << " scene " << ready.scene << " substate "
                          << ready.substate;
    EXPECT_EQ(ready.selection, 0u);
    ASSERT_TRUE(hovered_ok) << "selection " << hovered.selection;
    EXPECT_EQ(hovered.confirms, 0u) << "a hover does not confirm";
    ASSERT_TRUE(confirmed_ok) << "selection " << confirmed.selection;
    EXPECT_EQ(confirmed.confirmed, 2u) << "item 1, plus one";
    EXPECT_EQ(confirmed.confirms, 1u);
    EXPECT_EQ(confirmed.selection, 1u);
    EXPECT_EQ(confirmed.scene, 2u);
  }
}

} // namespace
} // namespace velmora
