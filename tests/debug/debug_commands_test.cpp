// The debug server's command table against a machine built in the test:
// argument and error answers, matching order, memory reads by offset and
// by address, the state hash against values computed independently, and
// error texts that stay valid JSON.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "debug/debug_commands.hpp"
#include "debug/diagnostic_operations.hpp"
#include "debug/json_reader.hpp"
#include "debug/machine_reports.hpp"
#include "gba/gba_bus.hpp"
#include "runtime/clock.hpp"
#include "runtime/insn_trace.hpp"
#include "runtime/runtime_trace.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

class DebugCommandsTest : public ::testing::Test {
protected:
  // The trace is set up through a free function and outlives the fixture, so it is switched off
  // here. Otherwise a test that turns it on would change what a later one reads.
  void TearDown() override { trace_configure({}, false); }

  // Sends one request to a machine with bus, PPU and CPU present. The quit flag is dropped, so
  // tests that care about it call `debug_response` themselves.
  std::string ask(const std::string& line) {
    bool quit = false;
    return debug_response(line, {bus_.get(), ppu_.get(), true}, ops_, quit);
  }

  // The response as a JSON tree (it must be valid JSON).
  JsonValue parsed(const std::string& line) {
    // Goes on after a failed parse, because EXPECT does not end the test; the caller then gets
    // whatever tree the parser left.
    JsonValue v;
    std::string error;
    const std::string response = ask(line);
    EXPECT_TRUE(parse_json(response, v, error)) << response << ": " << error;
    return v;
  }

  // Bus and PPU are new for each test, but `g_cpu` and `g_runtime_clock` are globals that the
  // fixture does not reset. A test that changes them must put them back or leave later tests
  // independent of their values.
  std::unique_ptr<gba::GbaBus> bus_ = std::make_unique<gba::GbaBus>();
  std::unique_ptr<gba::GbaPpu> ppu_ = std::make_unique<gba::GbaPpu>();
  // Starts with no operation wired. A test sets just the callbacks its commands need.
  DebugOperations ops_;
};

// Pastes the message in without escaping it, so it suits texts free of quotes, backslashes and
// control characters. For others, compare the parsed "error" member instead.
std::string error_of(const std::string& message) { return R"({"ok":false,"error":")" + message + "\"}"; }

TEST_F(DebugCommandsTest, AnswersMissingArgumentsAndMissingOperations) {
  struct Case {
    const char* line;
    const char* error;
  };
  // Nothing is wired here, so each row ends in an error answer. The two cyc_anchor rows fix the
  // order of the checks: without a pc the missing argument is named, and only with one does the
  // missing callback show. "frames" is unknown although it begins with the valid name "frame", so
  // names must match in full.
  const Case cases[] = {
      {R"({"cmd":"run_frames","n":1})", "step callback not wired"},
      {R"({"cmd":"step"})", "step callback not wired"},
      {R"({"cmd":"step_to_vblank"})", "step callback not wired"},
      {R"({"cmd":"step_inst"})", "step_inst callback not wired"},
      {R"({"cmd":"continue"})", "continue callback not wired"},
      {R"({"cmd":"pause"})", "pause callback not wired"},
      {R"({"cmd":"run_status"})", "no run_status"},
      {R"({"cmd":"read_ewram","addr":0})", "missing addr/len"},
      {R"({"cmd":"read_oam","len":4})", "missing addr/len"},
      {R"({"cmd":"set_keyinput"})", "missing value"},
      {R"({"cmd":"set_break_pc"})", "missing value"},
      {R"({"cmd":"symbol"})", "missing addr"},
      {R"({"cmd":"cyc_anchor"})", "missing pc"},
      {R"({"cmd":"cyc_anchor","pc":4})", "cyc_anchor callback not wired"},
      {R"({"cmd":"runtime_trace"})", "runtime trace unavailable"},
      {R"({"cmd":"m4a_dump"})", "m4a_dump callback not wired"},
      {R"({"cmd":"misses"})", "misses_query callback not wired"},
      {R"({"cmd":"savestate_save","path":"a.state"})", "savestate_save callback not wired"},
      {R"({"cmd":"savestate_load","path":"a.state"})", "savestate_load callback not wired"},
      {R"({"cmd":"fp_save","path":"a.fp"})", "fp_save callback not wired (insn fingerprinting unavailable)"},
      {R"({"cmd":"fly"})", "unknown command"},
      {R"({"cmd":"frames"})", "unknown command"},
      {R"({"note":"ping"})", "missing cmd"},
      {R"({"cmd":["ping"]})", "cmd must be a string"},
      {"", "request is not a JSON object: unexpected end at offset 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ask(c.line), error_of(c.error)) << c.line;
  }
}

TEST_F(DebugCommandsTest, RunFramesChecksItsCountAndStopsWhenTheMachineCannotGoOn) {
  // The callback succeeds three times and then fails. The request for 2 frames uses two of these,
  // so the later request for 5 completes one frame, fails on the next and answers "frames":1 with
  // ok false.
  int frames_left = 3;
  ops_.run_frame = [&] { return frames_left-- > 0; };
  EXPECT_EQ(ask(R"({"cmd":"run_frames"})"), error_of("missing n"));
  // One above the upper bound. Had this request run any frames, the counts expected below would no
  // longer fit.
  EXPECT_EQ(ask(R"({"cmd":"run_frames","n":1000001})"),
            error_of("n must be a whole number from 1 to 1000000"));
  // Numbers may also come as strings in hex. "frame" stays 0 because the fake callback does not
  // advance the machine's own frame counter.
  EXPECT_EQ(ask(R"({"cmd":"run_frames","n":"0x2","keyinput":"0x3F7"})"),
            R"({"ok":true,"frames":2,"frame":0})");
  EXPECT_EQ(bus_->io.keyinput(), 0x3F7);
  EXPECT_EQ(ask(R"({"cmd":"run_frames","n":5})"), R"({"ok":false,"frames":1,"frame":0})");
}

// A stop request ends a batch between two frames; the answer says how far
// it got.
TEST_F(DebugCommandsTest, AStopRequestEndsABatchBetweenFrames) {
  int frames = 0;
  // Counts the call and reports success, so a batch here can end early only through the stop
  // request.
  ops_.run_frame = [&] { return ++frames > 0; };
  ops_.stop_requested = [&] { return frames >= 3; };
  // The stop condition becomes true after the third frame, far short of the million asked for. The
  // "stopped" member tells this apart from a machine that could not go on, which also answers ok
  // false.
  EXPECT_EQ(ask(R"({"cmd":"run_frames","n":1000000})"),
            R"({"ok":false,"frames":3,"frame":0,"stopped":true})");
  EXPECT_EQ(frames, 3);
  // With the request withdrawn a batch runs to its end, and the answer has no "stopped" member.
  ops_.stop_requested = [] { return false; };
  EXPECT_EQ(ask(R"({"cmd":"run_frames","n":2})"), R"({"ok":true,"frames":2,"frame":0})");
}

// A count or key value that is not a whole number in range is refused
// with what it must be, and nothing runs and no key changes.
TEST_F(DebugCommandsTest, RefusesBadCountsAndKeysAndDoesNothing) {
  // Counts frames so that the loop below can show that a refused request ran none, even where n
  // was good and just the key value was bad.
  int frames = 0;
  ops_.run_frame = [&] { return ++frames > 0; };
  const std::string n_rule = "n must be a whole number from 1 to 1000000";
  const std::string keyinput_rule = "keyinput must be a whole number from 0 to 1023 (0x3FF)";
  const std::string value_rule = "value must be a whole number from 0 to 1023 (0x3FF)";
  struct Case {
    const char* line;
    const std::string& error;
  };
  // The rows cover a sign, plain text, a fraction, an exponent, zero, a hex prefix without digits,
  // null, an array and a number too large for 64 bits. Key values have ten bits, so 1024 (0x400)
  // is the first one refused. Rows with n of 2 and a bad keyinput show that both arguments are
  // checked before the first frame runs.
  const Case cases[] = {
      {R"({"cmd":"run_frames","n":-1})", n_rule},
      {R"({"cmd":"run_frames","n":"abc"})", n_rule},
      {R"({"cmd":"run_frames","n":2.5})", n_rule},
      {R"({"cmd":"run_frames","n":1e3})", n_rule},
      {R"({"cmd":"run_frames","n":0})", n_rule},
      {R"({"cmd":"run_frames","n":"0x"})", n_rule},
      {R"({"cmd":"run_frames","n":null})", n_rule},
      {R"({"cmd":"run_frames","n":[2]})", n_rule},
      {R"({"cmd":"run_frames","n":99999999999999999999999})", n_rule},
      {R"({"cmd":"run_frames","n":2,"keyinput":"zz"})", keyinput_rule},
      {R"({"cmd":"run_frames","n":2,"keyinput":99999})", keyinput_rule},
      {R"({"cmd":"run_frames","n":2,"keyinput":1024})", keyinput_rule},
      {R"({"cmd":"run_frames","n":2,"keyinput":"0x400"})", keyinput_rule},
      {R"({"cmd":"run_frames","n":2,"keyinput":-1})", keyinput_rule},
      {R"({"cmd":"run_frames","n":2,"keyinput":1.5})", keyinput_rule},
      {R"({"cmd":"run_frames","n":2,"keyinput":""})", keyinput_rule},
      {R"({"cmd":"set_keyinput","value":"zz"})", value_rule},
      {R"({"cmd":"set_keyinput","value":99999})", value_rule},
      {R"({"cmd":"set_keyinput","value":-2})", value_rule},
      {R"({"cmd":"set_keyinput","value":true})", value_rule},
  };
  // Sets 341 (0x155), which differs from both 0 and the initial 0x3FF. A refused request that
  // cleared or reset the keys would therefore show in the loop.
  EXPECT_EQ(ask(R"({"cmd":"set_keyinput","value":341})"), R"({"ok":true})");
  for (const Case& c : cases) {
    EXPECT_EQ(ask(c.line), error_of(c.error)) << c.line;
    EXPECT_EQ(frames, 0) << c.line;
    EXPECT_EQ(bus_->io.keyinput(), 341) << c.line;
  }
  // The bounds themselves are taken, in every notation.
  EXPECT_EQ(ask(R"({"cmd":"run_frames","n":1,"keyinput":1023})"), R"({"ok":true,"frames":1,"frame":0})");
  EXPECT_EQ(bus_->io.keyinput(), 0x3FF);
  // Blanks inside the string, around the number, are accepted too.
  EXPECT_EQ(ask(R"({"cmd":"set_keyinput", "value": " 0x0 "})"), R"({"ok":true})");
  EXPECT_EQ(bus_->io.keyinput(), 0);
  EXPECT_EQ(ask(R"({"cmd":"run_frames", "n" : 2})"), R"({"ok":true,"frames":2,"frame":0})");
  // Runs the callback a million times, which stays quick because it just raises a counter.
  EXPECT_EQ(ask(R"({"cmd":"run_frames","n":"1000000"})"), R"({"ok":true,"frames":1000000,"frame":0})");
}

// The command names are found anywhere in a line, so a line that is no
// complete JSON object must not reach the table: it is refused with what
// is wrong, and neither runs, sets nor quits anything.
TEST_F(DebugCommandsTest, RefusesLinesThatAreNotAJsonObject) {
  int frames = 0;
  int paused = 0;
  int pre_handled = 0;
  ops_.run_frame = [&] { return ++frames > 0; };
  ops_.pause = [&](std::string&) { return ++paused > 0; };
  // Returning nullopt passes a request on to the command table. The count shows whether a refused
  // line got as far as this handler, which comes before the table.
  ops_.pre_handler = [&](const JsonValue&) -> std::optional<std::string> {
    ++pre_handled;
    return std::nullopt;
  };
  struct Case {
    const char* line;
    const char* error;
  };
  // Offsets count from 0 and point at the place where parsing failed. The first row is 25
  // characters long, so its missing brace is reported at 25. In the row with 0x10 the 0 at offset
  // 24 is already a whole number, and the x at 25 stands where a comma or brace must follow; hex
  // works only inside a string. The array and the plain string are valid JSON, so their message
  // names no offset.
  const Case cases[] = {
      {R"({"cmd":"run_frames","n":2)", "request is not a JSON object: unexpected end at offset 25"},
      {R"({"cmd":"set_keyinput","value":0)", "request is not a JSON object: unexpected end at offset 31"},
      {R"({"cmd":"quit")", "request is not a JSON object: unexpected end at offset 13"},
      {R"({"cmd":"pause"}})",
       "request is not a JSON object: trailing characters after JSON value at offset 15"},
      {R"(run "run_frames" with "n":2)", "request is not a JSON object: expected value at offset 0"},
      {R"({"cmd":"run_frames","n":0x10})", "request is not a JSON object: expected , or } at offset 25"},
      {R"({"cmd":"quit","note":"unterminated})",
       "request is not a JSON object: unterminated string at offset 35"},
      {R"(["run_frames",{"n":2}])", "request is not a JSON object"},
      {R"("quit")", "request is not a JSON object"},
      {" ", "request is not a JSON object: unexpected end at offset 1"},
  };
  for (const Case& c : cases) {
    bool quit = false;
    // Called directly rather than through `ask`, because the quit flag has to be seen: two of the
    // rows hold a quit command in a broken line.
    EXPECT_EQ(debug_response(c.line, {bus_.get(), ppu_.get(), true}, ops_, quit), error_of(c.error))
        << c.line;
    EXPECT_FALSE(quit) << c.line;
  }
  // The counters only go up, so a sum of zero means that each of them is zero.
  EXPECT_EQ(frames + paused + pre_handled, 0);
  // The keys still have their initial value, though one refused line asked for 0.
  EXPECT_EQ(bus_->io.keyinput(), 0x3FF);
  // The bare word ping stays a request.
  EXPECT_EQ(ask("ping"), R"({"ok":true,"who":"velmora_native"})");
}

// A mode that refuses continue or pause answers its reason, not a run
// state that did not happen.
TEST_F(DebugCommandsTest, RefusedRunControlAnswersItsReason) {
  int resumed = 0;
  // Counts its calls and accepts them. The expected total of 2 shows that "continue" and "resume"
  // reach the same callback.
  ops_.resume = [&](std::string&) { return ++resumed > 0; };
  // Refuses by returning false and leaving its reason in `error`; the answer must carry that text.
  ops_.pause = [](std::string& error) {
    error = "not in this mode";
    return false;
  };
  // A marker text that would be easy to spot. The answers expected below do not contain it, so a
  // successful continue reports its own fixed text.
  ops_.run_status = [] { return std::string("STATUS"); };
  EXPECT_EQ(ask(R"({"cmd":"continue"})"), R"({"ok":true,"run":"running"})");
  EXPECT_EQ(ask(R"({"cmd":"resume"})"), R"({"ok":true,"run":"running"})");
  EXPECT_EQ(resumed, 2);
  EXPECT_EQ(ask(R"({"cmd":"pause"})"), error_of("not in this mode"));
  // Both operations take the same arguments, so the refusing callback can stand in for resume as
  // well.
  ops_.resume = ops_.pause;
  EXPECT_EQ(ask(R"({"cmd":"continue"})"), error_of("not in this mode"));
}

// The command is the request's "cmd" string alone: a command word in
// another member, or a request nested in one, does nothing.
TEST_F(DebugCommandsTest, OnlyTheCmdMemberNamesTheCommand) {
  int frames = 0;
  int paused = 0;
  std::vector<std::string> loaded;
  ops_.run_frame = [&] { return ++frames > 0; };
  ops_.pause = [&](std::string&) { return ++paused > 0; };
  ops_.run_status = [] { return std::string("STATUS"); };
  // Records the path it is given, so the test can tell that "step" arrived as a file name and did
  // not run as a command.
  ops_.load_state = [&](const std::string& path, std::string&) {
    loaded.push_back(path);
    return true;
  };
  struct Case {
    const char* line;
    // A string rather than a char pointer, because some answers are put together at run time. The
    // savestate_load one holds the current R[15], a global whose value may come from an earlier
    // test.
    std::string answer;
  };
  // The rows put command words in another member, in a nested object and in a path. Where the
  // outer object has no "cmd" the answer is "missing cmd", even if a nested object has one.
  const Case cases[] = {
      {R"({"cmd":"run_status","then":"pause"})", "STATUS"},
      {R"({"cmd":"frame","note":"quit"})", R"({"ok":true,"frame":0})"},
      {R"({"note":"quit","x":"run_frames","n":5})", error_of("missing cmd")},
      {R"({"request":{"cmd":"run_frames","n":2}})", error_of("missing cmd")},
      {R"({"cmd":"ping","then":{"cmd":"quit"}})", R"({"ok":true,"who":"velmora_native"})"},
      {R"({"cmd":"savestate_load","path":"step"})",
       R"({"ok":true,"pc":)" + std::to_string(armv4t::g_cpu.R[15]) + R"(,"frame":0})"},
  };
  for (const Case& c : cases) {
    bool quit = false;
    EXPECT_EQ(debug_response(c.line, {bus_.get(), ppu_.get(), true}, ops_, quit), c.answer) << c.line;
    EXPECT_FALSE(quit) << c.line;
  }
  EXPECT_EQ(frames + paused, 0);
  EXPECT_EQ(loaded, std::vector<std::string>{"step"});
  // Requests the pre-handler leaves alone reach the table.
  ops_.pre_handler = [](const JsonValue& request) -> std::optional<std::string> {
    // An answer given here replaces the one from the table. It looks for a member called "mine",
    // so the second request below, where "mine" is a value, goes on to the ordinary ping.
    return request.find("mine") != nullptr ? std::optional<std::string>("PRE") : std::nullopt;
  };
  EXPECT_EQ(ask(R"({"cmd":"ping","mine":1})"), "PRE");
  EXPECT_EQ(ask(R"({"cmd":"ping","x":"mine"})"), R"({"ok":true,"who":"velmora_native"})");
  bool quit = false;
  // Quit needs no machine, so an empty one is passed. Blanks around the colon do not hide the
  // command.
  debug_response(R"({"cmd" : "quit"})", {}, ops_, quit);
  EXPECT_TRUE(quit);
}

// Addresses, lengths, counts and starts are whole numbers too: a bad one
// is refused with its rule, never read as the digits it starts with.
TEST_F(DebugCommandsTest, RefusesBadAddressesCountsAndStarts) {
  std::vector<std::string> reported;
  // Records that it was called. The list must stay empty through the table, since a bad pc has to
  // be refused before the callback runs.
  ops_.cycle_anchors = [&](const JsonValue&) {
    reported.push_back("cyc_anchor");
    return std::string(R"({"ok":true})");
  };
  const std::string addr_rule = "addr must be a whole number from 0 to 4294967295 (0xFFFFFFFF)";
  const std::string len_rule = "len must be a whole number from 0 to 4294967295 (0xFFFFFFFF)";
  const std::string value_rule = "value must be a whole number from 0 to 4294967295 (0xFFFFFFFF)";
  const std::string pc_rule = "pc must be a whole number from 0 to 4294967295 (0xFFFFFFFF)";
  struct Case {
    const char* line;
    std::string error;
  };
  // Addresses, lengths and pc values have 32 bits, so 4294967296 and "0x1FFFFFFFF" are refused.
  // "12abc" and "0x8000000z" start with good digits and must not be cut short to them. The capture
  // commands have rules of their own: their count names a limit on what is returned, not a largest
  // accepted value.
  const Case cases[] = {
      {R"({"cmd":"read_io","addr":0,"len":"x"})", len_rule},
      {R"({"cmd":"read_io","addr":0,"len":2.5})", len_rule},
      {R"({"cmd":"read_io","addr":-4,"len":2})", addr_rule},
      {R"({"cmd":"read_io","addr":"12abc","len":2})", addr_rule},
      {R"({"cmd":"read_io","addr":4294967296,"len":2})", addr_rule},
      {R"({"cmd":"read_io","addr":null,"len":2})", addr_rule},
      {R"({"cmd":"set_break_pc","value":null})", value_rule},
      {R"({"cmd":"set_break_pc","value":"0x1FFFFFFFF"})", value_rule},
      {R"({"cmd":"set_break_pc","value":1e3})", value_rule},
      {R"({"cmd":"symbol","addr":"0x8000000z"})", addr_rule},
      {R"({"cmd":"symbol","addr":-1})", addr_rule},
      {R"({"cmd":"cyc_anchor","pc":"pc"})", pc_rule},
      {R"({"cmd":"cyc_anchor","pc":8.5})", pc_rule},
      {R"({"cmd":"audio_cap","count":-1})", "count must be a whole number (at most 16384 are returned)"},
      {R"({"cmd":"audio_cap","start":"zz"})", "start must be a whole number"},
      {R"({"cmd":"audio_samples","samples":1.5})",
       "samples must be a whole number (at most 16384 are returned)"},
      {R"({"cmd":"irq_cap","max":[1]})", "max must be a whole number (at most 4096 are returned)"},
      {R"({"cmd":"mmio_cap","count":2,"start":-3})", "start must be a whole number"},
      {R"({"cmd":"audio_trace","count":"0x"})", "count must be a whole number (at most 4096 are returned)"},
  };
  // A known value, so that a refused set_break_pc that still stored something would show after the
  // loop.
  g_runtime_clock.break_pc = 0x1234;
  for (const Case& c : cases) {
    EXPECT_EQ(ask(c.line), error_of(c.error)) << c.line;
  }
  EXPECT_EQ(g_runtime_clock.break_pc, 0x1234u);
  EXPECT_TRUE(reported.empty());
  // Good values in every notation, with blanks around the colon.
  EXPECT_EQ(ask(R"({"cmd":"set_break_pc", "value" : "0xFFFFFFFF"})"), R"({"ok":true})");
  EXPECT_EQ(g_runtime_clock.break_pc, 0xFFFFFFFFu);
  // The answer gives the base in decimal whatever the notation of the request: 0x4000000 is
  // 67108864.
  EXPECT_EQ(ask(R"({"cmd":"read_io", "addr" : "0x4000000", "len" : 1})"),
            R"({"ok":true,"base":67108864,"len":1,"data":"00"})");
  EXPECT_EQ(parsed(R"({"cmd":"symbol","addr" : 4294967295})").find("addr")->number, 4294967295.0);
  EXPECT_EQ(ask(R"({"cmd":"cyc_anchor","pc" : "0x08000000"})"), R"({"ok":true})");
  // This count does not fit in 32 bits and is still accepted, unlike an address, because a count
  // above the limit just returns less. The answer is 0 as nothing has been captured.
  EXPECT_EQ(parsed(R"({"cmd":"irq_cap","count":99999999999})").find("count")->number, 0);
  // Puts the global back, since the fixture does not reset it for later tests.
  g_runtime_clock.break_pc = 0;
}

TEST_F(DebugCommandsTest, ReadsEachRegionByOffsetAndByAddressWithinItsBounds) {
  // Sets one nonzero byte in each region, for most of them at the first or last place where a
  // wrong bound would show. The value is expected in the first or the second byte of a two-byte
  // read, so a read that is off by one gives different hex.
  bus_->ewram()[0x3FFFE] = 0xAB;
  bus_->iwram()[0x10] = 0x5C;
  bus_->io.page()[0x3FF] = 0x7E;
  bus_->palette()[2] = 0x01;
  bus_->vram()[0x17FFF] = 0xFF;
  bus_->oam()[0] = 0x80;
  struct Case {
    const char* command;
    std::uint32_t base, size, offset;
    const char* last_two_hex; // the two bytes ending at offset + 1
  };
  const Case cases[] = {
      {"read_ewram", 0x02000000, 0x40000, 0x3FFFE, "ab00"}, {"read_iwram", 0x03000000, 0x8000, 0x10, "5c00"},
      {"read_io", 0x04000000, 0x400, 0x3FE, "007e"},        {"read_pal", 0x05000000, 0x400, 2, "0100"},
      {"read_vram", 0x06000000, 0x18000, 0x17FFE, "00ff"},  {"read_oam", 0x07000000, 0x400, 0, "8000"},
  };
  for (const Case& c : cases) {
    // Leaves the object open; each request below adds its own address, length and closing brace.
    const std::string cmd = std::string(R"({"cmd":")") + c.command + "\"";
    // The answer gives the full address for either form of request. Palette offset 2, for example,
    // gives 0x05000002, written as 83886082.
    const std::string expected = R"({"ok":true,"base":)" + std::to_string(c.base + c.offset) +
                                 R"(,"len":2,"data":")" + c.last_two_hex + "\"}";
    EXPECT_EQ(ask(cmd + R"(,"addr":)" + std::to_string(c.offset) + R"(,"len":2})"), expected) << c.command;
    // The same two bytes asked for by full address must give the very same answer as by offset.
    EXPECT_EQ(ask(cmd + R"(,"addr":)" + std::to_string(c.base + c.offset) + R"(,"len":2})"), expected);
    // The whole region, and one byte past it either way.
    EXPECT_EQ(parsed(cmd + R"(,"addr":0,"len":)" + std::to_string(c.size) + "}").find("data")->text.size(),
              2u * c.size);
    // A full-size read that starts at 1 would end one byte past the region, so it is refused as a
    // whole and not shortened.
    EXPECT_EQ(ask(cmd + R"(,"addr":1,"len":)" + std::to_string(c.size) + "}"), error_of("out of range"));
    // The first address after the region, such as 0x07000400 for read_oam.
    EXPECT_EQ(ask(cmd + R"(,"addr":)" + std::to_string(c.base + c.size) + R"(,"len":1})"),
              error_of("out of range"));
    // This length is the largest that passes the number check, so the region bound has to refuse
    // it. The next one, 2^64 - 1, already fails the number check and gets the other error.
    EXPECT_EQ(ask(cmd + R"(,"addr":0,"len":4294967295})"), error_of("out of range"));
    EXPECT_EQ(ask(cmd + R"(,"addr":0,"len":18446744073709551615})"),
              error_of("len must be a whole number from 0 to 4294967295 (0xFFFFFFFF)"));
  }
}

TEST_F(DebugCommandsTest, StateHashMatchesAnIndependentComputation) {
  // FNV-1a from 0x14650FB0739D0383 over zeroed memories, and the combined
  // value over the five hashes and the cycle count (computed separately).
  EXPECT_EQ(state_hash({}), 0x14650FB0739D0383ull);
  const std::uint8_t a[] = {'a'};
  // One round by hand: the start ends in 0x0383, and XOR with 0x61 makes that 0x03E2. Multiplying
  // by the FNV prime 0x100000001B3 gives 0x03E2 * 0x01B3 = 0x69906 for the low part, which matches
  // the final 9906.
  EXPECT_EQ(state_hash(a), 0x44bd8ad473cd9906ull);
  // The palette and OAM hashes are equal because both regions are 0x400 zero bytes. The strings
  // pin the exact output, including the order of the members and the leading zeros of the hex.
  EXPECT_EQ(state_hash_response(*bus_, 1234),
            R"({"ok":true,"cycles":1234,"iwram":"1d08ce74c4230383","ewram":"2469b722f7cd0383",)"
            R"("vram":"c6ba2821652f0383","pal":"c8a6259ce7a13383","oam":"c8a6259ce7a13383",)"
            R"("hash":"a26c57ee09e1ca42"})");
  // Changes the last byte of OAM, so a hash that stopped short of the end would miss it. The
  // palette hash must stay as it was.
  bus_->oam()[1023] = 1;
  const JsonValue changed = parsed(R"({"cmd":"state_hash"})");
  EXPECT_EQ(changed.find("pal")->text, "c8a6259ce7a13383");
  EXPECT_NE(changed.find("oam")->text, "c8a6259ce7a13383");
}

TEST_F(DebugCommandsTest, OperationErrorsStayValidJson) {
  // The message holds backslashes, quotes and a newline, which would break the answer if they were
  // not escaped.
  ops_.save_state = [](const std::string&, std::string& error) {
    error = "cannot write C:\\saves\\\"quoted\".state\n";
    return false;
  };
  // Fails without giving a reason, so the answer has to fall back on a general text.
  ops_.load_state = [](const std::string&, std::string&) { return false; };
  const JsonValue saved = parsed(R"({"cmd":"savestate_save","path":"C:\\saves\\\"quoted\".state"})");
  // Parsing undoes the escaping, so the comparison is with the original message.
  EXPECT_EQ(saved.find("error")->text, "cannot write C:\\saves\\\"quoted\".state\n");
  EXPECT_EQ(ask(R"({"cmd":"savestate_load","path":"x"})"), error_of("savestate_load failed"));
  // An empty path counts as a missing one and is answered before the callback is tried.
  EXPECT_EQ(ask(R"({"cmd":"savestate_load","path":""})"), error_of("missing path"));
}

TEST_F(DebugCommandsTest, ReadsWaitForTheGuestAndReportWhenItCannotBeReached) {
  bool reachable = false;
  int reads = 0;
  // Stands in for the gate that parks the guest: it either refuses with a reason, leaving `read`
  // uncalled, or runs it once and counts it.
  ops_.with_guest = [&](const std::function<void()>& read, std::string& error) {
    if (!reachable) {
      error = "core not parked";
      return false;
    }
    ++reads;
    read();
    return true;
  };
  // set_keyinput is in the list as well: it writes to the machine and so has to wait for the guest
  // just like the reads.
  for (const char* line :
       {R"({"cmd":"registers"})", R"({"cmd":"screenshot"})", R"({"cmd":"state_hash"})",
        R"({"cmd":"read_iwram","addr":0,"len":1})", R"({"cmd":"set_keyinput","value":1})"}) {
    EXPECT_EQ(ask(line), error_of("core not parked")) << line;
  }
  reachable = true;
  const JsonValue shot = parsed(R"({"cmd":"screenshot"})");
  EXPECT_EQ(shot.find("w")->number, 240);
  EXPECT_EQ(shot.find("h")->number, 160);
  // Three bytes a pixel and two hex digits a byte: 240 * 160 * 3 * 2 = 230400 characters.
  EXPECT_EQ(shot.find("data")->text.size(), 240u * 160 * 3 * 2);
  // The whole screenshot is taken in a single visit to the guest, and the refused requests above
  // did not count.
  EXPECT_EQ(reads, 1);
}

TEST_F(DebugCommandsTest, ReportsAreWellFormed) {
  // No operation is wired and nothing has been captured, yet each of these reports must still
  // answer ok.
  for (const char* line : {R"({"cmd":"registers"})", R"({"cmd":"counters"})", R"({"cmd":"ppu_state"})",
                           R"({"cmd":"audio_state"})", R"({"cmd":"audio_samples","samples":8})",
                           R"({"cmd":"audio_cap","count":3})", R"({"cmd":"audio_trace"})",
                           R"({"cmd":"irq_cap"})", R"({"cmd":"mmio_cap"})", R"({"cmd":"matrix_state"})",
                           R"({"cmd":"symbol","addr":16})", R"({"cmd":"frame"})"}) {
    const JsonValue v = parsed(line);
    // Has to be an ASSERT, because the next line follows the pointer.
    ASSERT_NE(v.find("ok"), nullptr) << line;
    EXPECT_TRUE(v.find("ok")->boolean) << line;
  }
  // 39 members in total, the first being "ok". Adding a member to the report means changing this
  // sum.
  EXPECT_EQ(parsed(R"({"cmd":"ppu_state"})").members.size(), 1u + 4 + 12 + 12 + 10);
  EXPECT_EQ(parsed(R"({"cmd":"matrix_state"})").find("mappings")->items.size(), 16u);
}

TEST_F(DebugCommandsTest, MissingMachinePartsAreNamed) {
  bool quit = false;
  // The arguments are good, so the missing bus is what gets named. The two requests below take
  // away the PPU and then the CPU in the same way.
  EXPECT_EQ(debug_response(R"({"cmd":"read_pal","addr":0,"len":1})", {}, ops_, quit),
            error_of("bus unavailable"));
  EXPECT_EQ(debug_response(R"({"cmd":"screenshot"})", {bus_.get(), nullptr, true}, ops_, quit),
            error_of("ppu unavailable"));
  EXPECT_EQ(debug_response(R"({"cmd":"registers"})", {bus_.get(), ppu_.get(), false}, ops_, quit),
            error_of("cpu unavailable"));
}

// The runtime trace, the cycle anchors and the fingerprint file, as every
// debug mode wires them.
TEST_F(DebugCommandsTest, DiagnosticReportsReadTheTraces) {
  add_diagnostic_operations(ops_, *bus_);
  // A trace that is wired but switched off answers with no entries, while an unwired one answers
  // "runtime trace unavailable".
  const JsonValue off = parsed(R"({"cmd":"runtime_trace"})");
  EXPECT_FALSE(off.find("enabled")->boolean);
  EXPECT_EQ(off.find("count")->number, 0);

  RuntimeTraceConfig on;
  on.enabled = true;
  trace_configure(on, true);
  // Set before the events, because `runtime_trace_event` is not given R13 and the entries must
  // still show it.
  armv4t::g_cpu.R[13] = 0x03007F00;
  // Makes five branch events and five instruction samples. The sampled R15 alternates between
  // 0x08000010 for even i and 0x08000014 for odd i, while the cycle count goes from 100 to 104.
  // The samples at 0x08000014 are thus i = 1 and 3, at cycles 101 and 103.
  for (std::uint32_t i = 0; i < 5; ++i) {
    runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x08000000 + 4 * i, 0x08000100, i, 0);
    armv4t::g_cpu.R[15] = 0x08000010 + 4 * (i % 2);
    g_runtime_clock.cycles_elapsed = 100 + i;
    insn_sample();
  }
  const JsonValue trace = parsed(R"({"cmd":"runtime_trace","count":2})");
  EXPECT_TRUE(trace.find("enabled")->boolean);
  ASSERT_EQ(trace.find("entries")->items.size(), 2u);
  // The entries run from older to newer, so the last of the two is event 5. It was made with i =
  // 4, hence pc 0x08000000 + 16.
  const JsonValue& newest = trace.find("entries")->items[1];
  EXPECT_EQ(newest.find("seq")->number, 5);
  EXPECT_EQ(newest.find("kind")->number, RUNTIME_TRACE_BRANCH);
  EXPECT_EQ(newest.find("pc")->number, 0x08000010);
  EXPECT_EQ(newest.find("addr")->number, 0x08000100);
  EXPECT_EQ(newest.find("r13")->number, 0x03007F00);

  // 134217748 is 0x08000014. "fp_count" covers the five samples taken, while "cyc" lists just the
  // two at this pc.
  const JsonValue anchors = parsed(R"({"cmd":"cyc_anchor","pc":134217748,"hits":8})");
  EXPECT_TRUE(anchors.find("armed")->boolean);
  EXPECT_EQ(anchors.find("fp_count")->number, 5);
  ASSERT_EQ(anchors.find("cyc")->items.size(), 2u) << "the samples at 0x08000014";
  EXPECT_EQ(anchors.find("cyc")->items[0].number, 101);
  EXPECT_EQ(anchors.find("cyc")->items[1].number, 103);

  test::TempDir dir;
  // Quoted for JSON: a Windows path holds backslashes.
  EXPECT_EQ(ask(R"({"cmd":"fp_save","path":)" + json_quote(dir.str("fp.bin")) + "}"),
            R"({"ok":true,"count":5})");
  // 16 bytes plus 80 for each of the five samples, 416 in all.
  EXPECT_EQ(test::read_bytes(dir.path() / "fp.bin").size(), 16u + 5 * 80);
  // The path names a folder. The error repeats that path, which may need escaping, so the answer
  // is parsed before it is compared.
  const JsonValue refused = parsed(R"({"cmd":"fp_save","path":)" + json_quote(dir.str()) + "}");
  EXPECT_FALSE(refused.find("ok")->boolean);
  EXPECT_EQ(refused.find("error")->text, dir.str() + " is not a regular file");
  // Only a new file or an earlier fingerprint file is replaced.
  const std::string notes = dir.write_text("notes.txt", "notes\n");
  EXPECT_EQ(
      parsed(R"({"cmd":"fp_save","path":)" + json_quote(notes) + "}").find("error")->text,
      notes + " is no fingerprint file: a requested fingerprint replaces only an earlier one or makes a new "
              "file");
  // The refusal must come before the file is opened for writing, or the notes would already be
  // gone.
  EXPECT_EQ(test::read_text(notes), "notes\n");
  // The same path as the first save: an earlier fingerprint file may be replaced.
  EXPECT_EQ(ask(R"({"cmd":"fp_save","path":)" + json_quote(dir.str("fp.bin")) + "}"),
            R"({"ok":true,"count":5})");

  EXPECT_EQ(ask(R"({"cmd":"m4a_detect"})"), R"({"ok":true,"sigs":[]})") << "no ROM, no driver";
  EXPECT_FALSE(parsed(R"({"cmd":"m4a_dump"})").find("live")->boolean);
}

} // namespace
} // namespace velmora
