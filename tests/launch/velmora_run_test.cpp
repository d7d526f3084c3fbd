// velmora-run as a developer starts it: the public test ROMs on our BIOS
// and on the replacement BIOS, the picture ROMs, and its error lines.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <future>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <tuple>

#include "bmp_bytes.hpp"
#include "captured_output.hpp"
#include "csv_rows.hpp"
#include "environment.hpp"
#include "game/capture_clip_reader.hpp"
#include "launch/developer_run.hpp"
#include "queued_keys.hpp"
#include "subprocess.hpp"
#include "support/digest.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

const std::filesystem::path kShared = TESSALY_SHARED_DIR;
const std::filesystem::path kTestRoms = kShared / "testroms";

test::ProcessResult velmora_run(std::vector<std::string> args) {
  args.insert(args.begin(), VELMORA_RUN_BINARY);
  return test::run_process({VELMORA_RUN_BINARY, args, "", {}});
}

// Standard output without the run_stats line, whose speed figures differ
// from run to run.
std::string without_run_stats(const std::string& out) {
  std::string kept;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("run_stats ", 0) != 0) {
      kept += line + "\n";
    }
  }
  return kept;
}

// The value of register `n` from the "cpu" line.
std::uint32_t reported_register(const std::string& out, int n) {
  const std::regex pattern(" r" + std::to_string(n) + "=0x([0-9a-f]{8})");
  std::smatch match;
  if (!std::regex_search(out, match, pattern)) {
    return 0xDEADDEAD;
  }
  return static_cast<std::uint32_t>(std::stoul(match[1].str(), nullptr, 16));
}

struct ConformanceCase {
  const char* rom;
  int result_register;
  const char* bios; // file in ../shared/bios, or nullptr for our own
};

void PrintTo(const ConformanceCase& c, std::ostream* os) {
  *os << c.rom << (c.bios ? " replacement" : " minimal");
}

class ConformanceRoms : public ::testing::TestWithParam<ConformanceCase> {};

TEST_P(ConformanceRoms, ReachNoFailedTest) {
  const ConformanceCase& c = GetParam();
  const std::filesystem::path rom = kTestRoms / c.rom;
  if (!std::filesystem::exists(rom)) {
    GTEST_SKIP() << "test ROMs not available";
  }
  std::vector<std::string> args = {"--rom", rom.string(), "--frames", "400", "--quiet"};
  if (c.bios != nullptr) {
    const std::filesystem::path bios = kShared / "bios" / c.bios;
    if (!std::filesystem::exists(bios)) {
      GTEST_SKIP() << "no BIOS image at " << bios;
    }
    args.insert(args.end(), {"--bios", bios.string()});
  }
  const auto r = velmora_run(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(reported_register(r.out, c.result_register), 0u) << r.out;
}

std::vector<ConformanceCase> conformance_cases() {
  std::vector<ConformanceCase> cases;
  for (const char* bios : {static_cast<const char*>(nullptr), "replacement-bios.bin"}) {
    cases.push_back({"arm.gba", 12, bios});
    cases.push_back({"thumb.gba", 7, bios});
    cases.push_back({"memory.gba", 12, bios});
    cases.push_back({"nes.gba", 12, bios});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(TestRoms, ConformanceRoms, ::testing::ValuesIn(conformance_cases()),
                         [](const ::testing::TestParamInfo<ConformanceCase>& param) {
                           std::string name = param.param.rom;
                           name = name.substr(0, name.find('.'));
                           return name + (param.param.bios != nullptr ? "_replacement" : "_minimal");
                         });

class SaveRoms : public ::testing::TestWithParam<const char*> {};

// Each save ROM runs twice on one save file: the second run loads what the
// first wrote and passes again.
TEST_P(SaveRoms, PassTwiceOnTheSameSaveFile) {
  const std::filesystem::path rom = kTestRoms / (std::string(GetParam()) + ".gba");
  if (!std::filesystem::exists(rom)) {
    GTEST_SKIP() << "test ROMs not available";
  }
  test::TempDir dir;
  const std::string save = dir.str("game.sav");
  const auto first = velmora_run({"--rom", rom.string(), "--frames", "120", "--save", save});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(reported_register(first.out, 12), 0u) << first.out;
  const bool has_medium = std::string(GetParam()) != "none";
  EXPECT_EQ(std::filesystem::exists(save), has_medium);
  if (!has_medium) {
    return;
  }
  const auto written = test::read_bytes(save); // (the Flash ROMs end by erasing what they wrote)
  const auto second = velmora_run({"--rom", rom.string(), "--frames", "120", "--save", save});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_NE(second.out.find("save_loaded path=\"" + save + "\" size=" + std::to_string(written.size())),
            std::string::npos)
      << second.out;
  EXPECT_EQ(reported_register(second.out, 12), 0u) << second.out;
}

INSTANTIATE_TEST_SUITE_P(TestRoms, SaveRoms, ::testing::Values("sram", "flash64", "flash128", "none"));

// The final picture of a picture ROM, read back from a BMP dump.
struct Picture {
  std::vector<std::uint8_t> bmp;
  // R, G, B of GBA pixel (x, y).
  std::array<int, 3> at(int x, int y) const {
    const std::size_t row = 54 + static_cast<std::size_t>(159 - y) * 720 + static_cast<std::size_t>(x) * 3;
    return {bmp[row + 2], bmp[row + 1], bmp[row]};
  }
};

Picture run_picture(const char* rom_name) {
  test::TempDir dir;
  const auto r = velmora_run({"--rom", (kTestRoms / rom_name).string(), "--frames", "10", "--quiet",
                              "--dump-bmp", dir.str("frame.bmp")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return {test::read_bytes(dir.path() / "frame.bmp")};
}

TEST(PictureRoms, HelloWorldIsWhiteTextOnBlack) {
  if (!std::filesystem::exists(kTestRoms / "hello.gba")) {
    GTEST_SKIP() << "test ROMs not available";
  }
  const Picture p = run_picture("hello.gba");
  ASSERT_EQ(p.bmp.size(), 115254u);
  int white = 0;
  for (int y = 76; y < 84; ++y) {
    for (int x = 72; x < 168; ++x) {
      white += p.at(x, y) == std::array<int, 3>{255, 255, 255} ? 1 : 0;
    }
  }
  EXPECT_GT(white, 100);
  EXPECT_EQ(p.at(10, 10), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(p.at(200, 150), (std::array<int, 3>{0, 0, 0}));
}

TEST(PictureRoms, ShadesAreABlueGradient) {
  if (!std::filesystem::exists(kTestRoms / "shades.gba")) {
    GTEST_SKIP() << "test ROMs not available";
  }
  const Picture p = run_picture("shades.gba");
  int previous = -1, steps = 0;
  for (int x = 0; x < 240; ++x) {
    const auto c = p.at(x, 80);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 0);
    ASSERT_GE(c[2], previous) << "blue falls at x=" << x;
    steps += c[2] > previous ? 1 : 0;
    previous = c[2];
  }
  // Palette entries of blue 0, 2, 4 ..., two map columns each; the 240
  // visible columns show fifteen of them, up to blue 28.
  EXPECT_EQ(steps, 15);
  EXPECT_EQ(p.at(239, 80)[2], (28 << 3) | (28 >> 2));
  EXPECT_EQ(p.at(0, 0), p.at(0, 159)); // the same in every row
}

TEST(PictureRoms, StripesAlternate) {
  if (!std::filesystem::exists(kTestRoms / "stripes.gba")) {
    GTEST_SKIP() << "test ROMs not available";
  }
  const Picture p = run_picture("stripes.gba");
  int changes = 0;
  for (int x = 1; x < 240; ++x) {
    changes += p.at(x, 50) != p.at(x - 1, 50) ? 1 : 0;
    EXPECT_EQ(p.at(x, 50), p.at(x, 120)) << "stripes are vertical";
  }
  EXPECT_GE(changes, 8);
}

// A ROM whose entry branches to a branch-to-self at 0x080000C0.
std::string write_spin_rom(test::TempDir& dir) {
  std::vector<std::uint8_t> rom(0x100, 0);
  const std::uint8_t entry[4] = {0x2E, 0x00, 0x00, 0xEA};
  std::copy(entry, entry + 4, rom.begin());
  rom[178] = 0x96;
  const std::uint8_t spin[4] = {0xFE, 0xFF, 0xFF, 0xEA};
  std::copy(spin, spin + 4, rom.begin() + 0xC0);
  return dir.write("spin.gba", rom);
}

TEST(VelmoraRun, ReportsTheRunAndTheFinalState) {
  test::TempDir dir;
  const std::string path = write_spin_rom(dir);
  const auto r = velmora_run({"--rom", path, "--frames", "2", "--dump-ewram", dir.str("ewram.bin")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("bios_boot=HLE (intro skipped)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nfinal_pc=0x080000c0 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" r15=0x080000c0 cpsr=0x0000001f\n"), std::string::npos) << r.out;
  // A black frame: 240 x 160 x 3 zero bytes.
  EXPECT_NE(r.out.find("frame_sha1=ab8b535b8db238d66a5ee26c395f9623a2a4d1b1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("run_stats frames=2 seconds="), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "ewram.bin"), 262144u);
}

// tests/persist/data/demo_frame150.state was written by an earlier build
// (before the I/O page was split into its units) with
//   velmora-run --rom demo.gba --frames 200 --save-state-at 150:demo_frame150.state --replay keys
// (keys: 0 none, 20 right, 60 left and A, 100 none, 130 down). That build,
// loading it and running 60 frames, ended as pinned here. Old states must
// keep loading into the very same machine. (A change to demo/demo.s makes
// the state refuse the ROM: write it anew with the build before the change.)
TEST(VelmoraRun, AStateWrittenByAnEarlierBuildResumesTheSameMachine) {
  const auto r =
      velmora_run({"--rom", TESSALY_DEMO_ROM, "--load-state",
                   std::string(TESTS_SOURCE_DIR) + "/persist/data/demo_frame150.state", "--frames", "60"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\nfinal_pc=0x0800025c unmapped=0 io_unhandled=0 steps=4924891 cycles=58904386 "
                       "ppu_vcount=160 ppu_frames=209 "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\ncpu r0=0x0000009f r1=0x00000000 r2=0x0000000a r3=0x00000000 r4=0x04000000 "
                       "r5=0x07000060 r6=0x03000000 r7=0x000000d1 r8=0xfffffc00 r9=0x00000000 r10=0x00000000 "
                       "r11=0x00000000 r12=0x00000000 r13=0x03007f00 r14=0x0800038c r15=0x0800025c "
                       "cpsr=0x8000001f\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("frame_sha1=1a6543daf8001f7c5e28c414556fc5886ec9d90c\n"), std::string::npos) << r.out;
}

// A game-like ROM (interrupts, DMA, timers, sound, HALT in the BIOS) with
// its end-of-run state pinned: any change to when the machine does what
// shows up in the steps, the cycles or the picture.
TEST(VelmoraRun, BusyRomTimingStaysPut) {
  const auto r = velmora_run({"--rom", BUSY_GAME_ROM, "--frames", "60"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\nfinal_pc=0x000001d4 unmapped=0 io_unhandled=0 steps=117454 cycles=16771957 "
                       "ppu_vcount=161 ppu_frames=59 "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("frame_sha1=cbe2bccf7c658bf2dd61f16da55c474adea35ebf\n"), std::string::npos) << r.out;
}

// A repeating HBlank DMA of 65536 words outlasts frames: each transfer runs
// once, the lines it spans pass without restarting it, and the run still
// ends on the VBlank of its last frame.
TEST(VelmoraRun, ARunawayHBlankDmaEndsOnItsLastFrame) {
  for (const int frames : {1, 10}) {
    const auto r = velmora_run({"--rom", RUNAWAY_DMA_ROM, "--frames", std::to_string(frames)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("run_stats frames=" + std::to_string(frames) + " "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" ppu_frames=" + std::to_string(frames - 1) + " "), std::string::npos) << r.out;
  }
}

// An undefined instruction ends the run at once, but what the game saved
// just before is on the disk, and the run says where.
TEST(VelmoraRun, AFatalInstructionKeepsTheBatterySave) {
  test::TempDir dir;
  const std::string save = dir.str("game.sav");
  const auto r = velmora_run({"--rom", FATAL_AFTER_SAVE_ROM, "--frames", "10", "--save", save});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("[velmora:runtime] fatal: battery save written to " + save + "\n"), std::string::npos)
      << r.err;
  const std::vector<std::uint8_t> bytes = test::read_bytes(save);
  ASSERT_EQ(bytes.size(), 32768u);
  EXPECT_EQ(bytes[0], 0x5A);
  EXPECT_EQ(bytes[1], 0xA5);
  EXPECT_FALSE(std::filesystem::exists(save + ".tmp"));
}

// A stop signal ends a run without a window as its frame limit would: the
// save holds what the guest wrote last, and the end-of-run lines follow.
TEST(VelmoraRun, StopSignalsEndAHeadlessRunCleanly) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    test::TempDir dir;
    const std::string save = dir.str("game.sav");
    const test::ProcessRun run{VELMORA_RUN_BINARY,
                               {VELMORA_RUN_BINARY, "--rom", SAVE_EACH_FRAME_ROM, "--frames", "100000000",
                                "--save", save, "--dump-ewram", dir.str("ewram.bin")},
                               "",
                               {}};
    const auto signal_when_saving = [&](int pid, const std::string&) {
      // Wait for the periodic flush (after 60 frames): the run is under way.
      for (int i = 0; i < 6000 && !std::filesystem::exists(save); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ::kill(pid, signal_number);
    };
    const auto r = test::run_process(run, signal_when_saving);
    EXPECT_EQ(r.exit_code, 128 + signal_number) << r.err;
    EXPECT_NE(r.err.find("[velmora:runtime] run stopped by SIG"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("run_stats frames="), std::string::npos) << r.out;
    const std::vector<std::uint8_t> saved = test::read_bytes(save);
    const std::vector<std::uint8_t> ewram = test::read_bytes(dir.path() / "ewram.bin");
    ASSERT_FALSE(saved.empty());
    ASSERT_FALSE(ewram.empty());
    EXPECT_EQ(saved[0], ewram[0]); // the frame count the guest wrote last
  }
}

// A stop signal ends a windowed run as closing its window does: the suspend
// state and its marker are written beside the ROM (and load again), and
// the run exits as a headless one would.
TEST(VelmoraRun, StopSignalsEndAWindowedRunWithTheSuspendState) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    test::TempDir dir;
    const std::string rom = write_spin_rom(dir);
    const test::ProcessRun run{VELMORA_RUN_BINARY,
                               {VELMORA_RUN_BINARY, "--rom", rom, "--window", "--quiet"},
                               "",
                               {{"SDL_AUDIODRIVER", "dummy"}, {"VELMORA_ASSIST_SCRIPT", "2:fast_off"}}};
    const auto signal_when_running = [&](int pid, const std::string& out_path) {
      // The scripted event is printed from inside the frame loop.
      for (int i = 0; i < 6000 && test::read_text(out_path).find("assist_script_event") == std::string::npos;
           ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ::kill(pid, signal_number);
    };
    const auto r = test::run_process(run, signal_when_running);
    EXPECT_EQ(r.exit_code, 128 + signal_number) << r.err;
    const std::string state = dir.str("spin.suspend.state");
    EXPECT_NE(r.err.find("[velmora:runtime] terminating: save=flushed suspend_state=" + state + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[velmora:runtime] run stopped by SIG"), std::string::npos) << r.err;
    const std::string marker = test::read_text(dir.path() / "spin.suspend.pending");
    EXPECT_TRUE(std::regex_match(marker, std::regex("[0-9]+\n"))) << marker;
    const auto resumed = velmora_run({"--rom", rom, "--frames", "1", "--load-state", state});
    EXPECT_EQ(resumed.exit_code, 0) << resumed.err;
  }
}

// The lines a run ends with, without the timing of the run.
std::string end_state(const std::string& out) {
  std::string lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("final_pc=", 0) == 0 || line.rfind("cpu ", 0) == 0 || line.rfind("frame_sha1=", 0) == 0 ||
        line.rfind("pal_nonzero=", 0) == 0) {
      lines += line + "\n";
    }
  }
  return lines;
}

TEST(VelmoraRun, ASavestateResumesInAnotherProcessExactly) {
  test::TempDir dir;
  const std::string state = dir.str("busy.state");
  const auto whole =
      velmora_run({"--rom", BUSY_GAME_ROM, "--frames", "40", "--save-state-at", "25:" + state});
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  EXPECT_NE(whole.out.find("savestate_saved path=\"" + state + "\" frame="), std::string::npos) << whole.out;
  const auto plain = velmora_run({"--rom", BUSY_GAME_ROM, "--frames", "40"});
  EXPECT_EQ(end_state(whole.out), end_state(plain.out)) << "saving changed the run";
  const auto resumed = velmora_run({"--rom", BUSY_GAME_ROM, "--frames", "15", "--load-state", state});
  ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("savestate_loaded path=\"" + state + "\" pc=0x"), std::string::npos)
      << resumed.out;
  EXPECT_FALSE(end_state(resumed.out).empty());
  EXPECT_EQ(end_state(resumed.out), end_state(whole.out));

  const auto missing =
      velmora_run({"--rom", BUSY_GAME_ROM, "--frames", "1", "--load-state", dir.str("none")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("[velmora:runtime] --load-state \"" + dir.str("none") +
                             "\" failed: snapshot: cannot open for read: " + dir.str("none") + "\n"),
            std::string::npos)
      << missing.err;
  const auto bad = velmora_run({"--rom", BUSY_GAME_ROM, "--frames", "1", "--save-state-at", "x:" + state});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err, "velmora-run: invalid --save-state-at value (FRAME:PATH, FRAME from 1)\n");
}

// A savestate damaged on the disk is refused with a line that says where,
// and the run fails instead of starting from a machine that never existed.
TEST(VelmoraRun, ADamagedSavestateIsRefused) {
  test::TempDir dir;
  const std::string state = dir.str("busy.state");
  const auto saved =
      velmora_run({"--rom", BUSY_GAME_ROM, "--frames", "10", "--quiet", "--save-state-at", "5:" + state});
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  std::vector<std::uint8_t> bytes = test::read_bytes(state);
  bytes.at(bytes.size() / 2) ^= 0x01; // in the bus section's memories
  dir.write("busy.state", bytes);
  const auto r = velmora_run({"--rom", BUSY_GAME_ROM, "--frames", "1", "--load-state", state});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("[velmora:runtime] --load-state \"" + state +
                       "\" failed: snapshot: section BUS0 is damaged (checksum mismatch)\n"),
            std::string::npos)
      << r.err;
}

// A savestate --save-state-at cannot write fails the run with the reason,
// as a battery save that cannot be written does, and leaves nothing behind.
TEST(VelmoraRun, ASaveStateAtThatCannotBeWrittenExitsOne) {
  test::TempDir dir;
  const std::string missing = dir.str("missing-folder/busy.state");
  const std::string full = dir.str("full.state");
  const struct {
    std::string path;
    std::string limit; // shell commands before the run
    std::string reason;
  } cases[] = {
      {missing, "", "snapshot: cannot open for write: " + missing},
      {"/dev/null", "", "snapshot: /dev/null is not a regular file"},
      // A file size limit stands in for a full disk: writes past 100 KiB fail.
      {full, "ulimit -f 200; trap '' XFSZ; ", "snapshot: write failed: " + full},
  };
  for (const auto& c : cases) {
    const auto r =
        test::run_process({"/bin/sh",
                           {"sh", "-c", c.limit + "exec \"$0\" \"$@\"", VELMORA_RUN_BINARY, "--rom",
                            BUSY_GAME_ROM, "--frames", "10", "--save-state-at", "5:" + c.path},
                           "",
                           {}});
    EXPECT_EQ(r.exit_code, 1) << c.path << ": " << r.err;
    EXPECT_NE(r.err.find("[velmora:runtime] --save-state-at failed: " + c.reason + "\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("savestate_saved"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("run_stats frames=10 "), std::string::npos) << "the run goes on to its end";
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no state and no temporary";
}

// The frame a state was asked for is the frame its lines name, when it is
// written and when it is loaded again.
TEST(VelmoraRun, ASavestateNamesTheFrameItWasRequestedAt) {
  test::TempDir dir;
  for (const int frame : {1, 120}) {
    const std::string state = dir.str("at" + std::to_string(frame) + ".state");
    const std::string at = std::to_string(frame);
    const auto saved = velmora_run({"--rom", BUSY_GAME_ROM, "--frames", std::to_string(frame + 5), "--quiet",
                                    "--save-state-at", at + ":" + state});
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
    EXPECT_NE(saved.out.find("savestate_saved path=\"" + state + "\" frame=" + at + "\n"), std::string::npos)
        << saved.out;
    const auto loaded = velmora_run({"--rom", BUSY_GAME_ROM, "--frames", "1", "--load-state", state});
    ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
    const std::string prefix = "savestate_loaded path=\"" + state + "\" pc=0x";
    const std::size_t start = loaded.out.find(prefix);
    ASSERT_NE(start, std::string::npos) << loaded.out;
    const std::string rest =
        loaded.out.substr(start + prefix.size(), loaded.out.find('\n', start) - start - prefix.size());
    EXPECT_TRUE(std::regex_match(rest, std::regex("[0-9a-f]{8} frame=" + at))) << rest;
  }
}

// --save-state-at in a window writes the state a headless run writes: both
// resume to the end a run from power-on reaches.
TEST(VelmoraRun, SaveStateAtWritesTheSameStateInAWindow) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  test::TempDir dir;
  const auto plain = velmora_run({"--rom", BUSY_GAME_ROM, "--frames", "40"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  for (const bool window : {false, true}) {
    const std::string state = dir.str(window ? "window.state" : "headless.state");
    std::vector<std::string> args = {VELMORA_RUN_BINARY, "--rom", BUSY_GAME_ROM, "--frames", "40"};
    args.insert(args.end(), {"--save-state-at", "25:" + state});
    if (window) {
      args.push_back("--window");
    }
    const auto saved = test::run_process({VELMORA_RUN_BINARY, args, "", {{"SDL_AUDIODRIVER", "dummy"}}});
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
    EXPECT_NE(saved.out.find("savestate_saved path=\"" + state + "\" frame=25\n"), std::string::npos)
        << saved.out;
    const auto resumed = velmora_run({"--rom", BUSY_GAME_ROM, "--frames", "15", "--load-state", state});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
    EXPECT_FALSE(end_state(resumed.out).empty());
    EXPECT_EQ(end_state(resumed.out), end_state(plain.out)) << (window ? "window" : "headless");
  }
  // A run that ends before the frame says that it wrote nothing.
  const std::string late = dir.str("late.state");
  const auto short_run =
      velmora_run({"--rom", BUSY_GAME_ROM, "--steps", "10", "--save-state-at", "30:" + late});
  EXPECT_EQ(short_run.exit_code, 0) << short_run.err;
  EXPECT_NE(
      short_run.err.find("[velmora:runtime] --save-state-at: the run ended after 0 frames, before frame 30; "
                         "no savestate written\n"),
      std::string::npos)
      << short_run.err;
  EXPECT_FALSE(std::filesystem::exists(late));
}

TEST(VelmoraRun, WindowRunsTheGivenFrames) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  test::TempDir dir;
  const std::string path = write_spin_rom(dir);
  const auto r =
      test::run_process({VELMORA_RUN_BINARY,
                         {VELMORA_RUN_BINARY, "--rom", path, "--window", "--scale", "2", "--frames", "30"},
                         "",
                         {{"SDL_AUDIODRIVER", "dummy"}}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("host_window: presentation drawable=480x320 "), std::string::npos) << r.err;
  // The picture on screen at the start is the first of the thirty shown.
  EXPECT_NE(r.out.find("ppu_frames=29 frames_presented=30\n"), std::string::npos) << r.out;
}

// The rewind key in a window (scripted, under fast-forward so the run is
// short): without --rewind it says rewind is off and how to switch it on;
// with it, it goes back.
TEST(VelmoraRun, TheRewindKeyGoesBackOnlyWithRewindOn) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  const std::string off =
      "rewind is off: start velmora-run with --rewind SECONDS (1 to 600) to keep a history\n";
  struct Case {
    std::vector<std::string> rewind;
    bool goes_back;
  };
  const Case cases[] = {{{}, false}, {{"--rewind", "0"}, false}, {{"--rewind", "10"}, true}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {VELMORA_RUN_BINARY, "--rom",    BUSY_GAME_ROM,
                                     "--window",         "--frames", "60"};
    args.insert(args.end(), c.rewind.begin(), c.rewind.end());
    const auto r = test::run_process(
        {VELMORA_RUN_BINARY,
         args,
         "",
         {{"SDL_AUDIODRIVER", "dummy"}, {"VELMORA_ASSIST_SCRIPT", "1:fast_on;400:rewind"}}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("assist_script_event pump=400 action=rewind"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\nrewind_loaded frame=") != std::string::npos, c.goes_back) << r.out;
    EXPECT_EQ(r.err.find(off) != std::string::npos, !c.goes_back) << r.err;
    EXPECT_EQ(r.err.find("rewind history is not ready yet"), std::string::npos) << r.err;
  }
}

// The fixture game with its camera walking right, shown with a
// presentation rate: the view's layers reach the window on the
// battlefield frames (how they glide is the camera glide test's subject;
// this build may run the guest slower than real time).
TEST(VelmoraRun, GameLayerHandsItsLayersToTheWindow) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  test::TempDir dir;
  const std::string keys = dir.write_text("keys.txt", "5,0x03EF\n"); // right held from frame 5
  const std::string trace = dir.str("present.csv");
  const auto r = test::run_process({VELMORA_RUN_BINARY,
                                    {VELMORA_RUN_BINARY, "--rom", TESSALY_FIXTURE_ROM, "--game-layer",
                                     "--window", "--scale", "2", "--frames", "40"},
                                    "",
                                    {{"SDL_AUDIODRIVER", "dummy"},
                                     {"TESSALY_PRESENT_HZ", "120"},
                                     {"TESSALY_PRESENT_TRACE", trace},
                                     {"VELMORA_INPUT_REPLAY", keys}}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int presents = 0, layered = 0;
  for (const std::vector<std::string>& f : test::csv_body(trace)) {
    ASSERT_EQ(f.size(), 20u);
    ++presents;
    layered += f[7] == "1"; // camera_available
  }
  EXPECT_GE(presents, 40);
  EXPECT_GT(layered, 20); // all but the frames before the first layered one
}

// The fixture's portraits situation (B from the first one) in a real
// window, with artwork for two of the four whole portraits it shows: those
// two files are read once, and artwork is drawn at every present from
// then on; the presentation trace has the time each search took.
// TESSALY_ORIGINAL_PORTRAITS=10 is not "1": it changes nothing.
TEST(VelmoraRun, HdPortraitsOverTheFixturesOwn) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  test::TempDir dir;
  for (const char* name : {"elm-ranger", "dawn-herald"}) {
    dir.write(
        std::string("art/portraits/") + name + ".bmp",
        test::bmp_bytes({16, 16, 24, 40}, [](int x, int y) { return static_cast<std::uint32_t>(x * y); }));
  }
  std::string presses; // R fourteen times: from situation 0 on to 14
  for (int i = 0; i < 14; ++i) {
    presses += std::to_string(10 + 2 * i) + ",0x02FF\n" + std::to_string(11 + 2 * i) + ",0x03FF\n";
  }
  const std::string keys = dir.write_text("keys.txt", presses);
  const std::string trace = dir.str("present.csv");
  const auto r = test::run_process({VELMORA_RUN_BINARY,
                                    {VELMORA_RUN_BINARY, "--rom", TESSALY_FIXTURE_ROM, "--game-layer",
                                     "--window", "--scale", "2", "--frames", "60"},
                                    "",
                                    {{"SDL_AUDIODRIVER", "dummy"},
                                     {"TESSALY_ASSET_DIR", dir.str("art")},
                                     {"TESSALY_ORIGINAL_PORTRAITS", "10"},
                                     {"TESSALY_PRESENT_TRACE", trace},
                                     {"VELMORA_INPUT_REPLAY", keys}}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int presents = -1, found = -1, read = -1;
  const std::size_t at = r.err.find("tessaly_hd_portraits ");
  ASSERT_NE(at, std::string::npos) << r.err;
  ASSERT_EQ(std::sscanf(r.err.c_str() + at, "tessaly_hd_portraits presents=%d most_found=%d files_read=%d",
                        &presents, &found, &read),
            3);
  EXPECT_EQ(read, 2);
  EXPECT_GT(presents, 10); // from the situation's first frame on
  EXPECT_EQ(found, 4);     // the fifth is cut by the picture's edge
  int searched = 0;
  for (const std::vector<std::string>& f : test::csv_body(trace)) {
    ASSERT_EQ(f.size(), 20u);
    searched += std::stoi(f[13]) > 0 ? 1 : 0; // portrait_us
  }
  EXPECT_GT(searched, 0);
}

// The fixture game's situation 19 (B from the first one) runs the path
// search, the tile decoder and the AI lookup every frame. With the native
// fast paths on, the run ends as with them off: the same picture, memory
// and registers. Only the instruction count and the clock differ (a
// native run takes one step and its fixed time), and with them where in
// its VBlank wait loop the frame ended (the final PC).
TEST(VelmoraRun, NativeFastPathsEndTheFixtureRunAsItsGuestCodeDoes) {
  test::TempDir dir;
  const std::string keys = dir.write_text("keys.txt", "10,0x03FD\n11,0x03FF\n");
  const auto run = [&](const char* on, const std::string& ewram) {
    return test::run_process({VELMORA_RUN_BINARY,
                              {VELMORA_RUN_BINARY, "--rom", TESSALY_FIXTURE_ROM, "--game-layer", "--frames",
                               "24", "--dump-ewram", dir.str(ewram)},
                              "",
                              {{"VELMORA_FAST_PATH", on},
                               {"VELMORA_NATIVE_GRAPHICS", on},
                               {"VELMORA_NATIVE_AI", on},
                               {"VELMORA_INPUT_REPLAY", keys}}});
  };
  const auto comparable = [](const std::string& out) {
    const std::regex varying("(steps|cycles)=[0-9]+|final_pc=0x[0-9a-f]+|r15=0x[0-9a-f]+");
    return std::regex_replace(without_run_stats(out), varying, "$1");
  };
  auto guest_run = std::async(std::launch::async, run, "0", "guest.bin"); // side by side
  const test::ProcessResult native = run("1", "native.bin");
  const test::ProcessResult guest = guest_run.get();
  ASSERT_EQ(guest.exit_code, 0) << guest.err;
  ASSERT_EQ(native.exit_code, 0) << native.err;
  EXPECT_EQ(comparable(native.out), comparable(guest.out));
  EXPECT_EQ(test::read_bytes(dir.path() / "native.bin"), test::read_bytes(dir.path() / "guest.bin"));
  EXPECT_NE(
      guest.err.find("tessaly_performance graphics=OFF pathfinding=OFF (experimental interpreter "
                     "enhancements)\ntessaly_native_ai=OFF (interpreter only; 32 guest cycles per native "
                     "lookup)\n"),
      std::string::npos)
      << guest.err;
  EXPECT_NE(guest.err.find("tessaly_native_ai calls=0 nodes=0 fallback=0\n"
                           "tessaly_native_graphics calls=0 bytes=0 fallback=0\n"
                           "tessaly_fast_path calls=0 fallback=0\n"),
            std::string::npos)
      << guest.err;
  EXPECT_NE(native.err.find("tessaly_performance graphics=ON pathfinding=ON"), std::string::npos);
  EXPECT_NE(native.err.find("tessaly_native_ai=ON (interpreter only"), std::string::npos);
  // Situation 19 from frame 11 on: 13 frames of one call each (two AI lookups).
  EXPECT_NE(native.err.find("tessaly_native_ai calls=26 nodes="), std::string::npos) << native.err;
  EXPECT_NE(native.err.find(" fallback=0\ntessaly_native_graphics calls=13 bytes=5174 fallback=0\n"
                            "tessaly_fast_path calls=13 fallback=0\n"),
            std::string::npos)
      << native.err;
}

// With the game layer a windowed run opens at the settings file's scale
// (2, where the command line's default is 3), and a change in the pause
// menu saves the file with that scale. Run in this process so the menu's
// keys can be sent as events; the file lies beside the argv[0] given.
TEST(VelmoraRun, TheGameLayerKeepsTheSettingsFilesScale) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  test::TempDir dir;
  const std::string settings = dir.write_text("tessaly-settings.ini", "scale=2\nvolume=40\n");
  // The menu, its AUDIO category, the volume one step down, and back.
  const test::QueuedKeys keys({SDLK_F10, SDLK_TAB, SDLK_TAB, SDLK_LEFT, SDLK_F10});
  ASSERT_TRUE(keys.ok()) << SDL_GetError();
  const std::string program = dir.str("velmora-run");
  const char* argv[] = {program.c_str(), "--rom", TESSALY_FIXTURE_ROM, "--game-layer", "--window",
                        "--frames",      "3"};
  const test::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
  const auto r = test::capture_output(
      [&] { return developer_run(static_cast<int>(std::size(argv)), argv, StartupEnvironment{}); });
  ASSERT_EQ(r.result, 0) << r.err;
  EXPECT_NE(r.err.find("host_window: presentation drawable=480x320 "), std::string::npos) << r.err;
  const std::string text = test::read_text(settings);
  EXPECT_EQ(text.rfind("# Tessaly PC host settings v3\n", 0), 0u) << "the menu saved the file";
  EXPECT_EQ(text.find("\nvolume=40\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nscale=2\n"), std::string::npos) << text;
}

// F11 in the window starts a capture clip in the folder TESSALY_VIDEO_CAPTURE
// names; the end of the run saves it (reason 3) and it reads back frame by
// frame, each picture matching the checksum recorded with it.
TEST(VelmoraRun, F11RecordsAClipTheRunsEndSaves) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  test::TempDir dir;
  const test::QueuedKeys keys({SDLK_F11});
  ASSERT_TRUE(keys.ok()) << SDL_GetError();
  const std::string program = dir.str("velmora-run");
  const char* argv[] = {program.c_str(), "--rom", TESSALY_FIXTURE_ROM, "--game-layer", "--window",
                        "--frames",      "40"};
  const test::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
  StartupEnvironment env;
  env.game.view.capture_folder = dir.str("clips");
  std::filesystem::create_directory(env.game.view.capture_folder);
  const auto r =
      test::capture_output([&] { return developer_run(static_cast<int>(std::size(argv)), argv, env); });
  ASSERT_EQ(r.result, 0) << r.err;
  const std::string clip_path = dir.str("clips/clip-1.kestcap");
  EXPECT_NE(r.err.find("tessaly-capture: recording clip 1 for up to 3 seconds; F11 again stops early\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(" complete frames to " + clip_path + " (reason 3)\n"), std::string::npos) << r.err;

  struct Checksums final : ClipVisitor {
    void on_frame_end(const std::array<std::uint64_t, clip::kFrameEndWords>& end,
                      const ClipRegions& regions) override {
      matching += end[1] == adler32(regions.image) ? 1 : 0;
      canvases += regions.canvas.size() == clip::kCanvasBytes ? 1 : 0;
    }
    int matching = 0, canvases = 0;
  } visitor;
  const std::vector<std::uint8_t> file = test::read_bytes(clip_path);
  ClipSummary summary;
  std::string error;
  ASSERT_TRUE(read_capture_clip(file, visitor, summary, error)) << error;
  EXPECT_EQ(summary.stop_reason, clip::kStopShutdown);
  EXPECT_GE(summary.frames, 30u);
  EXPECT_EQ(visitor.matching, static_cast<int>(summary.frames));
  EXPECT_EQ(visitor.canvases, static_cast<int>(summary.frames));
}

// The intro skip on the fixture game: a state saved on its title (Select
// held, Start pressed) and loaded offers Space; the skip presses Start, A
// and Start through the three opening scenes at full fast-forward and ends
// on the battlefield.
TEST(VelmoraRun, SpaceSkipsTheOpeningOfAStateLoadedInIt) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  test::TempDir dir;
  const std::string trace = dir.write_text(
      "keys.trace", "# velmora-keyinput-v1\n# frame,keyinput_active_low\n20,0x03FB\n22,0x03F3\n24,0x03FF\n");
  const std::string state = dir.str("title.state");
  const std::string save_at = "35:" + state;
  const char* headless[] = {"velmora-run",     "--rom",        TESSALY_FIXTURE_ROM, "--game-layer",
                            "--frames",        "40",           "--replay",          trace.c_str(),
                            "--save-state-at", save_at.c_str()};
  const auto saved = test::capture_output(
      [&] { return developer_run(static_cast<int>(std::size(headless)), headless, StartupEnvironment{}); });
  ASSERT_EQ(saved.result, 0) << saved.err;

  const test::QueuedKeys keys({SDLK_SPACE});
  ASSERT_TRUE(keys.ok()) << SDL_GetError();
  const std::string program = dir.str("velmora-run");
  const char* windowed[] = {program.c_str(), "--rom",    TESSALY_FIXTURE_ROM,
                            "--game-layer",  "--window", "--load-state",
                            state.c_str(),   "--frames", "60"};
  const test::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
  const auto r = test::capture_output(
      [&] { return developer_run(static_cast<int>(std::size(windowed)), windowed, StartupEnvironment{}); });
  ASSERT_EQ(r.result, 0) << r.err;
  const std::regex on("tessaly_intro_skip=ON frame=(\\d+) scene=3\n");
  const std::regex off("tessaly_intro_skip=OFF frame=(\\d+) scene=1\n");
  std::smatch started, ended;
  ASSERT_TRUE(std::regex_search(r.err, started, on)) << r.err;
  ASSERT_TRUE(std::regex_search(r.err, ended, off)) << r.err;
  const long frames = std::stol(ended[1]) - std::stol(started[1]);
  EXPECT_GT(frames, 3 * 8) << "three scenes, each with its fade";
  EXPECT_LT(frames, 4 * 24) << "a press every 24 frames";
  EXPECT_EQ(r.err.find("tessaly_intro_skip=ON", started.position(0) + 1), std::string::npos) << "once";
}

// VELMORA_SKIP_COMBAT=1 skips the fixture's fight (START at frame 30) in a
// window: every frame of it is held back, fast combat shortens its waits,
// and the run ends with both lines.
TEST(VelmoraRun, TheSkipCombatVariableSkipsTheFixturesFight) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  test::TempDir dir;
  const std::string keys = dir.write_text("keys.txt", "30,0x03F7\n32,0x03FF\n");
  const auto r = test::run_process(
      {VELMORA_RUN_BINARY,
       {VELMORA_RUN_BINARY, "--rom", TESSALY_FIXTURE_ROM, "--game-layer", "--window", "--scale", "1",
        "--frames", "40"},
       "",
       {{"SDL_AUDIODRIVER", "dummy"}, {"VELMORA_SKIP_COMBAT", "1"}, {"VELMORA_INPUT_REPLAY", keys}}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("tessaly_combat_skip scenes=1 frames=16\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("tessaly_fast_combat pauses=5 cels=2\n"), std::string::npos) << r.err;
}

// The game layer draws its text in the UI font: chosen at start, or the
// run ends with the reasons every candidate failed.
TEST(VelmoraRun, GameLayerChoosesTheUiFont) {
  test::TempDir dir;
  const auto found =
      test::run_process({VELMORA_RUN_BINARY,
                         {VELMORA_RUN_BINARY, "--rom", TESSALY_FIXTURE_ROM, "--game-layer", "--frames", "1"},
                         "",
                         {}});
  ASSERT_EQ(found.exit_code, 0) << found.err;
  EXPECT_NE(found.err.find("UI font: "), std::string::npos) << found.err;

  const std::string junk = dir.write_text("junk.ttf", std::string(40, 'x'));
  const auto refused =
      test::run_process({VELMORA_RUN_BINARY,
                         {VELMORA_RUN_BINARY, "--rom", TESSALY_FIXTURE_ROM, "--game-layer", "--frames", "1"},
                         "",
                         {{"TESSALY_FONT", junk}}});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(
      refused.err.find("\nvelmora-run: No supported system TrueType font. Set TESSALY_FONT to a local TTF. " +
                       junk + ": Expected bounded TrueType font; \n"),
      std::string::npos)
      << refused.err;
}

TEST(VelmoraRun, FrameDumpsEndAWindowedRunWithoutAFramesLimit) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  test::TempDir dir;
  const std::string path = write_spin_rom(dir);
  std::filesystem::create_directory(dir.path() / "dumps");
  const auto r = test::run_process({VELMORA_RUN_BINARY,
                                    {VELMORA_RUN_BINARY, "--rom", path, "--window", "--quiet"},
                                    "",
                                    {{"SDL_AUDIODRIVER", "dummy"},
                                     {"VELMORA_FRAMEDUMP_DIR", dir.str("dumps")},
                                     {"VELMORA_FRAMEDUMP_START", "3"},
                                     {"VELMORA_FRAMEDUMP_COUNT", "2"}}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "dumps")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"f_000003.png", "f_000004.png"}));
}

TEST(VelmoraRun, AudioOutWritesTheGuestSamplesAsWav) {
  test::TempDir dir;
  const auto r = velmora_run(
      {"--rom", TESSALY_DEMO_ROM, "--frames", "60", "--quiet", "--audio-out", dir.str("demo.wav")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto wav = test::read_bytes(dir.path() / "demo.wav");
  ASSERT_GT(wav.size(), 44u);
  const auto u32_at = [&](std::size_t at) {
    return static_cast<std::uint32_t>(wav[at] | (wav[at + 1] << 8) | (wav[at + 2] << 16) |
                                      (wav[at + 3] << 24));
  };
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32_at(24), 32768u) << "the sound unit's rate after reset";
  EXPECT_EQ(u32_at(40), wav.size() - 44);
  EXPECT_EQ(wav[22], 2) << "left/right pairs with the stereo setting's default";
  EXPECT_EQ(wav[32], 4) << "a pair's four bytes";
  // The run ends at the 60th VBlank: 59 frames of 280,896 cycles and 160
  // lines of 1,232, at 512 cycles a sample, in whole blocks of two.
  EXPECT_NEAR((wav.size() - 44) / 4.0, (59 * 280896 + 160 * 1232) / 512.0, 2.0);
  const auto nonzero = std::count_if(wav.begin() + 44, wav.end(), [](std::uint8_t b) { return b != 0; });
  EXPECT_GT(nonzero, static_cast<std::ptrdiff_t>(wav.size() / 4)) << "the demo plays music";

  const auto unwritable =
      velmora_run({"--rom", TESSALY_DEMO_ROM, "--frames", "1", "--audio-out", dir.str("no/such/dir.wav")});
  EXPECT_EQ(unwritable.exit_code, 1);
  EXPECT_EQ(unwritable.err, "velmora-run: cannot write " + dir.str("no/such/dir.wav") + "\n");
}

// The samples of a WAV file written by --audio-out, after its header, with
// its channel count.
std::vector<std::int16_t> wav_samples(const std::filesystem::path& path, int& channels) {
  const auto wav = test::read_bytes(path);
  EXPECT_GT(wav.size(), 44u);
  if (wav.size() <= 44) {
    return {};
  }
  channels = wav[22];
  std::vector<std::int16_t> samples((wav.size() - 44) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(wav[44 + 2 * i] | (wav[45 + 2 * i] << 8));
  }
  return samples;
}

// A tone channel routed to the left only and FIFO A to the right only: each
// side of the stereo file holds its own source and nothing of the other's.
// With the `stereo` setting off (the settings file beside the program) the
// file is the mono mix, which is the left side plus half the right here:
// square 1 at 7/7 counts (7 + 7) / 14 of itself, FIFO A on one side half.
TEST(VelmoraRun, AudioOutWritesEachSideAsTheGuestRoutesIt) {
  test::TempDir dir;
  const auto stereo =
      velmora_run({"--rom", STEREO_ROUTES_ROM, "--frames", "30", "--audio-out", dir.str("stereo.wav")});
  ASSERT_EQ(stereo.exit_code, 0) << stereo.err;
  int channels = 0;
  const auto pairs = wav_samples(dir.path() / "stereo.wav", channels);
  ASSERT_EQ(channels, 2);
  double left_energy = 0, right_energy = 0;
  std::size_t left_not_tone = 0, right_not_fifo = 0;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    left_energy += static_cast<double>(pairs[i]) * pairs[i];
    right_energy += static_cast<double>(pairs[i + 1]) * pairs[i + 1];
    left_not_tone += pairs[i] % 600 != 0 ? 1 : 0; // the tone's steps are 600 apart
    right_not_fifo += pairs[i + 1] != 0 && std::abs(int{pairs[i + 1]}) != 64 * 4 * 48 ? 1 : 0;
  }
  const double frames = static_cast<double>(pairs.size() / 2);
  EXPECT_GT(left_energy / frames, 1e6) << "the tone plays on the left";
  EXPECT_GT(right_energy / frames, 1e7) << "the FIFO plays on the right";
  EXPECT_EQ(left_not_tone, 0u) << "no FIFO on the left";
  EXPECT_EQ(right_not_fifo, 0u) << "no tone on the right";

  // A copy of the program with a settings file beside it that turns stereo off.
  const auto program = dir.path() / "mono" / "velmora-run";
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::copy_file(VELMORA_RUN_BINARY, program);
  dir.write_text("mono/tessaly-settings.ini", "stereo=0\n");
  const auto mono = test::run_process(
      {program.string(),
       {program.string(), "--rom", STEREO_ROUTES_ROM, "--frames", "30", "--audio-out", dir.str("mono.wav")},
       "",
       {}});
  ASSERT_EQ(mono.exit_code, 0) << mono.err;
  const auto mixed = wav_samples(dir.path() / "mono.wav", channels);
  ASSERT_EQ(channels, 1);
  ASSERT_EQ(mixed.size() * 2, pairs.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    differ += mixed[i] != pairs[2 * i] + pairs[2 * i + 1] / 2 ? 1 : 0;
  }
  EXPECT_EQ(differ, 0u) << "the mono file is the mono mix of the same samples";
}

TEST(VelmoraRun, HelpNamesEveryOptionAndVersionPrints) {
  for (const std::string arg : {"--help", "-h"}) {
    const auto r = velmora_run({arg});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.rfind("Usage: velmora-run", 0), 0u) << r.out;
  }
  // Each option the help names is one velmora-run knows: it stops for
  // another reason, never at the option.
  const std::regex option(R"(^  (--[a-z0-9-]+)( [A-Z0-9:]+)?)");
  std::istringstream in(velmora_run({"--help"}).out);
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, option) || m[1] == "--help" || m[1] == "--version") {
      continue;
    }
    std::vector<std::string> args = {m[1].str()};
    if (m[2].matched) {
      args.push_back(m[2].str().find(':') != std::string::npos ? "1:x.state" : "1");
    }
    const auto r = velmora_run(args);
    EXPECT_EQ(r.exit_code, 1) << m[1];
    EXPECT_EQ(r.err.find("unknown argument"), std::string::npos) << m[1] << ": " << r.err;
    EXPECT_EQ(r.err.find("invalid"), std::string::npos) << m[1] << ": " << r.err;
    ++checked;
  }
  EXPECT_GT(checked, 20);
  const auto version = velmora_run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("velmora-run [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
}

// An output asked for that cannot be written fails the run (the sound file
// is opened before the run, the others written at its end).
TEST(VelmoraRun, RequestedOutputsThatFailExitOne) {
  test::TempDir dir;
  const std::string rom = write_spin_rom(dir);
  const std::string nowhere = dir.str("missing-folder/out");
  const std::vector<std::string> outputs[] = {
      {"--dump-png", nowhere + ".png"},
      {"--dump-bmp", nowhere + ".bmp"},
      {"--dump-ewram", nowhere + ".bin"},
      {"--audio-out", nowhere + ".wav"},
  };
  for (const auto& output : outputs) {
    std::vector<std::string> args = {"--rom", rom, "--frames", "1", "--dump-png", dir.str("fine.png")};
    args.insert(args.end(), output.begin(), output.end());
    const auto r = velmora_run(args);
    EXPECT_EQ(r.exit_code, 1) << output[0];
    EXPECT_NE(r.err.find("write " + output[1]), std::string::npos) << r.err;
  }
  const auto fine = velmora_run({"--rom", rom, "--frames", "1", "--dump-png", dir.str("fine.png")});
  EXPECT_EQ(fine.exit_code, 0) << fine.err;
}

// An output cut off part way (a file size limit stands in for a full
// disk) is not left behind as an empty or partial file; a device given as
// the output is written to and stays.
TEST(VelmoraRun, OutputsCutOffPartWayAreNotLeftBehind) {
  test::TempDir dir;
  const std::vector<std::string> outputs[] = {
      {"--dump-png", dir.str("frame.png")},
      {"--dump-bmp", dir.str("frame.bmp")},
      {"--dump-ewram", dir.str("ewram.bin")},
      {"--audio-out", dir.str("sound.wav")},
  };
  for (const auto& output : outputs) {
    std::vector<std::string> args = {"sh",
                                     "-c",
                                     "ulimit -f 40; trap '' XFSZ; exec \"$0\" \"$@\"",
                                     VELMORA_RUN_BINARY,
                                     "--rom",
                                     TESSALY_DEMO_ROM,
                                     "--frames",
                                     "60"};
    args.insert(args.end(), output.begin(), output.end());
    const auto r = test::run_process({"/bin/sh", args, "", {}});
    EXPECT_EQ(r.exit_code, 1) << output[0] << ": " << r.err;
    EXPECT_NE(r.err.find("failed to write " + output[1]), std::string::npos) << r.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a cut-off output stayed";

  const auto device = velmora_run({"--rom", TESSALY_DEMO_ROM, "--frames", "1", "--dump-png", "/dev/full"});
  EXPECT_EQ(device.exit_code, 1);
  EXPECT_NE(device.err.find("failed to write /dev/full"), std::string::npos) << device.err;
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// Without a display a window would open nowhere: the run refuses at once.
TEST(VelmoraRun, AWindowWithoutADisplayFailsAtOnce) {
  test::TempDir dir;
  const auto r = test::run_process({VELMORA_RUN_BINARY,
                                    {VELMORA_RUN_BINARY, "--rom", write_spin_rom(dir), "--window"},
                                    "",
                                    {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("host_window: no display to show a window on"), std::string::npos) << r.err;
}

// A game that saves with no save file to keep it gets one line saying so.
TEST(VelmoraRun, ASaveNothingKeepsIsReportedOnce) {
  const std::string line =
      "[velmora:runtime] the game saved, but no save file keeps it: pass --save PATH to keep it\n";
  const auto unkept = velmora_run({"--rom", SAVE_EACH_FRAME_ROM, "--frames", "5"});
  EXPECT_EQ(unkept.exit_code, 0) << unkept.err;
  const std::size_t first = unkept.err.find(line);
  EXPECT_NE(first, std::string::npos) << unkept.err;
  EXPECT_EQ(unkept.err.find(line, first + 1), std::string::npos);
  test::TempDir dir;
  const auto kept = velmora_run({"--rom", SAVE_EACH_FRAME_ROM, "--frames", "5", "--save", dir.str("g.sav")});
  EXPECT_EQ(kept.err.find(line), std::string::npos) << kept.err;
}

// A battery save that cannot be written is said once, not at each of the
// run's flush points (every 60 frames); the run still exits with 1.
TEST(VelmoraRun, ABatterySaveThatKeepsFailingIsSaidOnce) {
  test::TempDir dir;
  dir.write_text("blocker", "a file where the save's folder goes");
  const std::string save = dir.str("blocker/g.sav");
  const auto r = velmora_run({"--rom", SAVE_EACH_FRAME_ROM, "--frames", "400", "--save", save});
  EXPECT_EQ(r.exit_code, 1);
  const std::string line = "[velmora:runtime] could not create save directory " + dir.str("blocker") + ": ";
  const std::size_t first = r.err.find(line);
  EXPECT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(line, first + 1), std::string::npos) << r.err;
}

TEST(VelmoraRun, ErrorsAreOneLineAndExitOne) {
  test::TempDir dir;
  const std::string bad_header = dir.write("bad.gba", std::vector<std::uint8_t>(0x200, 0));
  // Neither is read: a folder has no size to allocate, a FIFO would wait
  // for a writer, and the sparse five-gigabyte file is refused by its size.
  std::filesystem::create_directories(dir.path() / "folder.gba");
  ASSERT_EQ(::mkfifo(dir.str("pipe.gba").c_str(), 0600), 0);
  const std::string huge = dir.write("huge.gba", {});
  std::filesystem::resize_file(huge, 5ull << 30);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--rom", dir.str("folder.gba"), "--frames", "1"},
       "velmora-run: not a regular file: " + dir.str("folder.gba")},
      {{"--rom", dir.str("pipe.gba"), "--frames", "1"},
       "velmora-run: not a regular file: " + dir.str("pipe.gba")},
      {{"--rom", huge, "--frames", "1"}, "velmora-run: invalid ROM size: 5368709120 bytes"},
      {{"--rom", dir.str("missing.gba"), "--frames", "1"},
       "velmora-run: could not open " + dir.str("missing.gba")},
      {{"--rom", bad_header, "--frames", "1"},
       "velmora-run: invalid ROM header: entry word is not an ARM B/BL"},
      {{"--rom", bad_header, "--bogus"}, "velmora-run: unknown argument --bogus"},
      {{"--rom", bad_header},
       "velmora-run: give a run limit (--frames N or --steps N), --window or --tcp PORT"},
      {{"--rom", bad_header, "--tcp", "0"}, "velmora-run: invalid --tcp port (1 to 65535)"},
      {{"--rom", bad_header, "--tcp", "7000", "--window"},
       "velmora-run: --tcp runs without a window or run limit"},
      {{"--rom", bad_header, "--tcp-observe", "7000"}, "velmora-run: --tcp-observe needs --window"},
      {{"--rom", bad_header, "--window", "--scale", "0"}, "velmora-run: invalid --scale value (1 to 16)"},
      {{"--frames", "1"}, "velmora-run: no ROM given (--rom PATH)"},
      {{"--rom"}, "velmora-run: missing value for --rom"},
      {{"--rom", bad_header, "--frames", "x"}, "velmora-run: invalid --frames value"},
      {{"--rom", bad_header, "--window", "--rewind", "601"},
       "velmora-run: invalid --rewind value (seconds, 0 to 600)"},
      {{"--rom", bad_header, "--window", "--rewind", "1.5"},
       "velmora-run: invalid --rewind value (seconds, 0 to 600)"},
  };
  for (const auto& [args, message] : cases) {
    const auto r = velmora_run(args);
    EXPECT_EQ(r.exit_code, 1) << message;
    EXPECT_EQ(r.err, message + "\n");
  }
}

// The shadow mixer is armed at start-up when the ROM carries the sound
// driver and the switch asks for it.
TEST(VelmoraRun, ArmsTheShadowMixerOnlyWhenAsked) {
  const std::string armed = "[audio] MP2K shadow mixer ARMED";
  for (const auto& [value, rom, expected] : {std::tuple{"1", MP2K_STREAM_ROM, true},
                                             {"0", MP2K_STREAM_ROM, false},
                                             {"1", TRACE_TARGETS_ROM, false}}) {
    const auto r = test::run_process({VELMORA_RUN_BINARY,
                                      {VELMORA_RUN_BINARY, "--rom", rom, "--frames", "2", "--quiet"},
                                      "",
                                      {{"VELMORA_AUDIO_SHADOW", value}}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find(armed) != std::string::npos, expected) << value << " " << rom << "\n" << r.out;
  }
}

// Waiting loops skipped by idle-loop elision leave the machine exactly as
// running them would: the same end-of-run lines (registers, cycles, step
// count, picture) with it, without it and without its VCOUNT-spin part, at
// frame limits and at step limits that end inside a skipped stretch.
TEST(VelmoraRun, IdleLoopElisionChangesNoResult) {
  const std::vector<std::string> limits[] = {
      {"--frames", "120"}, {"--steps", "1234567"}, {"--steps", "1234570"}, {"--steps", "777777"}};
  for (const char* rom : {TESSALY_FIXTURE_ROM, TESSALY_DEMO_ROM}) {
    for (const std::vector<std::string>& limit : limits) {
      std::vector<std::string> args = {VELMORA_RUN_BINARY, "--quiet", "--rom", rom};
      args.insert(args.end(), limit.begin(), limit.end());
      const auto on =
          test::run_process({VELMORA_RUN_BINARY, args, "", {{"VELMORA_IDLE_ELISION", std::nullopt}}});
      const auto off = test::run_process({VELMORA_RUN_BINARY, args, "", {{"VELMORA_IDLE_ELISION", "0"}}});
      const auto no_spins =
          test::run_process({VELMORA_RUN_BINARY, args, "", {{"VELMORA_VCOUNT_SPIN_ELISION", "0"}}});
      const std::string label = std::string(rom) + " " + limit[0] + " " + limit[1];
      ASSERT_EQ(on.exit_code, 0) << on.err;
      EXPECT_EQ(without_run_stats(on.out), without_run_stats(off.out)) << label;
      EXPECT_EQ(without_run_stats(on.out), without_run_stats(no_spins.out)) << label;
      EXPECT_NE(on.err.find("[idle] elided "), std::string::npos) << label << on.err;
      EXPECT_EQ(off.err.find("[idle]"), std::string::npos) << label;
      EXPECT_EQ(no_spins.err.find("[idle]"), std::string::npos) << "both ROMs only wait on VCOUNT";
    }
  }
}

} // namespace
} // namespace velmora
