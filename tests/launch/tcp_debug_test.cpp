// The debug server in the real program: velmora-run in the debug mode and
// in the observe mode beside a window, driven by a client over 127.0.0.1.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <utility>

#include "debug/json_reader.hpp"
#include "line_client.hpp"
#include "platform/tcp_socket.hpp"
#include "subprocess.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

// velmora-run on its own thread while the test talks to it.
class RunningProgram {
public:
  explicit RunningProgram(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORA_RUN_BINARY);
    thread_ = std::thread([this, args] { result_ = test::run_process({VELMORA_RUN_BINARY, args, "", {}}); });
  }
  ~RunningProgram() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  const test::ProcessResult& finish() {
    thread_.join();
    return result_;
  }

private:
  std::thread thread_;
  test::ProcessResult result_;
};

JsonValue parsed(const std::string& response) {
  JsonValue v;
  std::string error;
  EXPECT_TRUE(parse_json(response, v, error)) << response << ": " << error;
  return v;
}

std::string member_text(const std::string& response, const char* key) {
  const JsonValue v = parsed(response);
  const JsonValue* m = v.find(key);
  if (m == nullptr) {
    return "<none>";
  }
  switch (m->kind) {
  case JsonValue::Kind::String:
    return m->text;
  case JsonValue::Kind::Bool:
    return m->boolean ? "true" : "false";
  default:
    return std::to_string(static_cast<long long>(m->number));
  }
}

constexpr const char* kPong = R"({"ok":true,"who":"velmora_native"})";

std::string error_answer(const std::string& message) { return R"({"ok":false,"error":")" + message + "\"}"; }

// A stop signal ends the debug mode as "quit" does, with its save written.
TEST(TcpDebugMode, AStopSignalEndsTheServerAndWritesTheSave) {
  test::TempDir dir;
  const int port = test::free_loopback_port();
  const std::string save = dir.str("game.sav");
  const auto signal_after_a_frame = [&](int pid, const std::string&) {
    test::LineClient client;
    const bool connected = client.connect(port);
    const std::string reply = connected ? client.ask(R"({"cmd":"run_frames","n":"0x2"})") : "";
    ::kill(pid, SIGTERM); // whatever happened, so the run ends
    EXPECT_TRUE(connected);
    EXPECT_EQ(reply, R"({"ok":true,"frames":2,"frame":1})");
  };
  const auto r = test::run_process(
      {VELMORA_RUN_BINARY,
       {VELMORA_RUN_BINARY, "--rom", SAVE_EACH_FRAME_ROM, "--tcp", std::to_string(port), "--save", save},
       "",
       {}},
      signal_after_a_frame);
  EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
  EXPECT_NE(r.err.find("[velmora:runtime] debug server stopped by SIGTERM\n"), std::string::npos) << r.err;
  const std::vector<std::uint8_t> saved = test::read_bytes(save);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved[0], 1); // written after the first VBlank; the run stopped at the second
}

// Whether process `pid` has ended (a zombie waiting to be reaped counts).
bool process_ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

// A stop signal during a batch of a million frames (minutes of work) ends
// the run between two frames, with the save written, not after the batch.
TEST(TcpDebugMode, AStopSignalDuringALongBatchEndsTheRunPromptly) {
  test::TempDir dir;
  const int port = test::free_loopback_port();
  const std::string save = dir.str("game.sav");
  bool ended_in_time = false;
  const auto stop_during_batch = [&](int pid, const std::string&) {
    test::LineClient client;
    const bool connected = client.connect(port);
    const bool ran =
        connected && client.ask(R"({"cmd":"run_frames","n":2})") == R"({"ok":true,"frames":2,"frame":1})";
    const bool sent = connected && client.send(R"({"cmd":"run_frames","n":1000000})"
                                               "\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the batch is under way
    ::kill(pid, SIGTERM);
    // A generous bound: the batch itself would take many minutes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!process_ended(pid) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ended_in_time = process_ended(pid);
    if (!ended_in_time) {
      ::kill(pid, SIGKILL);
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(sent);
  };
  const auto r = test::run_process(
      {VELMORA_RUN_BINARY,
       {VELMORA_RUN_BINARY, "--rom", SAVE_EACH_FRAME_ROM, "--tcp", std::to_string(port), "--save", save},
       "",
       {}},
      stop_during_batch);
  EXPECT_TRUE(ended_in_time);
  EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
  EXPECT_NE(r.err.find("[velmora:runtime] debug server stopped by SIGTERM\n"), std::string::npos) << r.err;
  EXPECT_FALSE(test::read_bytes(save).empty());
}

TEST(TcpDebugMode, DrivesAndReadsTheMachine) {
  test::TempDir dir;
  const int port = test::free_loopback_port();
  RunningProgram program({"--rom", BUSY_GAME_ROM, "--tcp", std::to_string(port)});
  test::LineClient client;
  ASSERT_TRUE(client.connect(port));
  EXPECT_EQ(client.ask(R"({"cmd":"ping"})"), kPong);
  EXPECT_EQ(client.ask("ping\r"), kPong);
  EXPECT_EQ(client.ask(R"({"cmd":"run_frames","n":"0x10"})"), R"({"ok":true,"frames":16,"frame":15})");

  // Reads by offset and by address, bounds and missing arguments.
  const std::string by_address = client.ask(R"({"cmd":"read_iwram","addr":50331648,"len":16})");
  EXPECT_EQ(member_text(by_address, "data").size(), 32u);
  EXPECT_EQ(client.ask(R"({"cmd":"read_iwram","addr":0,"len":16})"), by_address);
  EXPECT_EQ(client.ask(R"({"cmd":"read_iwram","addr":32760,"len":16})"),
            R"({"ok":false,"error":"out of range"})");
  EXPECT_EQ(client.ask(R"({"cmd":"read_ewram","len":16})"), R"({"ok":false,"error":"missing addr/len"})");

  const JsonValue shot = parsed(client.ask(R"({"cmd":"screenshot"})"));
  EXPECT_EQ(shot.find("data")->text.size(),
            static_cast<std::size_t>(shot.find("w")->number * shot.find("h")->number * 6));

  // A savestate brings back the hashed state exactly, while parked and
  // after the core ran on its own.
  const std::string state = dir.str("debug.state");
  EXPECT_EQ(member_text(client.ask(R"({"cmd":"savestate_save","path":")" + state + "\"}"), "saved"), state);
  const std::string hash = client.ask(R"({"cmd":"state_hash"})");
  EXPECT_EQ(client.ask(R"({"cmd":"continue"})"), R"({"ok":true,"run":"running"})");
  EXPECT_EQ(member_text(client.ask(R"({"cmd":"run_status"})"), "run"), "running");
  EXPECT_EQ(member_text(client.ask(R"({"cmd":"pause"})"), "run"), "paused");
  EXPECT_NE(client.ask(R"({"cmd":"state_hash"})"), hash);
  EXPECT_EQ(member_text(client.ask(R"({"cmd":"savestate_load","path":")" + state + "\"}"), "frame"), "15");
  EXPECT_EQ(client.ask(R"({"cmd":"state_hash"})"), hash);
  EXPECT_EQ(
      member_text(client.ask(R"({"cmd":"savestate_load","path":")" + dir.str("none.state") + "\"}"), "ok"),
      "false");

  // One instruction moves the clock by the cycles it reports.
  const JsonValue before = parsed(client.ask(R"({"cmd":"counters"})"));
  const JsonValue step = parsed(client.ask(R"({"cmd":"step_inst"})"));
  EXPECT_EQ(step.find("cycles_elapsed")->number,
            before.find("cycles_elapsed")->number + step.find("cycles")->number);

  EXPECT_EQ(client.ask(R"({"cmd":"set_keyinput","value":"0x3FE"})"), R"({"ok":true})");
  EXPECT_EQ(client.ask(R"({"cmd":"read_io","addr":304,"len":2})"),
            R"({"ok":true,"base":67109168,"len":2,"data":"fe03"})");
  EXPECT_EQ(client.ask(R"({"cmd":"fly"})"), R"({"ok":false,"error":"unknown command"})");

  // Bad values and broken lines are refused, and nothing runs: the keys
  // and the frame stay as they were, and the server goes on.
  const std::string frame = client.ask(R"({"cmd":"frame"})");
  const std::string keyinput_rule = error_answer("keyinput must be a whole number from 0 to 1023 (0x3FF)");
  EXPECT_EQ(client.ask(R"({"cmd":"run_frames","n":2,"keyinput":"zz"})"), keyinput_rule);
  EXPECT_EQ(client.ask(R"({"cmd":"run_frames","n":2,"keyinput":99999})"), keyinput_rule);
  EXPECT_EQ(client.ask(R"({"cmd":"run_frames","n":"abc"})"),
            error_answer("n must be a whole number from 1 to 1000000"));
  EXPECT_EQ(client.ask(R"({"cmd":"set_keyinput","value":4096})"),
            error_answer("value must be a whole number from 0 to 1023 (0x3FF)"));
  EXPECT_EQ(client.ask(R"({"cmd":"run_frames","n":2)"),
            error_answer("request is not a JSON object: unexpected end at offset 25"));
  EXPECT_EQ(client.ask(R"({"cmd":"quit")"),
            error_answer("request is not a JSON object: unexpected end at offset 13"));
  EXPECT_EQ(client.ask(R"({"cmd":"frame"})"), frame);
  EXPECT_EQ(client.ask(R"({"cmd":"read_io","addr":304,"len":2})"),
            R"({"ok":true,"base":67109168,"len":2,"data":"fe03"})");

  // An over-long line closes this client; the next one is served.
  ASSERT_TRUE(client.send(std::string(300000, 'x')));
  EXPECT_EQ(client.read_line().value_or(""), R"({"ok":false,"error":"line too long"})");
  EXPECT_FALSE(client.read_line().has_value());
  ASSERT_TRUE(client.connect(port));
  EXPECT_EQ(client.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
  const test::ProcessResult& r = program.finish();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("native: tcp_debug_server listening on 127.0.0.1:" + std::to_string(port) + "\n"),
            std::string::npos);
}

// A client cannot make the program replace a file that is no savestate:
// a text file, a file through a link, the ROM being run or the battery
// save, nor through a web page's request; a new name and an earlier
// savestate are written. A first client idling with half a line holds up
// none of this.
// The touch commands over a socket reach the touch layer: pointer events
// at once, taps as steps the frames run by the core play.
TEST(TcpDebugMode, TouchCommandsDriveTheTouchLayer) {
  const int port = test::free_loopback_port();
  RunningProgram program({"--rom", BUSY_GAME_ROM, "--tcp", std::to_string(port)});
  test::LineClient client;
  ASSERT_TRUE(client.connect(port));
  EXPECT_EQ(client.ask(R"({"cmd":"touch_down","x":10,"y":20,"pointer":7})"), R"({"ok":true})");
  EXPECT_EQ(client.ask(R"({"cmd":"touch_up","x":10,"y":20,"pointer":7})"), R"({"ok":true})");
  EXPECT_EQ(client.ask(R"({"cmd":"touch_tap","x":200,"y":100})"), R"({"ok":true,"queued_steps":2})");
  EXPECT_EQ(member_text(client.ask(R"({"cmd":"touch_status"})"), "script_pending"), "2");
  EXPECT_EQ(member_text(client.ask(R"({"cmd":"run_frames","n":6})"), "frames"), "6");
  EXPECT_EQ(member_text(client.ask(R"({"cmd":"touch_status"})"), "script_pending"), "0");

  const std::string events = client.ask(R"({"cmd":"touch_events","since":1,"limit":1})");
  const std::string event_head = R"({"ok":true,"total":4,"oldest":1,"newest":4,"events":[{"seq":2,"t_ms":)";
  EXPECT_EQ(events.substr(0, event_head.size()), event_head) << events;
  EXPECT_NE(
      events.find(R"(,"frame":0,"pointer":7,"phase":"up","source":"tcp","dx":40.0,"dy":80.0,"vx":10.00,)"
                  R"("vy":20.00,"in_view":true}]})"),
      std::string::npos)
      << events;
  const JsonValue gestures = parsed(client.ask(R"({"cmd":"touch_gestures"})"));
  ASSERT_EQ(gestures.find("gestures")->items.size(), 2u);
  for (const JsonValue& tap : gestures.find("gestures")->items) {
    EXPECT_EQ(tap.find("kind")->text, "tap");
    EXPECT_EQ(tap.find("source")->text, "tcp");
  }
  EXPECT_EQ(gestures.find("gestures")->items[1].find("x")->number, 200);
  EXPECT_EQ(client.ask(R"({"cmd":"touch_events","since":18446744073709551615})"),
            R"({"ok":true,"total":4,"oldest":1,"newest":4,"events":[]})");
  EXPECT_EQ(client.ask(R"({"cmd":"touch_down","x":1e999,"y":0})"),
            error_answer("x and y must be numbers from -100000 to 100000"));
  EXPECT_EQ(client.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
  EXPECT_EQ(program.finish().exit_code, 0);
}

TEST(TcpDebugMode, ASavestateReplacesOnlyAnEarlierStateOrMakesANewFile) {
  test::TempDir dir;
  const std::string rom = dir.str("game.gba");
  std::filesystem::copy_file(SAVE_EACH_FRAME_ROM, rom);
  const std::vector<std::uint8_t> rom_bytes = test::read_bytes(rom);
  const std::string save = dir.str("game.sav");
  const std::string victim = dir.write_text("victim.txt", "notes\n");
  const std::string link = dir.str("link.state");
  std::filesystem::create_symlink(victim, link);
  const int port = test::free_loopback_port();
  RunningProgram program({"--rom", rom, "--tcp", std::to_string(port), "--save", save});
  test::LineClient idle;
  ASSERT_TRUE(idle.connect(port));
  ASSERT_TRUE(idle.send(R"({"cmd":"run_fr)"));
  test::LineClient client;
  ASSERT_TRUE(client.connect(port));
  EXPECT_EQ(client.ask(R"({"cmd":"run_frames","n":2})"), R"({"ok":true,"frames":2,"frame":1})");

  const std::string no_state = " is no savestate file: a requested savestate replaces only an earlier one or "
                               "makes a new file";
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {victim, victim + no_state},
      {link, link + " is a symbolic link: a requested savestate is never written through one"},
      {rom, rom + " is the ROM being run, which a request never replaces"},
      {save, save + " is the battery save, which a request never replaces"},
      {dir.str(), dir.str() + " is not a regular file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client.ask(R"({"cmd":"savestate_save","path":)" + json_quote(c.path) + "}"),
              error_answer(c.error));
  }
  // The same request in the body of a web page's POST is never read.
  test::LineClient page;
  ASSERT_TRUE(page.connect(port));
  ASSERT_TRUE(page.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n\r\n"
                        R"({"cmd":"savestate_save","path":)" +
                        json_quote(dir.str("page.state")) + "}\n"));
  EXPECT_EQ(page.read_line(std::chrono::seconds(10)), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir.str("page.state")));

  const std::string state = dir.str("new.state");
  for (int i = 0; i < 2; ++i) { // a new file, then over the earlier state
    EXPECT_EQ(client.ask(R"({"cmd":"savestate_save","path":)" + json_quote(state) + "}"),
              R"({"ok":true,"saved":)" + json_quote(state) + "}");
  }
  EXPECT_EQ(member_text(client.ask(R"({"cmd":"savestate_load","path":)" + json_quote(state) + "}"), "ok"),
            "true");
  EXPECT_EQ(client.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
  const test::ProcessResult& r = program.finish();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("tcp_debug_server: closed a connection that spoke HTTP"), std::string::npos) << r.err;
  EXPECT_EQ(test::read_text(victim), "notes\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::read_bytes(rom), rom_bytes);
  ASSERT_TRUE(std::filesystem::exists(save));
  EXPECT_NE(test::read_text(save).rfind("GBAS", 0), 0u); // the game's own save
}

// The README's Python client, run as printed there against the program:
// what clients speak is what the server takes.
TEST(TcpDebugMode, TheReadmePythonClientWorks) {
  const std::string python = "/usr/bin/python3";
  if (!std::filesystem::exists(python)) {
    GTEST_SKIP() << "no python3";
  }
  const std::string readme = test::read_text(std::string(TESSALY_SOURCE_DIR) + "/README.md");
  const std::string opening = "python3 - <<'PY'\n";
  const std::size_t start = readme.find(opening);
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = readme.find("\nPY\n", start);
  ASSERT_NE(end, std::string::npos);
  std::string script = readme.substr(start + opening.size(), end + 1 - start - opening.size());
  test::TempDir dir;
  const int port = test::free_loopback_port();
  const std::string state = dir.str("a.state");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"7777", std::to_string(port)},
                                 std::pair<std::string, std::string>{"/tmp/a.state", state}}) {
    const std::size_t at = script.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    script.replace(at, from.size(), to);
  }
  const std::string script_path = dir.write_text("client.py", script);
  RunningProgram program({"--rom", BUSY_GAME_ROM, "--tcp", std::to_string(port)});
  test::LineClient wait_for_listening;
  ASSERT_TRUE(wait_for_listening.connect(port));
  wait_for_listening.close();
  const test::ProcessResult client = test::run_process({python, {python, script_path}, "", {}});
  const test::ProcessResult& r = program.finish();
  EXPECT_EQ(client.exit_code, 0) << client.err;
  EXPECT_EQ(client.out.rfind("{'ok': True, 'frames': 60, 'frame': 59}\n", 0), 0u) << client.out;
  EXPECT_NE(client.out.find("{'ok': True, 'saved': '" + state + "'}\n"), std::string::npos) << client.out;
  EXPECT_NE(client.out.find("{'ok': True, 'bye': True}\n"), std::string::npos) << client.out;
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// A port that is taken ends the debug mode with exit 1 and the system's
// reason on stderr.
TEST(TcpDebugMode, APortInUseEndsTheRunWithTheReason) {
  platform::ListenError error;
  const platform::SocketHandle taken = platform::listen_loopback(0, error);
  ASSERT_NE(taken, platform::kNoSocket);
  const std::string port = std::to_string(platform::bound_port(taken));
  const test::ProcessResult r = test::run_process(
      {VELMORA_RUN_BINARY, {VELMORA_RUN_BINARY, "--rom", BUSY_GAME_ROM, "--tcp", port}, "", {}});
  platform::close_socket(taken);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("tcp_debug_server: bind 127.0.0.1:" + port + " failed: Address already in use\n"),
            std::string::npos)
      << r.err;
}

// The process whose command line holds `argument`, or 0.
int process_with_argument(const std::string& argument) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (text.find(std::string(1, '\0') + argument + std::string(1, '\0')) != std::string::npos) {
      return std::stoi(name);
    }
  }
  return 0;
}

// Resident memory of a process, in KiB.
long resident_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::atol(line.c_str() + 6);
    }
  }
  return -1;
}

TEST(TcpDebugMode, SurvivesRandomLinesAndReconnects) {
  const int port = test::free_loopback_port();
  RunningProgram program({"--rom", BUSY_GAME_ROM, "--tcp", std::to_string(port)});
  test::LineClient client;
  ASSERT_TRUE(client.connect(port));
  const JsonValue status = parsed(client.ask(R"({"cmd":"run_status"})"));
  ASSERT_TRUE(status.find("ok")->boolean);
  const int pid = process_with_argument(std::to_string(port));
  ASSERT_NE(pid, 0);
  const long resident_before = resident_kib(pid);

  std::mt19937 random(2026);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 2000);
  auto random_line = [&] {
    std::string line(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : line) {
      do {
        c = static_cast<char>(byte(random));
      } while (c == '\n');
    }
    return line;
  };
  // Sent in batches; every line gets one answer that is valid JSON.
  int answered = 0;
  for (int batch = 0; batch < 100; ++batch) {
    std::string lines;
    for (int i = 0; i < 100; ++i) {
      lines += random_line() + "\n";
    }
    ASSERT_TRUE(client.send(lines));
    for (int i = 0; i < 100; ++i) {
      const auto response = client.read_line();
      ASSERT_TRUE(response.has_value()) << "closed after " << answered << " lines";
      JsonValue v;
      std::string error;
      ASSERT_TRUE(parse_json(*response, v, error)) << *response;
      ++answered;
    }
  }
  EXPECT_EQ(answered, 10000);
  client.close();
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(client.connect(port)) << "reconnect " << i;
    ASSERT_EQ(client.ask("ping"), kPong) << "reconnect " << i;
    if (i % 10 == 0) {
      // A connection that leaves half a line behind.
      ASSERT_TRUE(client.send(random_line()));
    }
    client.close();
  }
  // About 10 MB went through the server; what it holds stays well below.
  EXPECT_LT(resident_kib(pid) - resident_before, 64 * 1024);
  ASSERT_TRUE(client.connect(port));
  EXPECT_EQ(client.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
  // The process ends cleanly (under the sanitizers: without leaks).
  const test::ProcessResult& r = program.finish();
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(TcpObserveMode, ReadsAndQueuesSavestatesBesideTheWindow) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  test::TempDir dir;
  const int port = test::free_loopback_port();
  RunningProgram program(
      {"--rom", BUSY_GAME_ROM, "--window", "--frames", "300", "--tcp-observe", std::to_string(port)});
  test::LineClient client;
  ASSERT_TRUE(client.connect(port));
  const JsonValue status = parsed(client.ask(R"({"cmd":"run_status"})"));
  EXPECT_EQ(status.find("run")->text, "windowed");
  EXPECT_FALSE(status.find("parked")->boolean);
  EXPECT_EQ(member_text(client.ask(R"({"cmd":"read_ewram","addr":0,"len":4})"), "len"), "4");
  EXPECT_EQ(client.ask(R"({"cmd":"run_frames","n":1})"), R"({"ok":false,"error":"step callback not wired"})");
  EXPECT_EQ(client.ask(R"({"cmd":"step_inst"})"), R"({"ok":false,"error":"step_inst callback not wired"})");
  const std::string state = dir.str("observed.state");
  EXPECT_EQ(client.ask(R"({"cmd":"savestate_save","path":")" + state + "\"}"),
            R"({"ok":true,"saved":")" + state + "\"}");
  EXPECT_EQ(member_text(client.ask(R"({"cmd":"savestate_load","path":")" + state + "\"}"), "ok"), "true");
  // The window's thread writes the state under the same rule.
  const std::string victim = dir.write_text("victim.txt", "notes\n");
  EXPECT_EQ(client.ask(R"({"cmd":"savestate_save","path":)" + json_quote(victim) + "}"),
            error_answer(victim +
                         " is no savestate file: a requested savestate replaces only an earlier one or "
                         "makes a new file"));
  EXPECT_EQ(test::read_text(victim), "notes\n");
  EXPECT_EQ(client.ask(R"({"cmd":"touch_tap","x":5,"y":5})"), R"({"ok":true,"queued_steps":2})");
  // The client's keys hold although the window rewrites the keyboard's
  // every frame; pausing stays with the window.
  EXPECT_EQ(client.ask(R"({"cmd":"set_keyinput","value":"0x3FE"})"), R"({"ok":true})");
  EXPECT_EQ(client.ask(R"({"cmd":"read_io","addr":304,"len":2})"),
            R"({"ok":true,"base":67109168,"len":2,"data":"fe03"})");
  const std::string window_pauses = error_answer(
      "the observe mode does not take pause or continue: the window runs the game (its pause key pauses it)");
  EXPECT_EQ(client.ask(R"({"cmd":"pause"})"), window_pauses);
  EXPECT_EQ(client.ask(R"({"cmd":"continue"})"), window_pauses);
  EXPECT_EQ(client.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
  const test::ProcessResult& r = program.finish(); // the window runs on to its frames limit
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("[velmora:runtime] windowed observe TCP on 127.0.0.1:" + std::to_string(port) +
                       " (reads, touch_*, game commands, queued savestates; no step)\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("observer_savestate_saved path=\"" + state + "\" ok=1\n"), std::string::npos);
  EXPECT_NE(r.out.find("observer_savestate_loaded path=\"" + state + "\" ok=1\n"), std::string::npos);
}

} // namespace
} // namespace velmora
