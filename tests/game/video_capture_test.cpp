// Video capture clips recorded from a running machine and read back: every
// region rebuilt from the records must equal what the machine held at
// that scanline, and the clip's files, numbers, limits and stop reasons
// follow the capture's rules.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "captured_output.hpp"
#include "fixture_game.hpp"
#include "game/capture_clip_reader.hpp"
#include "game/tessaly_view.hpp"
#include "runtime/emulation_epoch.hpp"
#include "runtime/minimal_bios.hpp"
#include "support/capture_request.hpp"
#include "temp_dir.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// What the machine held at one scanline, as the view was handed it.
struct LineCopy {
  // Whole copies of 98304, 1024, 1024 and 96 bytes, because the pointers handed to on_line show
  // memory that the running game goes on changing.
  std::vector<std::uint8_t> vram, oam, palette, io;
};
struct FrameCopy {
  std::uint64_t number = 0;
  std::vector<std::uint8_t> iwram, ewram, image;
  std::vector<LineCopy> lines;
};

// Hands the picture unit's calls to the view and keeps copies of what
// each call saw.
class RecordingObserver final : public gba::GbaPpu::PresentationObserver {
public:
  RecordingObserver(TessalyView& view, const GuestMemory& live) : view_(view), live_(live) {}
  void on_line(gba::GbaPpu& ppu, std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
               const std::uint8_t* vram, const std::uint8_t* oam, const std::uint8_t* palette) override {
    if (line == 0) {
      frames.push_back({ppu.frame_counter(),
                        {live_.iwram, live_.iwram + 32768},
                        {live_.ewram, live_.ewram + 262144},
                        {},
                        {}});
    }
    if (!frames.empty()) {
      frames.back().lines.push_back(
          {{vram, vram + 98304}, {oam, oam + 1024}, {palette, palette + 1024}, {io, io + 96}});
    }
    // on_frame has no picture unit argument, so the one from the latest line is kept for it.
    ppu_ = &ppu;
    view_.on_line(ppu, line, dispcnt, io, vram, oam, palette);
  }
  void on_frame() override {
    view_.on_frame();
    if (!frames.empty() && ppu_ != nullptr) {
      const auto image = ppu_->presented_frame();
      frames.back().image.assign(image.begin(), image.end());
    }
  }
  void on_reset() override { view_.on_reset(); }

  std::vector<FrameCopy> frames;

private:
  TessalyView& view_;
  GuestMemory live_;
  gba::GbaPpu* ppu_ = nullptr;
};

// Compares every rebuilt region with the copies, frame by frame.
class Comparer final : public ClipVisitor {
public:
  explicit Comparer(const std::vector<FrameCopy>& copies) : frames_(copies) {}
  void on_frame_start(const ClipFrameStart& start, const ClipRegions&) override {
    // Cleared first, so that an unknown frame number can't leave the previous frame's copy in
    // place. A failed ASSERT only returns from this callback, which is why the later callbacks
    // check frame_ again.
    frame_ = nullptr;
    for (const FrameCopy& f : frames_) {
      if (f.number == start.frame_number) {
        frame_ = &f;
      }
    }
    ASSERT_NE(frame_, nullptr) << "frame " << start.frame_number << " was never run";
  }
  void on_line(std::uint32_t line, const std::array<std::uint32_t, clip::kRendererWords>& renderer,
               const ClipRegions& regions) override {
    ASSERT_NE(frame_, nullptr);
    ASSERT_LT(line, frame_->lines.size());
    const LineCopy& want = frame_->lines[line];
    if (line == 0) {
      EXPECT_TRUE(regions.iwram == frame_->iwram) << "IWRAM of frame " << frame_->number;
      EXPECT_TRUE(regions.ewram == frame_->ewram) << "EWRAM of frame " << frame_->number;
    }
    EXPECT_TRUE(regions.vram == want.vram) << "VRAM at line " << line;
    EXPECT_TRUE(regions.oam == want.oam) << "OAM at line " << line;
    EXPECT_TRUE(regions.palette == want.palette) << "palette at line " << line;
    EXPECT_TRUE(regions.io == want.io) << "registers at line " << line;
    // The first renderer word must equal DISPCNT, the first two register bytes in little-endian
    // order: 0x40, 0x1F gives 0x1F40.
    EXPECT_EQ(renderer[0], static_cast<std::uint32_t>(want.io[0] | (want.io[1] << 8)));
    // Reached only when the line had a copy to compare with, so the total shows that the
    // comparisons really ran.
    ++lines;
  }
  void on_frame_end(const std::array<std::uint64_t, clip::kFrameEndWords>& end,
                    const ClipRegions& regions) override {
    ASSERT_NE(frame_, nullptr);
    EXPECT_TRUE(regions.image == frame_->image) << "picture of frame " << frame_->number;
    EXPECT_EQ(regions.canvas.size(), clip::kCanvasBytes); // the view is on
    EXPECT_NE(end[3] & (std::uint64_t{1} << 49), 0u) << "outside combat";
    ++frames;
  }
  int lines = 0, frames = 0;

private:
  // A reference, and frame_ points into the same vector: the recorder must not add frames while a
  // clip is being compared.
  const std::vector<FrameCopy>& frames_;
  const FrameCopy* frame_ = nullptr;
};

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VideoCapture : public ::testing::Test {
protected:
  // Toggle requests are kept outside the fixture, so one left by another test would start or stop
  // a clip here. The loop drains however many are pending, and the destructor does the same for
  // the next test.
  VideoCapture() {
    while (take_capture_toggle()) {
    }
  }
  ~VideoCapture() override {
    // The picture unit holds a plain pointer to recorder_, so it is detached before the members
    // are destroyed.
    m_.ppu.set_observer(nullptr);
    while (take_capture_toggle()) {
    }
  }

  // A view capturing into `folder` on the fixture game, behind an observer
  // that keeps what each call saw.
  void attach(const std::string& folder) {
    ViewSwitches switches;
    switches.capture_folder = folder;
    view_.emplace(live_, switches);
    view_->set_enabled(true);
    // The recorder keeps a reference to the view, so the view has to be built first.
    recorder_.emplace(*view_, live_);
    m_.ppu.set_observer(&*recorder_);
  }
  void run_frames(int frames) {
    // The target is relative to the shared clock's present count, so calls can follow one another.
    // The machine runs in slices of 100000, so it may stop some way past the last vblank start.
    const std::uint64_t target = g_runtime_clock.vblank_starts + static_cast<std::uint64_t>(frames);
    while (g_runtime_clock.vblank_starts < target) {
      machine_run(100000);
    }
  }
  // Runs into the middle of the next frame.
  void run_to_line(std::uint32_t line) {
    // The smallest steps, so that the wanted line isn't run past. On that line already, it returns
    // at once.
    while (m_.ppu.vcount() != line) {
      machine_run(1);
    }
  }

  // Declaration order matters: live_ takes its pointers from this machine's bus, and the view and
  // recorder are built on live_. Destruction runs the other way, so the machine outlives them all.
  test::TestMachine m_{{fixture_game.begin(), fixture_game.end()}, minimal_bios_image()};
  GuestMemory live_{m_.bus->iwram(), m_.bus->ewram(), nullptr, 0};
  std::optional<TessalyView> view_;
  std::optional<RecordingObserver> recorder_;
  test::TempDir dir_;
};

TEST_F(VideoCapture, AClipRebuildsEveryRegionAtEveryScanline) {
  attach(dir_.str());
  run_frames(30); // into the battlefield
  request_capture_toggle();
  auto out = test::capture_output([&] {
    run_frames(5);
    request_capture_toggle(); // F11 again: saved at the next frame start
    run_frames(2);
    return 0;
  });
  EXPECT_NE(out.err.find("tessaly-capture: recording clip 1 for up to 3 seconds; F11 again stops early\n"),
            std::string::npos)
      << out.err;
  EXPECT_NE(out.err.find("complete frames to " + dir_.str("clip-1.kestcap") + " (reason 1)"),
            std::string::npos)
      << out.err;
  const std::vector<std::uint8_t> file = read_file(dir_.path() / "clip-1.kestcap");
  EXPECT_FALSE(fs::exists(dir_.path() / "clip-1.partial"));
  Comparer compare(recorder_->frames);
  ClipSummary summary;
  std::string error;
  ASSERT_TRUE(read_capture_clip(file, compare, summary, error)) << error;
  // Five frames run between the two requests, and the second one takes effect only at the next
  // frame start, so five is the least to expect.
  EXPECT_GE(summary.frames, 5u);
  EXPECT_EQ(summary.recorded, summary.frames);
  EXPECT_EQ(summary.stop_reason, clip::kStopToggle);
  // The visitor's own counts are checked too, since a reader that made no callbacks would pass
  // every comparison. Five frames, for example, need 800 lines.
  EXPECT_EQ(compare.frames, static_cast<int>(summary.frames));
  EXPECT_EQ(compare.lines, 160 * compare.frames);
  // Writing all of VRAM at each line would take 160 x 98304 = 15728640 bytes for a single frame,
  // far over this limit.
  EXPECT_LT(file.size(), 4u * 1024 * 1024) << "unchanged blocks are not written again";
}

// Stopping during scanline 80 of frame 12 keeps the 11 complete frames; a
// state loaded (a new epoch) and a reset end the clip with reason 4.
TEST_F(VideoCapture, AClipStoppedMidFrameKeepsItsCompleteFrames) {
  attach(dir_.str());
  run_frames(30);
  request_capture_toggle();
  auto out = test::capture_output([&] {
    run_frames(11); // 11 complete frames; the 12th is under way
    run_to_line(80);
    // Changing the epoch is all that a state load does to the capture here. The frame run
    // afterwards gives the view calls in which to notice it.
    ++g_emulation_epoch;
    run_frames(1);
    return 0;
  });
  // The base visitor ignores what it is given, so these reads check only the clip's structure and
  // its summary.
  ClipVisitor none;
  ClipSummary summary;
  std::string error;
  ASSERT_TRUE(read_capture_clip(read_file(dir_.path() / "clip-1.kestcap"), none, summary, error)) << error;
  EXPECT_EQ(summary.recorded, 11u) << out.err;
  EXPECT_EQ(summary.frames, 11u);
  EXPECT_EQ(summary.stop_reason, clip::kStopReset);

  request_capture_toggle();
  out = test::capture_output([&] {
    run_frames(3);
    // The reset is given to the view directly, without resetting the machine. The same run goes
    // on, so this second clip is clip-2.
    view_->on_reset();
    return 0;
  });
  ASSERT_TRUE(read_capture_clip(read_file(dir_.path() / "clip-2.kestcap"), none, summary, error)) << error;
  EXPECT_EQ(summary.stop_reason, clip::kStopReset);
  EXPECT_GE(summary.recorded, 2u);
}

// A clip number already taken in the folder (an earlier run's) is skipped;
// the ninth start of a run is refused.
TEST_F(VideoCapture, ClipsTakeTheNextFreeNumberAndARunHasEight) {
  // The contents aren't clips, which shows that a number counts as taken by its file name alone.
  // The test later checks that neither file was overwritten.
  dir_.write("clip-1.kestcap", {1, 2, 3});
  dir_.write("clip-3.kestcap", {4});
  attach(dir_.str());
  run_frames(30);
  const auto out = test::capture_output([&] {
    // Each pass starts a clip and stops it, giving numbers 2 and 4 to 10. In the ninth pass both
    // requests ask for a start, and both are refused.
    for (int clip = 1; clip <= 9; ++clip) {
      request_capture_toggle();
      run_frames(2);
      request_capture_toggle();
      run_frames(1);
    }
    return 0;
  });
  EXPECT_EQ(read_file(dir_.path() / "clip-1.kestcap"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(read_file(dir_.path() / "clip-3.kestcap"), (std::vector<std::uint8_t>{4}));
  for (int number : {2, 4, 5, 6, 7, 8, 9, 10}) {
    EXPECT_TRUE(fs::exists(dir_.path() / ("clip-" + std::to_string(number) + ".kestcap"))) << number;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "clip-11.kestcap"));
  EXPECT_NE(out.err.find("tessaly-capture: eight-clip limit reached; quit to package\n"), std::string::npos);
  EXPECT_EQ(view_->capture().clips_started(), 8u);
}

// The capture folder's path names an ordinary file, so nothing can be created under it. The game
// must run on while capturing turns itself off.
TEST_F(VideoCapture, AFileForAFolderStopsWithTheDirectoryMissing) {
  const std::string file = dir_.write_text("not-a-folder", "x");
  attach(file);
  run_frames(30);
  request_capture_toggle();
  const auto out = test::capture_output([&] {
    run_frames(3);
    request_capture_toggle();
    run_frames(2);
    request_capture_toggle(); // recording is off for the rest of the run
    run_frames(2);
    return 0;
  });
  EXPECT_NE(out.err.find("tessaly-capture: stopped: capture directory missing\n"), std::string::npos)
      << out.err;
  EXPECT_TRUE(view_->capture().disabled());
  // The failed clip counts as started, and the two later requests add nothing to the count.
  EXPECT_EQ(view_->capture().clips_started(), 1u);
}

// The reader refuses what is not a clip; each case is a clip cut or
// changed one way.
TEST(CaptureClipReader, RefusesDamagedClips) {
  std::vector<std::uint8_t> good(clip::kMagic, clip::kMagic + 8);
  // Appends one record: kind, argument and payload size as little-endian 32-bit words, then the
  // payload. The header is 12 bytes, so an end record with its 16 bytes takes 28.
  const auto add = [](std::vector<std::uint8_t>& v, std::uint32_t kind, std::uint32_t arg,
                      std::vector<std::uint8_t> payload) {
    for (std::uint32_t word : {kind, arg, static_cast<std::uint32_t>(payload.size())}) {
      for (int i = 0; i < 4; ++i) {
        v.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
      }
    }
    v.insert(v.end(), payload.begin(), payload.end());
  };
  // A stream payload begins with a 4-byte offset into its region. Offset 0 with 1024 bytes covers
  // all of OAM, which has to come before any partial record.
  std::vector<std::uint8_t> oam(4 + 1024, 7);
  oam[0] = oam[1] = oam[2] = oam[3] = 0;
  add(good, clip::kOam, 0, oam);
  // Offset bytes 0, 1, 0, 0 are 256, so this changes OAM bytes 256 and 257 only.
  add(good, clip::kOam, 1, {0, 1, 0, 0, 9, 9});
  add(good, clip::kClipEnd, 0, std::vector<std::uint8_t>(16, 0));
  ClipVisitor none;
  ClipSummary summary;
  std::string error;
  // The undamaged clip has to be accepted first; otherwise the refusals below could come from a
  // mistake in building it.
  ASSERT_TRUE(read_capture_clip(good, none, summary, error)) << error;

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"magic", good, "not a capture clip"});
  cases.back().bytes[7] = '2';
  // The last header still promises 16 bytes, but 15 are left.
  cases.push_back({"cut", {good.begin(), good.end() - 1}, "record cut short"});
  // Takes off exactly the end record, 12 + 16 bytes, leaving whole records and no end.
  cases.push_back({"no end", {good.begin(), good.end() - 28}, "no end record"});
  std::vector<std::uint8_t> late = good;
  add(late, clip::kOam, 0, {0, 0, 0, 0, 1});
  cases.push_back({"after the end", late, "records after the end record"});
  std::vector<std::uint8_t> outside(clip::kMagic, clip::kMagic + 8);
  add(outside, clip::kOam, 0, oam);
  // Offset 0x3FF is 1023, OAM's last byte, so the second of the two bytes falls outside the
  // region.
  add(outside, clip::kOam, 0, {0xFF, 0x03, 0, 0, 1, 2});
  cases.push_back({"outside", outside, "stream record outside its region"});
  std::vector<std::uint8_t> partial(clip::kMagic, clip::kMagic + 8);
  add(partial, clip::kPalette, 0, {0, 0, 0, 0, 1});
  cases.push_back({"partial first", partial, "partial stream record before the whole region"});
  std::vector<std::uint8_t> unknown(clip::kMagic, clip::kMagic + 8);
  add(unknown, 16, 0, {});
  cases.push_back({"kind 16", unknown, "unknown record kind 16"});
  std::vector<std::uint8_t> short_end(clip::kMagic, clip::kMagic + 8);
  // The header gives the true size, 15, so the record isn't cut short; it is refused because an
  // end record needs 16.
  add(short_end, clip::kClipEnd, 0, std::vector<std::uint8_t>(15, 0));
  cases.push_back({"end size", short_end, "record 255 of the wrong size"});
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(read_capture_clip(c.bytes, none, summary, why)) << c.name;
    // Comparing the exact message shows that each clip is refused for its own damage and not for
    // some other reason.
    EXPECT_EQ(why, c.error) << c.name;
  }
}

} // namespace
} // namespace velmora
