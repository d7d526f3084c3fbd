// The windowed frame loop on the demo ROM in a real window, with scripted
// host input and a pacer clock that only pretends to wait.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "captured_output.hpp"
#include "csv_rows.hpp"
#include "demo_machine.hpp"
#include "game/game_layer.hpp"
#include "game/intro_skip.hpp"
#include "game/ui_font.hpp"
#include "host/window_pixels.hpp"
#include "launch/frame_loop.hpp"
#include "launch/input_automation.hpp"
#include "launch/observe_server.hpp"
#include "line_client.hpp"
#include "persist/remote_savestate_queue.hpp"
#include "persist/savestate_paths.hpp"
#include "persist/savestate_services.hpp"
#include "runtime/clock.hpp"
#include "support/digest.hpp"
#include "temp_dir.hpp"
#include "ui/osd_messages.hpp"
#include "ui/settings_file.hpp"

namespace velmora {
namespace {

TEST(FrameLoopRules, CompletedFrame) {
  struct Case {
    std::uint64_t counter;
    std::uint32_t line;
    bool valid, pacing;
    std::optional<std::uint64_t> expected;
  };
  const Case cases[] = {
      {7, 10, false, false, 7},            // without pacing: the PPU's frame number
      {7, 160, true, true, 7},             // image just published at VBlank
      {7, 10, true, true, 6},              // still showing the previous image
      {7, 200, false, true, std::nullopt}, // no valid image yet
      {0, 10, true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(completed_frame(c.counter, c.line, c.valid, c.pacing), c.expected)
        << c.counter << " line " << c.line << " valid " << c.valid << " pacing " << c.pacing;
  }
}

TEST(FrameLoopRules, FastForwardShowsEveryFactorthFrame) {
  const auto shown = [](bool fast_forward, int factor) {
    std::vector<std::uint64_t> frames;
    for (std::uint64_t f = 1; f <= 12; ++f) {
      if (presents_frame(f, fast_forward, factor)) {
        frames.push_back(f);
      }
    }
    return frames;
  };
  EXPECT_EQ(shown(true, 4), (std::vector<std::uint64_t>{4, 8, 12}));
  EXPECT_EQ(shown(true, 1), (std::vector<std::uint64_t>{2, 4, 6, 8, 10, 12})); // clamped up to 2
  EXPECT_EQ(shown(true, 50), (std::vector<std::uint64_t>{10}));                // clamped down to 10
  EXPECT_EQ(shown(false, 4).size(), 12u);
}

TEST(FrameLoopRules, RewindStepsGrowWhileHeld) {
  const std::uint32_t expected[] = {1, 1, 1, 2, 2, 4, 4, 4};
  for (int pulse = 0; pulse < 8; ++pulse) {
    EXPECT_EQ(rewind_step_seconds(pulse), expected[pulse]) << pulse;
  }
}

TEST(FrameLoopRules, GyroRateScaledAndClamped) {
  EXPECT_EQ(gyro_value_from_rate(0.0f, 1.0f), 0);
  EXPECT_EQ(gyro_value_from_rate(1.0f, 1.0f), 256);
  EXPECT_EQ(gyro_value_from_rate(-1.0f, 0.25f), -64);
  EXPECT_EQ(gyro_value_from_rate(100.0f, 4.0f), 1536);
  EXPECT_EQ(gyro_value_from_rate(-100.0f, 4.0f), -1536);
}

std::vector<std::filesystem::path> pngs_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  if (std::filesystem::is_directory(folder)) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".png") {
        found.push_back(entry.path());
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

class FrameLoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no X display";
    }
    ASSERT_TRUE(demo.boot());
    ::setenv("SDL_AUDIODRIVER", "disk", 1); // a real device that plays into a file
    ::setenv("SDL_DISKAUDIOFILE", temp.str("audio.raw").c_str(), 1);
    // The software renderer: Xvfb's GL runs on a JIT compiler whose dynamic
    // thread-local storage the leak checker of this build misreads at exit.
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    HostWindowOptions shape;
    shape.title = "frame loop test";
    ASSERT_TRUE(host.open(shape));
  }
  void TearDown() override { host.close(); }

  // A clock that moves only when the pacer sleeps or yields.
  FrameLoopHooks hooks(std::function<HostInputFrame()> script) {
    FrameLoopHooks h;
    h.poll_input = std::move(script);
    h.pacer_clock = PacerClock{[this] { return fake_now_ns; }, [this](std::int64_t ns) { fake_now_ns += ns; },
                               [this] { fake_now_ns += 1000; }};
    return h;
  }

  RunCounters run(int frames, std::function<HostInputFrame()> script, FrameLoopSettings settings = {}) {
    LaunchOptions run_options = demo.options;
    run_options.frames_given = frames >= 0;
    run_options.frames = frames;
    return run_frame_loop(demo.machine, run_options, host, default_input_config(true, 4), settings,
                          hooks(std::move(script)));
  }

  test::DemoMachine demo;
  Machine& machine = demo.machine;
  HostDevices host;
  HostWindow& window = host.window;
  std::int64_t fake_now_ns = 0;
  test::TempDir temp;
};

// The intro skip presses the game's Start for it at full fast-forward and
// stops when the game is paused, saying so once each way.
TEST_F(FrameLoopTest, TheIntroSkipRunsUntilThePauseAndSaysSoOnce) {
  std::uint8_t* iwram = machine.bus().iwram();
  const auto set_scene = [iwram](std::uint32_t address, std::uint32_t scene) {
    for (int i = 0; i < 4; ++i) {
      iwram[(address & 0x7FFF) + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(scene >> (8 * i));
    }
  };
  set_scene(0x03004840, 3); // the title, with no change pending
  set_scene(0x03004880, 3);
  IntroSkipAssistant assistant;
  std::vector<std::uint16_t> keys_seen;
  std::vector<bool> fast;
  int pass = 0;
  FrameLoopHooks h = hooks([&] {
    HostInputFrame in;
    ++pass;
    keys_seen.push_back(machine.bus().io.keyinput());
    in.skip_intro = pass == 2;
    in.pause_toggle = pass == 30;
    in.quit_requested = pass == 40;
    return in;
  });
  h.intro_skip = &assistant;
  LaunchOptions options = demo.options;
  const auto out = test::capture_output([&] {
    run_frame_loop(machine, options, host, default_input_config(true, 4), {}, std::move(h));
    return 0;
  });
  const std::regex on("tessaly_intro_skip=ON frame=\\d+ scene=3\n");
  const std::regex off("tessaly_intro_skip=OFF frame=\\d+ scene=3\n");
  EXPECT_EQ(std::distance(std::sregex_iterator(out.err.begin(), out.err.end(), on), std::sregex_iterator()),
            1)
      << out.err;
  EXPECT_EQ(std::distance(std::sregex_iterator(out.err.begin(), out.err.end(), off), std::sregex_iterator()),
            1)
      << out.err;
  ASSERT_GE(keys_seen.size(), 30u);
  EXPECT_EQ(keys_seen[2], 0x3F7) << "Start pressed for the game right after the skip began";
  EXPECT_FALSE(assistant.active());
}

// A finger on the on-screen pad holds its key for the machine: a client of
// the observe server reads KEYINPUT while SDL's finger events come through
// the window's own input poll.
TEST_F(FrameLoopTest, PadFingersHoldKeysTheMachineSees) {
  host.close();
  HostWindowOptions shape;
  shape.title = "frame loop touch test";
  shape.scale = 3;
  shape.switches.touch.controls = true;
  shape.switches.touch.dpi = 101.6f; // 4 px/mm: A at (678, 371) of 720 x 480
  ASSERT_TRUE(host.open(shape));
  test::capture_output([&] {
    window.touch().set_up(false, "[Touch]\npad_visible = 1\n");
    return 0;
  });
  ObserveServer observe(machine);
  const int port = test::free_loopback_port();
  FrameLoopHooks h = hooks({});
  h.poll_input = {}; // the window's own poll
  h.guest_calls = &observe.guest_calls();
  std::vector<std::string> seen;
  std::thread client_thread([&] {
    test::LineClient client;
    ASSERT_TRUE(client.connect(port));
    const auto finger = [](Uint32 type) {
      SDL_Event e{};
      e.type = type;
      e.tfinger.touchId = 1;
      e.tfinger.fingerId = 9;
      e.tfinger.x = 678.0f / 720;
      e.tfinger.y = 371.0f / 480;
      SDL_PushEvent(&e);
    };
    // The keys as the machine has them, once they read `want` (or after 10 s).
    const auto keys_become = [&](const std::string& want) {
      std::string answer;
      for (int i = 0; i < 1000 && answer.find(want) == std::string::npos; ++i) {
        answer = client.ask(R"({"cmd":"read_io","addr":304,"len":2})");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      seen.push_back(answer);
    };
    keys_become("ff03");
    finger(SDL_FINGERDOWN);
    keys_become("fe03");
    finger(SDL_FINGERUP);
    keys_become("ff03");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  test::capture_output([&] {
    observe.start(port);
    LaunchOptions run_options = demo.options;
    run_frame_loop(machine, run_options, host, default_input_config(true, 4), {}, h);
    observe.stop();
    return 0;
  });
  client_thread.join();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], R"({"ok":true,"base":67109168,"len":2,"data":"ff03"})");
  EXPECT_EQ(seen[1], R"({"ok":true,"base":67109168,"len":2,"data":"fe03"})");
  EXPECT_EQ(seen[2], R"({"ok":true,"base":67109168,"len":2,"data":"ff03"})");
}

// Slot keys and the terminate event through the frame loop's services
// pass: the slot is written and read back, and closing leaves the suspend
// state and its marker for the next start.
TEST_F(FrameLoopTest, SlotKeysAndTerminatingGoThroughTheSavestateServices) {
  SavestateSetup setup;
  setup.bus = &machine.bus();
  setup.ppu = &machine.ppu();
  setup.rom_path = temp.str("demo.gba");
  SavestateServices savestates(std::move(setup));
  int pass = 0;
  FrameLoopHooks h = hooks([&pass] {
    HostInputFrame in;
    ++pass;
    in.save_slot = pass == 20 ? 3 : 0;
    in.load_slot = pass == 40 ? 3 : 0;
    in.terminating = in.quit_requested = pass == 60;
    return in;
  });
  h.savestates = &savestates;
  LaunchOptions run_options = demo.options;
  const auto out = test::capture_output([&] {
    run_frame_loop(machine, run_options, host, default_input_config(true, 4), {}, h);
    return 0;
  });
  const std::string slot = slot_path(temp.str("demo.gba"), 3);
  EXPECT_NE(out.out.find("savestate_saved slot=3 path=\"" + slot + "\"\n"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("savestate_loaded slot=3 path=\"" + slot + "\" pc=0x"), std::string::npos)
      << out.out;
  const std::string state = suspend_state_path(temp.str("demo.gba"));
  EXPECT_NE(out.err.find("[velmora:runtime] terminating: save=flushed suspend_state=" + state + "\n"),
            std::string::npos)
      << out.err;
  EXPECT_TRUE(std::filesystem::exists(state));
  const std::string marker = test::read_text(suspend_marker_path(temp.str("demo.gba")));
  EXPECT_EQ(marker, std::to_string(machine.ppu().frame_counter()) + "\n");
}

// Closing the window on a desktop, through SDL's own event queue: the
// close button, SDL_QUIT (also what EXIT GAME sends) and Escape each leave
// the suspend state and its marker; a run that ends at its frame limit
// leaves neither.
TEST_F(FrameLoopTest, ClosingTheWindowWritesTheSuspendState) {
  SDL_Event close_button{};
  close_button.type = SDL_WINDOWEVENT;
  close_button.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.sym = SDLK_ESCAPE;
  const std::pair<const char*, std::optional<SDL_Event>> cases[] = {
      {"close_button", close_button}, {"quit", quit}, {"escape", escape}, {"frame_limit", std::nullopt}};
  for (const auto& [name, event] : cases) {
    const std::string rom = temp.str(std::string(name) + ".gba");
    SavestateSetup setup;
    setup.bus = &machine.bus();
    setup.ppu = &machine.ppu();
    setup.rom_path = rom;
    SavestateServices savestates(std::move(setup));
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (event) {
      SDL_Event pushed = *event;
      ASSERT_EQ(SDL_PushEvent(&pushed), 1) << name;
    }
    FrameLoopHooks h = hooks({}); // the window's own input poll
    h.savestates = &savestates;
    LaunchOptions run_options = demo.options;
    run_options.frames_given = true;
    run_options.frames = event ? 100000 : 3;
    const auto out = test::capture_output([&] {
      run_frame_loop(machine, run_options, host, default_input_config(true, 4), {}, h);
      return 0;
    });
    const std::string state = suspend_state_path(rom);
    const std::string marker = suspend_marker_path(rom);
    if (!event) {
      EXPECT_FALSE(std::filesystem::exists(state)) << name;
      EXPECT_FALSE(std::filesystem::exists(marker)) << name;
      continue;
    }
    EXPECT_NE(out.err.find("[velmora:runtime] terminating: save=flushed suspend_state=" + state + "\n"),
              std::string::npos)
        << name << "\n"
        << out.err;
    EXPECT_TRUE(std::filesystem::exists(state)) << name;
    EXPECT_EQ(test::read_text(marker), std::to_string(machine.ppu().frame_counter()) + "\n") << name;
  }
}

// A windowed run's keys recorded to a trace and replayed headless on a
// fresh machine: every frame both runs showed is the same picture.
TEST_F(FrameLoopTest, RecordedInputReplaysHeadlessFrameByFrame) {
  const std::string trace = temp.str("keys.trace");
  InputAutomationRequest record;
  record.record = trace;
  record.quiet = true;
  InputAutomation recording;
  ASSERT_TRUE(recording.set_up(record));
  std::map<std::uint64_t, std::string> shown; // by VBlanks so far
  FrameLoopHooks h = hooks([&] {
    HostInputFrame in;
    // Right for a while, then A and Up together, then nothing. A trace
    // holds a key state per guest frame, so the keys change only with the
    // frame (the first pass of a frame comes right after it began).
    const std::uint64_t frame = machine.ppu().frame_counter();
    in.keyinput = frame < 2 ? 0x3FF : (frame < 25 ? 0x3EF : (frame < 45 ? 0x3BE : 0x3FF));
    shown[g_runtime_clock.vblank_starts] = sha1_hex(machine.ppu().presented_frame());
    return in;
  });
  h.input = &recording;
  LaunchOptions record_options = demo.options;
  record_options.frames_given = true;
  record_options.frames = 60;
  run_frame_loop(machine, record_options, host, default_input_config(true, 4), {}, h);
  test::DemoMachine replay_demo;
  ASSERT_TRUE(replay_demo.boot());
  InputAutomationRequest replay;
  replay.replay = trace;
  replay.quiet = true;
  replay.headless = true;
  InputAutomation replaying;
  ASSERT_TRUE(replaying.set_up(replay));
  std::map<std::uint64_t, std::string> replayed;
  HeadlessHooks headless;
  headless.input = &replaying;
  headless.after_frame = [&](std::uint64_t, std::uint64_t&) {
    replayed[g_runtime_clock.vblank_starts] = sha1_hex(replay_demo.machine.ppu().presented_frame());
  };
  LaunchOptions options = replay_demo.options;
  options.frames_given = true;
  options.frames = 66;
  run_headless(replay_demo.machine, options, replay_demo.env, headless);
  std::size_t compared = 0;
  std::set<std::string> pictures;
  for (const auto& [vblanks, picture] : shown) {
    if (const auto it = replayed.find(vblanks); it != replayed.end()) {
      EXPECT_EQ(it->second, picture) << "frame " << vblanks;
      pictures.insert(picture);
      ++compared;
    }
  }
  EXPECT_GT(compared, 40u);
  EXPECT_GT(pictures.size(), 10u) << "the keys should move the picture";
}

TEST_F(FrameLoopTest, FramesLimitCountsPresentedFramesAndPacesEachOne) {
  const RunCounters counters = run(10, [] { return HostInputFrame{}; });
  EXPECT_EQ(counters.frames_presented, 10);
  // The frame on screen at the start counts as the first completed one.
  EXPECT_EQ(counters.guest_frames, 9u);
  // Ten waits of one GBA frame each, give or take the spin's last yield.
  const std::int64_t period = FramePacer(0).period_ns();
  EXPECT_GE(fake_now_ns, 9 * period);
  EXPECT_LE(fake_now_ns, 10 * period + 10'000);
}

TEST_F(FrameLoopTest, TurboShowsEveryFourthFrameAndDumpsStopTheRun) {
  FrameLoopSettings settings;
  settings.frame_dump = FrameDumpSettings{temp.str(), 0, 3};
  HostInputFrame turbo;
  turbo.turbo_held = true;
  const RunCounters counters = run(
      -1, [&] { return turbo; }, settings);
  EXPECT_EQ(counters.frames_presented, 3);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
    if (entry.path().extension() == ".png") {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 3u);
  const std::uint64_t first = std::stoull(names[0].substr(2, 6));
  EXPECT_EQ(first % 4, 0u);
  EXPECT_EQ(std::stoull(names[1].substr(2, 6)), first + 4);
  EXPECT_EQ(std::stoull(names[2].substr(2, 6)), first + 8);
}

// The toggle key keeps fast-forward on without a held key until pressed
// again, and the step keys move the multiplier within 2..10.
TEST_F(FrameLoopTest, FastForwardToggleAndMultiplierSteps) {
  struct Case {
    const char* name;
    int toggles, faster, slower;
    std::uint64_t spacing; // between shown frames
  };
  const Case cases[] = {
      {"on", 1, 0, 0, 4},        {"faster", 1, 2, 0, 6}, {"slower_to_two", 1, 0, 5, 2},
      {"off_again", 2, 0, 0, 1}, {"top", 1, 9, 0, 10},
  };
  for (const Case& c : cases) {
    const std::filesystem::path folder = temp.path() / c.name;
    std::filesystem::create_directories(folder);
    FrameLoopSettings settings;
    settings.frame_dump = FrameDumpSettings{folder.string(), 2, 3};
    int polls = 0;
    run(
        -1,
        [&] {
          HostInputFrame in;
          ++polls;
          in.turbo_toggle = polls <= c.toggles;
          in.turbo_faster = polls <= c.faster;
          in.turbo_slower = polls <= c.slower;
          return in;
        },
        settings);
    const auto dumps = pngs_in(folder);
    ASSERT_EQ(dumps.size(), 3u) << c.name;
    const auto frame_of = [](const std::filesystem::path& p) {
      return std::stoull(p.filename().string().substr(2, 6));
    };
    EXPECT_EQ(frame_of(dumps[1]) - frame_of(dumps[0]), c.spacing) << c.name;
    EXPECT_EQ(frame_of(dumps[2]) - frame_of(dumps[1]), c.spacing) << c.name;
  }
}

TEST_F(FrameLoopTest, KeysReachTheKeypadAndPauseFreezesTheGuest) {
  int polls = 0;
  std::vector<std::uint64_t> frames_while_paused;
  std::uint16_t keyinput_seen = 0;
  const RunCounters counters = run(-1, [&] {
    HostInputFrame in;
    in.keyinput = 0x3FE; // A held
    ++polls;
    if (polls == 40) {
      keyinput_seen = machine.bus().io.reg16(0x130);
      in.pause_toggle = true;
    } else if (polls > 40 && polls <= 45) {
      frames_while_paused.push_back(machine.ppu().frame_counter());
      in.pause_toggle = polls == 45;
    } else if (polls == 80) {
      in.quit_requested = true;
    }
    return in;
  });
  EXPECT_EQ(keyinput_seen, 0x3FE);
  ASSERT_EQ(frames_while_paused.size(), 5u);
  EXPECT_EQ(frames_while_paused.front(), frames_while_paused.back());
  EXPECT_GT(machine.ppu().frame_counter(), frames_while_paused.back())
      << "runs again after the second toggle";
  EXPECT_EQ(polls, 80);
  EXPECT_GT(counters.frames_presented, 0);
}

// The screenshot key writes the frame on screen at the guest's own size,
// byte for byte what the final-frame dump writes for the same frame; the
// window key writes the whole window at its drawable size.
TEST_F(FrameLoopTest, ScreenshotsMatchTheFinalDumpAndTheWindow) {
  demo.options.save_path = temp.str("saves/demo.sav");
  demo.options.short_name = "demo";
  std::uint64_t last_frame = machine.ppu().frame_counter();
  int new_frames = 0;
  const auto out = test::capture_output([&] {
    run(-1, [&] {
      HostInputFrame in;
      // The first poll after a new frame is the pass right after its present.
      if (machine.ppu().frame_counter() != last_frame) {
        last_frame = machine.ppu().frame_counter();
        ++new_frames;
        in.window_screenshot = new_frames == 5;
        in.screenshot = in.quit_requested = new_frames == 12;
      }
      return in;
    });
    return 0;
  });
  const auto shots = pngs_in(temp.path() / "saves" / "screenshots");
  ASSERT_EQ(shots.size(), 2u) << out.out << out.err;
  EXPECT_NE(out.out.find("screenshot_saved path=\"" + shots[0].string() + "\"\n"), std::string::npos)
      << out.out;

  LaunchOptions dump = demo.options;
  dump.dump_png_path = temp.str("final.png");
  test::capture_output([&] { return finish_run(machine, dump, RunCounters{}) ? 0 : 1; });
  const auto be32 = [](const std::string& s, std::size_t at) {
    return static_cast<int>(
        static_cast<unsigned char>(s[at]) << 24 | static_cast<unsigned char>(s[at + 1]) << 16 |
        static_cast<unsigned char>(s[at + 2]) << 8 | static_cast<unsigned char>(s[at + 3]));
  };
  // Both may carry the same second: tell them apart by their width.
  std::string native = test::read_text(shots[0]);
  std::string window_shot = test::read_text(shots[1]);
  if (be32(native, 16) != 240) {
    std::swap(native, window_shot);
  }
  EXPECT_TRUE(native == test::read_text(dump.dump_png_path)) << "the screenshot differs from --dump-png";
  const auto [dw, dh] = window.drawable_size();
  EXPECT_EQ(be32(window_shot, 16), dw);
  EXPECT_EQ(be32(window_shot, 20), dh);
  EXPECT_GT(dw, 240);
}

// A file where the screenshots folder belongs: one clear line, the run goes on.
TEST_F(FrameLoopTest, ScreenshotIntoAnUnwritableFolderSaysSoAndRunsOn) {
  demo.options.save_path = temp.str("demo.sav");
  temp.write_text("screenshots", "in the way");
  int polls = 0;
  const auto out = test::capture_output([&] {
    return run(20,
               [&] {
                 HostInputFrame in;
                 in.screenshot = ++polls == 3;
                 return in;
               })
        .frames_presented;
  });
  EXPECT_EQ(out.result, 20);
  const std::string line =
      "screenshot not written: " + temp.str("screenshots") + ": cannot create the folder\n";
  const auto at = out.err.find(line);
  EXPECT_NE(at, std::string::npos) << out.err;
  EXPECT_EQ(out.err.find("screenshot", at + line.size()), std::string::npos) << "one line: " << out.err;
}

// Each press of the frame-advance key while paused runs the guest to its
// next frame and no further, then the game waits again (no cycles pass
// between two polls); running, the key does nothing.
TEST_F(FrameLoopTest, FrameAdvanceRunsOneGuestFrameAPress) {
  int polls = 0, presses = 0;
  std::uint64_t last_cycles = 0;
  std::vector<std::uint64_t> waiting_at; // the frame at each wait
  std::uint64_t paused_at = 0;
  run(-1, [&] {
    HostInputFrame in;
    ++polls;
    const bool waiting = g_runtime_clock.cycles_elapsed == last_cycles;
    last_cycles = g_runtime_clock.cycles_elapsed;
    if (polls <= 30) {
      in.frame_advance = polls == 10; // running: nothing to advance
      in.pause_toggle = polls == 30;
      paused_at = machine.ppu().frame_counter();
      return in;
    }
    if (!waiting) {
      in.quit_requested = polls > 20000; // never waits again
      return in;                         // the advanced frame is still running
    }
    waiting_at.push_back(machine.ppu().frame_counter());
    in.frame_advance = presses < 3;
    in.quit_requested = presses == 3;
    ++presses;
    return in;
  });
  ASSERT_EQ(waiting_at.size(), 4u);
  EXPECT_EQ(waiting_at[0], paused_at) << "the pause itself ran a frame";
  for (std::size_t i = 1; i < waiting_at.size(); ++i) {
    EXPECT_EQ(waiting_at[i], waiting_at[0] + i) << "press " << i;
  }
}

// Saving a slot puts a message on screen (its pixels change, its label
// reads back), a second message replaces the first, and with the setting
// off none is drawn. The game is paused so only the message changes.
TEST_F(FrameLoopTest, OnScreenMessagesShowSlotsReplaceEachOtherAndObeyTheSetting) {
  std::optional<UiFont> font;
  try {
    font.emplace(find_ui_font(""));
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "no system TrueType font";
  }
  SettingsRecord settings;
  settings.osd_messages = false;
  OsdMessages messages(&settings, &font->face);
  SavestateSetup setup;
  setup.bus = &machine.bus();
  setup.ppu = &machine.ppu();
  setup.rom_path = temp.str("demo.gba");
  SavestateServices savestates(std::move(setup));
  WindowPixels before, after;
  int captures = 0;
  const auto capture = [&](WindowPixels& into) {
    window.capture_next_present([&](SDL_Renderer* r) {
      std::string error;
      captures += read_window_pixels(r, into, error) ? 1 : 0;
    });
  };
  std::map<int, std::string> drawn; // poll -> the label the present before it drew
  int polls = 0;
  FrameLoopHooks h = hooks([&] {
    HostInputFrame in;
    ++polls;
    drawn[polls] = messages.last_drawn().text;
    switch (polls) {
    case 10:
      in.pause_toggle = true; // messages off: no PAUSED
      break;
    case 12:
      capture(before);
      break;
    case 14:
      settings.osd_messages = true;
      in.save_slot = 3;
      capture(after);
      break;
    case 16:
      in.load_slot = 3;
      break;
    case 18:
      in.load_slot = 7; // never saved
      break;
    case 20:
      settings.osd_messages = false;
      in.save_slot = 4;
      break;
    case 22:
      in.quit_requested = true;
      break;
    default:
      break;
    }
    return in;
  });
  h.savestates = &savestates;
  h.messages = &messages;
  LaunchOptions run_options = demo.options;
  test::capture_output([&] {
    return run_frame_loop(machine, run_options, host, default_input_config(true, 4), {}, h).frames_presented;
  });
  EXPECT_EQ(drawn[12], "");
  EXPECT_EQ(drawn[15], "SLOT 3 SAVED");
  EXPECT_EQ(drawn[17], "SLOT 3 LOADED");
  EXPECT_EQ(drawn[19], "SLOT 7 IS EMPTY");
  EXPECT_EQ(drawn[21], "");
  ASSERT_EQ(captures, 2);
  ASSERT_EQ(before.width, after.width);
  ASSERT_EQ(before.height, after.height);
  // The box at the picture's bottom-right corner, inside the window.
  const auto [dw, dh] = window.drawable_size();
  int changed = 0, outside = 0;
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * dw + x) * 3;
      const bool differs = std::memcmp(&before.rgb[at], &after.rgb[at], 3) != 0;
      const bool in_box = x >= dw / 2 && y >= dh * 3 / 4;
      (in_box ? changed : outside) += differs ? 1 : 0;
    }
  }
  EXPECT_GT(changed, 200) << "no message drawn";
  EXPECT_EQ(outside, 0) << "the message strays from the bottom-right corner";
}

// A held rewind key: pulses half a second apart step back one second, one,
// then two; the message's bar shrinks with the history left; the game waits
// 750 ms after the last step and then runs on by itself.
TEST_F(FrameLoopTest, HeldRewindStepsFurtherShowsTheHistoryLeftAndSettles) {
  SavestateSetup setup;
  setup.bus = &machine.bus();
  setup.ppu = &machine.ppu();
  setup.rom_path = temp.str("demo.gba");
  setup.rewind_seconds = 10;
  SavestateServices savestates(std::move(setup));
  OsdMessages messages(nullptr, nullptr); // no font: nothing drawn, the text and bar are kept
  std::uint32_t now_ms = 0;
  int polls = 0, pulses = 0;
  std::uint64_t last_cycles = 0;
  std::vector<double> bars;
  std::vector<std::uint32_t> still_at; // fake milliseconds of polls with no guest cycles between
  std::uint32_t last_pulse_ms = 0;
  std::uint64_t frame_after = 0;
  FrameLoopHooks h = hooks([&] {
    HostInputFrame in;
    ++polls;
    const bool still = g_runtime_clock.cycles_elapsed == last_cycles;
    last_cycles = g_runtime_clock.cycles_elapsed;
    if (machine.ppu().frame_counter() < 260 && pulses == 0) {
      in.turbo_held = true; // build up a history of more than four seconds, quickly
      return in;
    }
    if (pulses > 0) {
      now_ms += 50;
      if (still) {
        still_at.push_back(now_ms - last_pulse_ms);
      }
    }
    if (pulses < 3 && (pulses == 0 || now_ms - last_pulse_ms >= 500)) {
      in.rewind_pulse = true;
      last_pulse_ms = now_ms;
      ++pulses;
    } else if (pulses == 3 && frame_after == 0) {
      frame_after = machine.ppu().frame_counter(); // the third step restored it
    } else if (pulses == 3 && machine.ppu().frame_counter() > frame_after + 2) {
      in.quit_requested = true;
    }
    if (pulses > 0 && in.rewind_pulse) {
      bars.push_back(-1); // filled in by the next poll
    } else if (!bars.empty() && bars.back() < 0) {
      bars.back() = messages.bar();
    }
    in.quit_requested = in.quit_requested || polls > 200000;
    return in;
  });
  h.savestates = &savestates;
  h.messages = &messages;
  h.ticks_ms = [&] { return now_ms; };
  LaunchOptions run_options = demo.options;
  const auto out = test::capture_output([&] {
    return run_frame_loop(machine, run_options, host, default_input_config(true, 4), {}, h).frames_presented;
  });
  std::vector<std::uint64_t> restored;
  std::istringstream lines(out.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("rewind_loaded frame=", 0) == 0) {
      restored.push_back(std::stoull(line.substr(20)));
    }
  }
  ASSERT_EQ(restored.size(), 3u) << out.out << out.err;
  EXPECT_GE(restored[0] - restored[1], 60u);
  EXPECT_LT(restored[0] - restored[1], 60u + 15);
  EXPECT_GE(restored[1] - restored[2], 120u) << "the third pulse of a hold goes two seconds back";
  EXPECT_LT(restored[1] - restored[2], 120u + 15);
  EXPECT_EQ(messages.visible_text(last_pulse_ms + 10), "REWINDING X2");
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_GT(bars[0], bars[1]);
  EXPECT_GT(bars[1], bars[2]);
  EXPECT_GT(bars[2], 0.0);
  // Waiting through the settle, running again after it.
  ASSERT_FALSE(still_at.empty());
  EXPECT_LE(still_at.back(), 900u);
  EXPECT_GE(still_at.back(), 700u);
  EXPECT_EQ(frame_after, restored[2]);
}

TEST_F(FrameLoopTest, SoundGoesToTheAudioOutputExceptUnderFastForward) {
  ASSERT_TRUE(host.audio.is_open());
  std::uint64_t sunk = 0;
  const auto counting = [&](FrameLoopHooks& h) {
    h.sample_sink = [&](const std::int16_t*, std::size_t count, std::uint32_t rate, int) {
      EXPECT_EQ(rate, 32768u);
      sunk += count;
    };
  };
  FrameLoopHooks h = hooks([] { return HostInputFrame{}; });
  counting(h);
  LaunchOptions run_options = demo.options;
  run_options.frames_given = true;
  run_options.frames = 30;
  run_frame_loop(machine, run_options, host, default_input_config(true, 4), {}, h);
  // 29 guest frames of 548.6 samples, doubled by the converter to 65,536 Hz.
  EXPECT_NEAR(static_cast<double>(sunk), 29 * 548.625, 2.0);
  EXPECT_NEAR(static_cast<double>(host.audio.pushed_samples()), 2 * 29 * 548.625, 1100.0);
  // Half a second is buffered, past the bridge's start: the device plays it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto played = test::read_bytes(temp.path() / "audio.raw");
  EXPECT_GT(std::count_if(played.begin(), played.end(), [](std::uint8_t b) { return b != 0; }), 1000);

  const std::uint64_t pushed = host.audio.pushed_samples();
  h = hooks([] {
    HostInputFrame turbo;
    turbo.turbo_held = true;
    return turbo;
  });
  counting(h);
  run_options.frames = 5;
  run_frame_loop(machine, run_options, host, default_input_config(true, 4), {}, h);
  EXPECT_EQ(host.audio.pushed_samples(), pushed) << "nothing is played while fast-forwarding";
  EXPECT_GT(sunk, static_cast<std::uint64_t>(29 * 548));
}

TEST_F(FrameLoopTest, MemoryTraceListsChangedBytesInsideTheRange) {
  const std::string trace = temp.str("trace.jsonl");
  FrameLoopSettings settings;
  settings.memory_trace = MemoryTraceSettings{trace, 0x07000000, 0x070003FF}; // OAM only: the turning sprite
  run(
      6, [] { return HostInputFrame{}; }, settings);
  std::istringstream lines(test::read_text(trace));
  const std::regex shape(
      R"(\{"f":\d+,"adr":"0x07000[0-3][0-9a-f]{2}","old":"0x[0-9a-f]{2}","val":"0x[0-9a-f]{2}"\})");
  int count = 0;
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
    ++count;
  }
  EXPECT_GT(count, 0);
}

TEST_F(FrameLoopTest, FramePhaseCsvHasARowPerHandledFrame) {
  const std::string csv = temp.str("phase.csv");
  FrameLoopSettings settings;
  settings.frame_phase_path = csv;
  settings.frame_phase_extended = true;
  run(
      5, [] { return HostInputFrame{}; }, settings);
  std::istringstream lines(test::read_text(csv));
  std::string first_line;
  std::getline(lines, first_line);
  EXPECT_EQ(first_line,
            "frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us,phase_start_ns,"
            "phase_end_ns,guest_interval_valid,guest_interval_ns,guest_service_ns,guest_exclusive_ns,"
            "pacer_service_ns,scanline_ns,scanline_calls,scanline_frame_id,scanline_snapshot_seq");
  int rows = 0;
  std::string row;
  while (std::getline(lines, row)) {
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 18) << row;
    ++rows;
  }
  EXPECT_EQ(rows, 5);
}

TEST_F(FrameLoopTest, ProfileRowsCarryTheHostTimingsOfTheHandledFrames) {
  const std::string csv = temp.str("profile.csv");
  GameLayer layer(GuestMemory{machine.bus().iwram(), machine.bus().ewram(), demo.rom.data(),
                              static_cast<std::uint32_t>(demo.rom.size())},
                  machine.ppu(), std::make_unique<GameStateProfile>(csv, false));
  LaunchOptions run_options = demo.options;
  run_options.frames_given = true;
  run_options.frames = 4;
  FrameLoopHooks h = hooks([] { return HostInputFrame{}; });
  h.game_layer = &layer;
  run_frame_loop(machine, run_options, host, default_input_config(true, 4), {}, h);
  layer.finish();
  int presented_rows = 0;
  for (const std::vector<std::string>& fields : test::csv_body(csv)) {
    ASSERT_EQ(fields.size(), 51u);
    presented_rows += fields[30] == "1"; // presented
  }
  // Every row after the first handled frame carries that frame's timings.
  EXPECT_GE(presented_rows, 3);
}

// A state loaded from the observe server, even one from a later frame,
// ends the pointer's command: the loaded game does not go on getting the
// keys meant for the one before. On the fixture game's situation 15 a
// click on unit 1 walks the cursor; the load comes while it walks.
TEST_F(FrameLoopTest, AStateLoadedFromOutsideEndsThePointersCommand) {
  test::DemoMachine fixture;
  ASSERT_TRUE(fixture.boot(TESSALY_FIXTURE_ROM));
  Machine& game = fixture.machine;
  SavestateSetup setup;
  setup.bus = &game.bus();
  setup.ppu = &game.ppu();
  setup.rom_path = temp.str("fixture.gba");
  SavestateServices savestates(std::move(setup));
  RemoteSavestateQueue remote;
  GameLayer layer(GuestMemory{game.bus().iwram(), game.bus().ewram(), fixture.rom.data(),
                              static_cast<std::uint32_t>(fixture.rom.size())},
                  game.ppu());
  SettingsRecord settings; // the mouse on
  settings.edge_camera = false;
  const auto cursor = [&game](std::uint32_t offset, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
      v = v << 8 | game.bus().ewram()[offset + static_cast<std::uint32_t>(i)];
    }
    return v;
  };
  // Situation 15 (R on alternate frames), kept in slot 2 at frame 60 and
  // slot 3 at frame 80; then back to slot 2, the click, and slot 3 (a few
  // frames on from the click) loaded through the observe server's queue
  // while the cursor walks.
  int phase = 0;
  std::thread loader;
  std::string error;
  std::uint32_t walked_from = 0;
  FrameLoopHooks h = hooks([&] {
    HostInputFrame in;
    const std::uint64_t frame = game.ppu().frame_counter();
    if (frame >= 20 && frame < 50 && frame % 2 == 0) {
      in.keyinput &= static_cast<std::uint16_t>(~0x100u);
    }
    if (phase == 0 && frame >= 60) {
      in.save_slot = 2;
      phase = 1;
    } else if (phase == 1 && frame >= 80) {
      in.save_slot = 3;
      phase = 2;
    } else if (phase == 2 && frame >= 82) {
      in.load_slot = 2;
      phase = 3;
    } else if (phase == 3 && frame >= 70 && frame < 80) {
      in.click_button = 1; // unit 1, at world (160, 120) under the camera at (0, 32)
      in.click_x = 160;
      in.click_y = 82;
      walked_from = cursor(24, 4);
      phase = 4;
    } else if (phase == 4 && cursor(24, 4) != walked_from) {
      loader = std::thread(
          [&] { remote.request(RemoteSavestateKind::Load, slot_path(temp.str("fixture.gba"), 3), error); });
      while (!remote.has_pending()) {
        std::this_thread::yield();
      }
      phase = 5;
    }
    if (phase == 5 && frame >= 130) {
      in.quit_requested = true;
    }
    return in;
  });
  h.savestates = &savestates;
  h.remote_savestates = &remote;
  h.game_layer = &layer;
  h.settings = &settings;
  LaunchOptions run_options = fixture.options;
  test::capture_output([&] {
    run_frame_loop(game, run_options, host, default_input_config(true, 4), {}, h);
    return 0;
  });
  remote.close();
  if (loader.joinable()) {
    loader.join();
  }
  ASSERT_EQ(phase, 5) << "the cursor walked before the load";
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(cursor(24, 4) >> 16, 112u) << "the loaded cursor stays on its cell";
  EXPECT_EQ(cursor(77, 1), 17u) << "nothing selected";
  EXPECT_EQ(layer.pointer().command().kind, kPointerNone);
}

} // namespace
} // namespace velmora
