// The diagnostic switches of a real run: each abort switch ends the
// program on its event with its message and the trace before it, and the
// end-of-run files appear in their order without changing the exit code.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>

#include "subprocess.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

using Env = std::map<std::string, std::optional<std::string>>;

// The program's path appears twice, as the file to run and as the argv[0] it sees. An empty cwd is
// for runs that leave no files to look for; the dump tests pass their temporary folder.
test::ProcessResult run_traced(const Env& env, const std::string& frames = "30",
                               const std::string& cwd = "") {
  return test::run_process({VELMORA_RUN_BINARY,
                            {VELMORA_RUN_BINARY, "--rom", TRACE_TARGETS_ROM, "--frames", frames, "--quiet"},
                            cwd,
                            env});
}

// The number in "runtime_trace: last N event(s)", or -1.
int dumped_events(const std::string& err) {
  // Returning -1 for a missing dump keeps it apart from a dump that reports 0 events.
  std::smatch m;
  return std::regex_search(err, m, std::regex(R"(runtime_trace: last (\d+) event\(s\)\n)")) ? std::stoi(m[1])
                                                                                            : -1;
}

// One switch setting with the abort it must cause. The depth includes the event that aborts:
// VELMORA_ABORT_AFTER_BRANCHES=5 lets five branches pass and stops on the sixth, so 6 events are
// dumped. Longer runs are capped: VELMORA_TRACE_DUMP_DEPTH=12 gives 12, while 0 gives the same 160
// as leaving it unset. Addresses may be decimal too, as 50331904 is 0x03000100.
struct AbortCase {
  const char* name;
  Env env;
  const char* message; // a regular expression for the abort line
  int depth;           // events dumped after it
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of the
// struct's raw bytes.
void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }

class AbortSwitch : public ::testing::TestWithParam<AbortCase> {};

TEST_P(AbortSwitch, EndsTheRunOnItsEventWithTheTraceBeforeIt) {
  const AbortCase& c = GetParam();
  const test::ProcessResult r = run_traced(c.env);
  // SIGABRT is 6 on Linux, which makes this 134.
  EXPECT_EQ(r.exit_code, 128 + SIGABRT) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex(c.message))) << r.err;
  EXPECT_EQ(dumped_events(r.err), c.depth) << r.err;
  EXPECT_EQ(r.out.find("final_pc="), std::string::npos) << "the run did not reach its end";
}

// The guest: 199 branches at 0x080000C8 first, then a loop that stores
// its pass count to 0x03000100 and to 0x00000010 and reads 0x0E000000.
INSTANTIATE_TEST_SUITE_P(
    TraceTargets, AbortSwitch,
    ::testing::Values(
        AbortCase{
            "bios_write",
            {{"VELMORA_ABORT_ON_BIOS_WRITE", "1"}},
            R"(runtime_trace: generated BIOS-region write pc=0x08000100 addr=0x00000010 value=0x00000001 width=4\n)",
            96},
        AbortCase{
            "mem_write_value",
            {{"VELMORA_ABORT_ON_MEM_WRITE_ADDR", "0x03000100"}, {"VELMORA_ABORT_ON_MEM_WRITE_VALUE", "7"}},
            R"(runtime_trace: mem-write-addr abort pc=0x080000F0 addr=0x03000100 value=0x00000007 width=4 \(vblanks=0\)\n)",
            160},
        AbortCase{
            "mem_write_decimal_after_frames",
            {{"VELMORA_ABORT_ON_MEM_WRITE_ADDR", "50331904"},
             {"VELMORA_ABORT_ON_MEM_WRITE_MIN_FRAME", "2"},
             {"VELMORA_TRACE_DUMP_DEPTH", "0"}},
            R"(mem-write-addr abort pc=0x[0-9A-F]{8} addr=0x03000100 value=0x[0-9A-F]{8} width=4 \(vblanks=2\)\n)",
            160},
        AbortCase{
            "mem_write_depth",
            {{"VELMORA_ABORT_ON_MEM_WRITE_ADDR", "0x03000100"}, {"VELMORA_TRACE_DUMP_DEPTH", "12"}},
            R"(mem-write-addr abort pc=0x[0-9A-F]{8} addr=0x03000100 value=0x00000001 width=4 \(vblanks=0\)\n)",
            12},
        AbortCase{
            "mem_read_high",
            {{"VELMORA_ABORT_ON_MEM_READ_HIGH", "1"}},
            R"(runtime_trace: high mem-read abort pc=0x080000F8 addr=0x0E000000 value=0x[0-9A-F]{8} width=1\n)",
            160},
        AbortCase{"first_branch",
                  {{"VELMORA_ABORT_AFTER_BRANCHES", "0"}},
                  R"(runtime_trace: branch abort at pc=0x08000000 target=0x080000C0\n)",
                  1},
        AbortCase{"sixth_branch",
                  {{"VELMORA_ABORT_AFTER_BRANCHES", "5"}},
                  R"(runtime_trace: branch abort at pc=0x080000C8 target=0x080000C4\n)",
                  6},
        AbortCase{"branch_pc",
                  {{"VELMORA_ABORT_ON_BRANCH_PC", "0x080000C8"}},
                  R"(runtime_trace: branch-pc abort at pc=0x080000C8 target=0x080000C4\n)",
                  2}),
    [](const ::testing::TestParamInfo<AbortCase>& param) { return std::string(param.param.name); });

// A missing text is reported here but does not stop the test, and npos is returned. As npos is the
// largest size_t, the order check that has it on the left fails as well.
std::size_t position(const std::string& text, const std::string& what) {
  const std::size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what << " in\n" << text;
  return at;
}

// One run of three frames with the dumps switched on together, so their order on standard output
// can be compared; the files are then read back one at a time.
TEST(ExitDumps, WrittenInOrderAndReadable) {
  test::TempDir dir;
  const Env env = {{"VELMORA_INSN_TRACE", "1"},
                   {"VELMORA_FP_SAVE", dir.str("fp.bin")},
                   {"VELMORA_IRQ_LOG", dir.str("irq.csv")},
                   {"VELMORA_SWI_LOG", dir.str("swi.csv")},
                   {"VELMORA_IWRAM_DUMP", dir.str("iwram.bin")},
                   {"VELMORA_MMIO_DUMP", dir.str("mmio.csv")},
                   {"VELMORA_PHASE_PROF", "1"}};
  // The run starts inside the temporary folder because no path is given for the coverage summary,
  // which is looked for there under its default name.
  const test::ProcessResult r = run_traced(env, "3", dir.str());
  // Fatal, since the checks below read files that a failed run may not have written.
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // The leading newline ties the match to the start of a line.
  const std::size_t final_pc = position(r.out, "\nfinal_pc=");
  const std::size_t fp = position(r.out, "fp_ring_saved path=\"" + dir.str("fp.bin") + "\" records=");
  const std::size_t irq = position(r.out, "irq_log_saved path=\"" + dir.str("irq.csv") + "\" records=0\n");
  const std::size_t swi = position(r.out, "swi_log_saved path=\"" + dir.str("swi.csv") + "\" records=");
  const std::size_t iwram =
      position(r.out, "iwram_dump_saved path=\"" + dir.str("iwram.bin") + "\" bytes=32768\n");
  EXPECT_LT(final_pc, fp);
  EXPECT_LT(fp, irq);
  EXPECT_LT(irq, swi);
  EXPECT_LT(swi, iwram);

  // The header's game code "T-1!" tags the coverage summary.
  EXPECT_EQ(test::read_text(dir.path() / "recomp_coverage_T1.json").rfind("{\"codegen\":false,", 0), 0u);

  // The match holds iterators into r.out, so r has to outlive every use of m.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(fp_ring_saved path="[^"]*" records=(\d+))")));
  const std::size_t records = std::stoul(m[1]);
  EXPECT_GT(records, 1000u);
  const std::vector<std::uint8_t> fingerprints = test::read_bytes(dir.path() / "fp.bin");
  EXPECT_EQ(std::string(fingerprints.begin(), fingerprints.begin() + 4), "GFP1");
  // A header of 16 bytes, starting with the tag above, and 80 bytes per record: 1001 records would
  // make 80096 bytes.
  EXPECT_EQ(fingerprints.size(), 16 + 80 * records);

  // No interrupt was taken, so the log is its header line alone, in step with records=0 above.
  EXPECT_EQ(test::read_text(dir.path() / "irq.csv"), "seq,cycles,src,ret,cpsr,from_halt\n");
  const std::string swis = test::read_text(dir.path() / "swi.csv");
  EXPECT_EQ(swis.rfind("seq,cycles,imm,ret,r0,r1,r2,lr,iwflags\n0,", 0), 0u) << swis;
  // 393216 is 6 << 16: an ARM-state SWI carries the BIOS function number in bits 16 to 23 of its
  // comment field, and Div is number 6.
  EXPECT_NE(swis.find(",393216,"), std::string::npos) << "Div's number field";

  const std::vector<std::uint8_t> ram = test::read_bytes(dir.path() / "iwram.bin");
  // Must hold before the indexing below.
  ASSERT_EQ(ram.size(), 32768u);
  // Offset 0x100 is guest address 0x03000100, where the loop stores its pass count. Two bytes are
  // combined because the low one alone is zero at a count such as 256.
  EXPECT_NE(ram[0x100] | ram[0x101], 0) << "the pass counter";

  // The start-up's four affine register writes.
  const std::string io = test::read_text(dir.path() / "mmio.csv");
  EXPECT_EQ(io.rfind("idx,cycle,pc,addr,value,size\n0,0,0x08000000,0x04000020,0x100,2\n1,", 0), 0u) << io;
  // The upper end is exclusive: 0..4 stands for the four writes 0 to 3.
  EXPECT_NE(r.err.find("[mmio-dump] wrote 0..4 -> " + dir.str("mmio.csv")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[phase] render_scanline: "), std::string::npos) << r.err;
  // 480 calls are 3 frames of 160 visible lines. The times differ from run to run, so only their
  // format is checked.
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex(R"(\[phase\] render_scanline: \d+ ns over 480 calls \(avg \d+\.\d ns/call\)\n)")))
      << r.err;
}

// Outputs that cannot be written are reported one by one; the run still
// ends with its own exit code and writes the rest.
TEST(ExitDumps, FailuresAreReportedWithoutFailingTheRun) {
  test::TempDir dir;
  // A folder cannot be opened as a file for writing, so it makes these outputs fail whatever the
  // user's permissions, root included.
  std::filesystem::create_directory(dir.path() / "folder");
  const std::string folder = dir.str("folder");
  const Env env = {{"VELMORA_COVERAGE_JSON", folder},
                   {"VELMORA_FP_SAVE", folder},
                   {"VELMORA_IWRAM_DUMP", folder},
                   {"VELMORA_IRQ_LOG", dir.str("irq.csv")}};
  // The working folder is the temporary one here too, so nothing the run writes by a relative name
  // lands in the source or build tree.
  const test::ProcessResult r = run_traced(env, "2", dir.str());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("self_heal: could not open " + folder + " for the coverage summary\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("could not write fp_ring \"" + folder + "\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[velmora:runtime] could not write IWRAM dump \"" + folder + "\"\n"),
            std::string::npos);
  // The interrupt log is the only output with a usable path.
  EXPECT_NE(r.out.find("irq_log_saved path=\"" + dir.str("irq.csv") + "\" records=0\n"), std::string::npos)
      << "the outputs after a failed one are still written";
}

// The sampler thread of a real run starts with the machine and is stopped
// and joined at its end.
TEST(ExitDumps, SamplingProfilerStopsWithTheRun) {
  // 120 frames give the sampler time to report on most machines. The exit code is checked in
  // either case, and a run that hung on joining the thread would not get that far.
  const test::ProcessResult r = run_traced({{"VELMORA_SAMPLE", "1"}}, "120");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::size_t report = r.err.find("[sample] exit samples=");
  if (report != std::string::npos) { // a fast machine may finish before the first sample
    // The last part of the pattern wants at least one indented address line after the summary,
    // beginning 0x00 for the BIOS region or 0x08 for the cartridge ROM.
    EXPECT_TRUE(std::regex_search(
        r.err,
        std::regex(
            R"(\[sample\] exit samples=\d+ current_pc=0x[0-9A-F]{8} cpsr=0x[0-9A-F]{8} cycles=\d+ ppu_frame=\d+ vcount=\d+\n  0x0[08])")))
        << r.err;
  }
}

} // namespace
} // namespace velmora
