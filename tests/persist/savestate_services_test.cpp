// Slots, the rewind history and the suspend state on a running machine,
// with their files in a temporary folder and their lines as printed.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "busy_game.hpp"
#include "captured_output.hpp"
#include "persist/remote_savestate_queue.hpp"
#include "persist/rewind_history.hpp"
#include "persist/savestate_paths.hpp"
#include "persist/savestate_services.hpp"
#include "runtime/emulation_epoch.hpp"
#include "runtime/machine_step.hpp"
#include "runtime/minimal_bios.hpp"
#include "support/digest.hpp"
#include "temp_dir.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SavestatePaths, ReplaceTheRomExtension) {
  struct Case {
    const char* rom;
    const char* slot3;
    const char* state;
    const char* marker;
  };
  const Case cases[] = {
      {"C:/roms/game.gba", "C:/roms/game.3.state", "C:/roms/game.suspend.state",
       "C:/roms/game.suspend.pending"},
      {"C:/roms/game", "C:/roms/game.3.state", "C:/roms/game.suspend.state", "C:/roms/game.suspend.pending"},
      {"/a.b/game", "/a.b/game.3.state", "/a.b/game.suspend.state", "/a.b/game.suspend.pending"},
      {"C:\\roms.v2\\game.gba", "C:\\roms.v2\\game.3.state", "C:\\roms.v2\\game.suspend.state",
       "C:\\roms.v2\\game.suspend.pending"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slot_path(c.rom, 3), c.slot3);
    EXPECT_EQ(suspend_state_path(c.rom), c.state);
    EXPECT_EQ(suspend_marker_path(c.rom), c.marker);
  }
}

// The capacity is the seconds times 60 frames, divided by the interval, plus one so that both ends
// of the span are held: 10 * 60 / 15 + 1 = 41, and 1 * 60 / 1 + 1 = 61. Zero seconds gives no
// entries at all rather than the extra one.
TEST(RewindHistoryRules, Capacity) {
  EXPECT_EQ(RewindHistory(0, 15, 0).capacity(), 0u);
  EXPECT_EQ(RewindHistory(10, 15, 0).capacity(), 41u);
  EXPECT_EQ(RewindHistory(1, 0, 0).capacity(), 61u); // an interval of 0 counts as 1
  EXPECT_EQ(RewindHistory(1, 0, 0).interval(), 1u);
}

// The generator has a fixed seed, so a failure repeats with the same bytes. The five inputs cover
// an identical snapshot, a few scattered changes including the first and last byte, both length
// mismatches, and unrelated contents where nearly all bytes differ.
TEST(RewindHistoryRules, DifferencesRebuildEverySnapshot) {
  std::mt19937 rng(5);
  Bytes base(3000);
  for (auto& b : base) {
    b = static_cast<std::uint8_t>(rng());
  }
  Bytes sparse = base;
  sparse[0] ^= 1;
  sparse[1500] ^= 0xFF;
  sparse[1507] ^= 0x10; // two changes closer than a run is worth
  sparse.back() ^= 2;
  Bytes longer = base;
  longer.resize(3100, 7);
  Bytes shorter(base.begin(), base.begin() + 100);
  Bytes other(3000);
  for (auto& b : other) {
    b = static_cast<std::uint8_t>(rng());
  }
  for (const Bytes* from : {&base, &sparse, &longer, &shorter, &other}) {
    const Bytes runs = encode_difference(*from, base);
    // The encoded runs are applied with the rebuilt size passed in separately, which is what lets
    // a 3100-byte or a 100-byte snapshot come back from a 3000-byte base.
    EXPECT_EQ(apply_difference(runs, from->size(), base), *from);
  }
  // Four changed bytes in 3000 must cost a few short runs, not a copy of the snapshot.
  EXPECT_LT(encode_difference(sparse, base).size(), 64u);
  EXPECT_EQ(encode_difference(base, base).size(), 8u); // one run of equal bytes
}

// Going back takes two steps: find() rebuilds the newest entry at or before a frame, and
// drop_newer_than() takes that entry back and cuts off whatever was appended after it. The entries
// left must still rebuild afterwards, although the ones they may have been stored against are
// gone.
TEST(RewindHistoryRules, RewindDropsNewerEntriesAndKeepsTheChosenOne) {
  RewindHistory h(10, 15, 0);
  // Thirteen entries, frames 0 to 180, fit within the capacity of 41, so none is evicted here.
  // Each snapshot is filled with its own frame number, which still fits a byte, so a wrongly
  // rebuilt entry shows.
  for (std::uint64_t frame = 0; frame <= 180; frame += 15) {
    h.append(frame, Bytes(100, static_cast<std::uint8_t>(frame)));
  }
  EXPECT_EQ(h.find(0)->frame, 0u);
  // At frame 185 the target is 125: the entry of frame 120.
  auto entry = h.find(125);
  // Dereferencing an empty optional is undefined, so the test stops here if nothing was found.
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->frame, 120u);
  EXPECT_EQ(entry->snapshot, Bytes(100, 120));
  h.drop_newer_than(std::move(*entry));
  EXPECT_EQ(h.size(), 9u); // 0 .. 120
  EXPECT_EQ(h.find(1000)->frame, 120u);
  EXPECT_EQ(h.find(60)->snapshot, Bytes(100, 60));
  EXPECT_FALSE(RewindHistory(10, 15, 0).find(100).has_value());
  // After a load the frames need not rise: entries are dropped by position.
  RewindHistory loaded(10, 15, 0);
  // The search runs from the newest entry backwards and stops at the first frame that is not past
  // the target. For 20 it skips 25 and takes 10, even though the older entry 15 is nearer.
  // Dropping by position then leaves 0, 15, 30 and 10, where dropping by frame number would also
  // have lost 15 and 30.
  for (const std::uint64_t frame : {0, 15, 30, 10, 25}) {
    loaded.append(frame, Bytes(50, static_cast<std::uint8_t>(frame + 1)));
  }
  auto back = loaded.find(20);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->frame, 10u);
  loaded.drop_newer_than(std::move(*back));
  EXPECT_EQ(loaded.size(), 4u);
  EXPECT_EQ(loaded.find(29)->snapshot, Bytes(50, 11)); // the newest now
  EXPECT_EQ(loaded.find(5)->snapshot, Bytes(50, 1));   // older ones still rebuild
  // Past the capacity the oldest go.
  RewindHistory small(1, 30, 0); // 3 entries
  // Six appends into room for three leave frames 90, 120 and 150. A target of 89 is then older
  // than anything held and finds nothing, while 90 is still an exact hit.
  for (std::uint64_t frame = 0; frame <= 150; frame += 30) {
    small.append(frame, Bytes(10, static_cast<std::uint8_t>(frame)));
  }
  EXPECT_EQ(small.size(), 3u);
  EXPECT_FALSE(small.find(89).has_value());
  EXPECT_EQ(small.find(90)->snapshot, Bytes(10, 90));
}

// Each test gets a fresh machine and temporary folder. The services hold raw pointers into
// machine_ and a callback that captures the fixture, so they must not outlive it; the tests keep
// them as locals, which are destroyed first.
class Services : public ::testing::Test {
protected:
  Services() : machine_(Bytes(busy_game.begin(), busy_game.end()), minimal_bios_image()) {}

  // Rewind is off by default, since zero seconds gives a history without room. The ROM path only
  // serves to derive the names of the slot and suspend files; no ROM file is written here. The
  // mixer callback just counts, so tests can tell which operations reset it.
  SavestateServices make(std::uint32_t rewind_seconds = 0, std::string rewind_off_hint = {}) {
    SavestateSetup setup;
    setup.bus = machine_.bus.get();
    setup.ppu = &machine_.ppu;
    setup.rom_sha1 = sha1_hex({busy_game.data(), busy_game.size()});
    setup.rom_path = dir_.str("busy.gba");
    setup.rewind_seconds = rewind_seconds;
    setup.rewind_off_hint = std::move(rewind_off_hint);
    setup.reset_aux_mixer = [this] { ++mixer_resets_; };
    return SavestateServices(std::move(setup));
  }

  // Runs to the end of the next frame.
  void next_frame() {
    const std::uint64_t frame = machine_.ppu.frame_counter();
    // The frame counter ends the loop, not the number of steps; 100'000 is only the budget handed
    // to each call.
    while (machine_.ppu.frame_counter() == frame) {
      machine_run(100'000);
    }
  }

  std::string screen() { return sha1_hex(machine_.ppu.screen_rgb()); }

  test::TempDir dir_;
  test::TestMachine machine_;
  int mixer_resets_ = 0;
};

// The first load follows the save directly and checks the printed lines and side effects. The
// second comes after three more frames, so there the frame number and the picture really have to
// be brought back.
TEST_F(Services, SlotSavedThenLoadedInOnePassComesBack) {
  SavestateServices s = make();
  for (int i = 0; i < 5; ++i) {
    next_frame();
  }
  const std::string at_save = screen();
  const std::uint64_t frame = s.guest_frame();
  // The epoch is a global that other tests may already have moved, so it is compared with its
  // value before the save and load.
  const std::uint64_t epoch = g_emulation_epoch;
  const auto out = test::capture_output([&] {
    s.save_slot(2);
    return s.load_slot(2) ? 0 : 1;
  });
  EXPECT_EQ(out.result, 0);
  const std::string path = slot_path(dir_.str("busy.gba"), 2);
  EXPECT_NE(out.out.find("savestate_saved slot=2 path=\"" + path + "\"\n"), std::string::npos) << out.out;
  // The line is matched in two parts because the program counter printed between them is not known
  // to the test.
  EXPECT_NE(out.out.find("savestate_loaded slot=2 path=\"" + path + "\" pc=0x"), std::string::npos)
      << out.out;
  EXPECT_NE(out.out.find(" frame=" + std::to_string(frame) + "\n"), std::string::npos) << out.out;
  EXPECT_EQ(g_emulation_epoch, epoch + 1);
  EXPECT_EQ(mixer_resets_, 1);
  for (int i = 0; i < 3; ++i) {
    next_frame();
  }
  ASSERT_TRUE(s.load_slot(2));
  EXPECT_EQ(s.guest_frame(), frame);
  EXPECT_EQ(screen(), at_save);
}

TEST_F(Services, LoadOfAMissingSlotChangesNothing) {
  // History is switched on and given one entry so that the failed load has something it could
  // wrongly discard.
  SavestateServices s = make(10);
  next_frame();
  s.capture_rewind();
  ASSERT_EQ(s.rewind_history().size(), 1u);
  const auto out = test::capture_output([&] { return s.load_slot(4) ? 1 : 0; });
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.err, "[velmora:runtime] savestate load (slot 4) failed: snapshot: cannot open for read: " +
                         slot_path(dir_.str("busy.gba"), 4) + "\n");
  EXPECT_EQ(s.rewind_history().size(), 1u);
}

// A rewind that cannot go back says why: rewind is off (and how to switch
// it on), or no snapshot is old enough yet. The machine goes on untouched.
TEST_F(Services, RewindThatCannotGoBackSaysWhy) {
  struct Case {
    std::uint32_t seconds;
    int frames_before; // before the history starts
    int frames_run;    // with a capture each
    std::string err;
  };
  const Case cases[] = {
      {0, 0, 0, "rewind is off: pass --keep-history\n"},
      {0, 0, 100, "rewind is off: pass --keep-history\n"},
      {10, 0, 0, "[velmora:runtime] rewind history is not ready yet\n"},
      // The oldest snapshot is 30 frames old, the target 60 frames back.
      {10, 40, 30, "[velmora:runtime] rewind history is not ready yet\n"},
  };
  for (const Case& c : cases) {
    // The machine is shared by all cases and its frames add up; only the services, and so the
    // history, are new for each. In the last case the machine has run 140 frames when capturing
    // starts and 170 at the rewind. The target is 110, a frame that did exist, but the oldest
    // capture is from 140.
    for (int i = 0; i < c.frames_before; ++i) {
      next_frame();
    }
    SavestateServices s = make(c.seconds, "pass --keep-history");
    for (int i = 0; i < c.frames_run; ++i) {
      s.capture_rewind();
      next_frame();
    }
    const std::string before = screen();
    const std::uint64_t frame = s.guest_frame();
    const auto out = test::capture_output([&] { return s.rewind() ? 1 : 0; });
    EXPECT_EQ(out.result, 0) << c.seconds << " after " << c.frames_run;
    EXPECT_EQ(out.err, c.err) << c.seconds << " after " << c.frames_run;
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(s.guest_frame(), frame);
    EXPECT_EQ(screen(), before);
  }
}

// Counted from the first pass, captures fall on frames 0, 15, up to 90, which makes seven. At
// frame 100 a one-second rewind aims at 40 and lands on the capture of frame 30.
TEST_F(Services, RewindGoesBackASecondToACapturedFrame) {
  SavestateServices s = make(10);
  std::map<std::uint64_t, std::string> screens;
  for (int i = 0; i < 100; ++i) {
    s.capture_rewind(); // each pass; captures every 15 frames
    // The picture of every pass is kept, because the test does not fix in advance which frame the
    // rewind picks. A frame that was never recorded would yield an empty string here and fail the
    // comparison.
    screens[s.guest_frame()] = screen();
    next_frame();
  }
  const std::uint64_t now = s.guest_frame();
  EXPECT_EQ(s.rewind_history().size(), 7u);
  auto out = test::capture_output([&] { return s.rewind() ? 0 : 1; });
  ASSERT_EQ(out.result, 0) << out.err;
  const std::uint64_t back = s.guest_frame();
  // Together the two bounds allow only the newest capture at or before the target: 30 is not past
  // 40, but 30 + 15 is.
  EXPECT_LE(back, now - 60);
  EXPECT_GT(back + 15, now - 60);
  EXPECT_EQ(screen(), screens[back]);
  EXPECT_EQ(out.out, "rewind_loaded frame=" + std::to_string(back) + "\n");
  EXPECT_EQ(mixer_resets_, 0); // a rewind keeps the mixer
  // The capture schedule moves back with the machine. Had it stayed where it was before the
  // rewind, the replayed frames would go uncaptured until the old position was reached again.
  EXPECT_EQ(s.rewind_history().next_capture_frame(), back + 15);
  s.capture_rewind(); // not due yet: the held repeat goes further back instead
  const std::size_t entries = s.rewind_history().size();
  ASSERT_TRUE(s.rewind());
  EXPECT_LE(s.guest_frame(), back - 60);
  EXPECT_LT(s.rewind_history().size(), entries);
}

// A held rewind key asks for longer steps: three seconds back lands on the
// newest capture at or before that.
TEST_F(Services, RewindStepsOfSeveralSeconds) {
  SavestateServices s = make(10);
  for (int i = 0; i < 300; ++i) {
    s.capture_rewind();
    next_frame();
  }
  const std::uint64_t now = s.guest_frame();
  // The result needs no check of its own: a refused rewind would leave the frame at its old value
  // and fail the first bound. Counted from the first pass, the target is 300 - 180 = 120, itself a
  // capture frame, so the landing is exact.
  test::capture_output([&] { return s.rewind(3) ? 0 : 1; });
  EXPECT_LE(s.guest_frame(), now - 180);
  EXPECT_GT(s.guest_frame() + 15, now - 180);
}

TEST_F(Services, RewindHistoryStaysSmall) {
  SavestateServices s = make(10);
  // Captures at 0, 15, up to 600 make 41 entries, exactly the capacity, so the average is taken
  // over a full history.
  for (int i = 0; i < 41 * 15; ++i) {
    s.capture_rewind();
    next_frame();
  }
  const RewindHistory& h = s.rewind_history();
  ASSERT_EQ(h.size(), h.capacity());
  // Sixty seconds at this rate (241 entries) must stay under 32 MiB.
  const std::size_t per_entry = h.memory_bytes() / h.size();
  // 32 MiB shared by 60 * 60 / 15 + 1 = 241 entries leaves each about 139,000 bytes.
  EXPECT_LT(per_entry * 241, 32u * 1024 * 1024) << per_entry << " bytes per entry";
}

TEST_F(Services, SuspendWritesTheStateAndMarkerAndTheNextStartResumes) {
  SavestateServices s = make();
  for (int i = 0; i < 4; ++i) {
    next_frame();
  }
  const std::string at_suspend = screen();
  const std::uint64_t frame = s.guest_frame();
  // With both arguments true the line says "terminating" and "save=flushed"; the failing test
  // below passes false twice and gets "entering background" and "save=FAILED".
  const auto out = test::capture_output([&] { return s.suspend(true, true) ? 0 : 1; });
  ASSERT_EQ(out.result, 0);
  const std::string state = suspend_state_path(dir_.str("busy.gba"));
  EXPECT_EQ(out.err, "[velmora:runtime] terminating: save=flushed suspend_state=" + state + "\n");
  EXPECT_EQ(test::read_text(suspend_marker_path(dir_.str("busy.gba"))), std::to_string(frame) + "\n");

  // Two more frames move the machine away from the suspended state, so the resume has something to
  // undo.
  next_frame();
  next_frame();
  const auto resumed = test::capture_output([&] { return s.resume_suspend() ? 0 : 1; });
  ASSERT_EQ(resumed.result, 0) << resumed.err;
  EXPECT_EQ(resumed.out, "suspend_resumed path=\"" + state + "\" frame=" + std::to_string(frame) + "\n");
  EXPECT_EQ(screen(), at_suspend);
  // Resuming consumes the marker, so one suspend is resumed once; the second call below returns
  // false.
  EXPECT_FALSE(std::filesystem::exists(suspend_marker_path(dir_.str("busy.gba"))));
  // Without the marker nothing is resumed.
  EXPECT_FALSE(s.resume_suspend());
}

TEST_F(Services, FailedSuspendLeavesNoMarker) {
  SavestateSetup setup;
  setup.bus = machine_.bus.get();
  setup.ppu = &machine_.ppu;
  // The folder is never created, so the state file cannot be opened for writing and the suspend
  // fails at that step.
  setup.rom_path = dir_.str("missing-folder/busy.gba");
  SavestateServices s(std::move(setup));
  const auto out = test::capture_output([&] { return s.suspend(false, false) ? 1 : 0; });
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.err, "[velmora:runtime] entering background: save=FAILED suspend_state=FAILED "
                     "snapshot: cannot open for write: " +
                         suspend_state_path(dir_.str("missing-folder/busy.gba")) + "\n");
  EXPECT_FALSE(std::filesystem::exists(suspend_marker_path(dir_.str("missing-folder/busy.gba"))));
}

// A savestate a client asks for is written at a free name or over an
// earlier savestate only; a text file and a kept file of the run stay as
// they were.
TEST_F(Services, ARequestedSavestateReplacesOnlyAnEarlierState) {
  // This ROM is a real file, unlike in make(), so the test can check that its contents survive.
  // Its text is no savestate either, yet the refusal names it as a kept file, so that reason takes
  // precedence over the one given for the notes.
  const std::string rom = dir_.write_text("busy.gba", "the ROM");
  SavestateSetup setup;
  setup.bus = machine_.bus.get();
  setup.ppu = &machine_.ppu;
  setup.rom_path = rom;
  setup.kept_files = {{rom, "the ROM being run"}};
  SavestateServices s(std::move(setup));
  next_frame();
  const std::string notes = dir_.write_text("notes.txt", "notes\n");
  std::string error;
  EXPECT_FALSE(s.save_requested_savestate(notes, error));
  EXPECT_EQ(error, notes +
                       " is no savestate file: a requested savestate replaces only an earlier one or makes a "
                       "new file");
  EXPECT_FALSE(s.save_requested_savestate(rom, error));
  EXPECT_EQ(error, rom + " is the ROM being run, which a request never replaces");
  const std::string state = dir_.str("asked.state");
  EXPECT_TRUE(s.save_requested_savestate(state, error)) << error;
  const Bytes first = test::read_bytes(state);
  // The machine moves on a frame so that the second state differs from the first and the overwrite
  // can be seen.
  next_frame();
  EXPECT_TRUE(s.save_requested_savestate(state, error)) << error; // over the earlier one
  EXPECT_NE(test::read_bytes(state), first);
  EXPECT_EQ(test::read_text(notes), "notes\n");
  EXPECT_EQ(test::read_text(rom), "the ROM");
}

// request() blocks its caller until the main thread serves it in run_pending(), so each request
// that is meant to wait runs on a thread of its own. The test thread plays the main thread and
// spins on has_pending() before serving, because a pass made too early would find nothing to do.
TEST_F(Services, RemoteRequestsWaitForTheMainThread) {
  SavestateServices s = make();
  next_frame();
  RemoteSavestateQueue queue;
  const std::string path = dir_.str("remote.state");
  bool result = false;
  std::string error;
  std::thread server([&] { result = queue.request(RemoteSavestateKind::Save, path, error); });
  while (!queue.has_pending()) {
    std::this_thread::yield();
  }
  int loaded_after = 0;
  auto main_pass = [&] {
    return test::capture_output([&] {
      queue.run_pending(s, [&loaded_after] { ++loaded_after; });
      return 0;
    });
  };
  test::Captured out = main_pass();
  // The server thread writes result and error without a lock, so they may be read only after the
  // join.
  server.join();
  EXPECT_TRUE(result) << error;
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(out.out, "observer_savestate_saved path=\"" + path + "\" ok=1\n");
  const std::string at_save = screen();
  next_frame();
  next_frame();
  ASSERT_NE(screen(), at_save);

  // A load, with a second request refused while the first waits.
  std::thread loader([&] { result = queue.request(RemoteSavestateKind::Load, path, error); });
  while (!queue.has_pending()) {
    std::this_thread::yield();
  }
  // The refused request gets its own error string, since the loader thread still refers to the
  // shared one. It returns at once instead of queueing, as the queue holds one request at a time.
  std::string second_error;
  EXPECT_FALSE(queue.request(RemoteSavestateKind::Save, path, second_error));
  EXPECT_EQ(second_error, "another request pending");
  out = main_pass();
  loader.join();
  EXPECT_TRUE(result) << error;
  // One save and one load have been served by now, so a count of 1 shows that the callback runs
  // for the load and not for the save.
  EXPECT_EQ(loaded_after, 1);
  EXPECT_EQ(screen(), at_save);
  EXPECT_EQ(out.out, "observer_savestate_loaded path=\"" + path + "\" ok=1\n");

  // Closing withdraws a waiting request and refuses new ones.
  std::thread waiting([&] { result = queue.request(RemoteSavestateKind::Save, path, error); });
  while (!queue.has_pending()) {
    std::this_thread::yield();
  }
  // No pass serves this request; close() itself has to wake the blocked thread, or the join below
  // would never return.
  queue.close();
  waiting.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(error, "shutting down");
  EXPECT_FALSE(queue.request(RemoteSavestateKind::Load, path, error));
  EXPECT_EQ(error, "shutting down");
}

} // namespace
} // namespace velmora
