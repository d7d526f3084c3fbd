#pragma once
// The files a run leaves behind at its end for inspection, chosen by
// environment variables: the I/O write log, the coverage summary, the
// instruction trace, the interrupt and software-interrupt logs and IWRAM.
// A file that cannot be written is reported on its own line; it never
// changes the run's exit code, and the files after it are still written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace velmora {

struct StartupEnvironment;

struct ExitDumpPaths {
  std::optional<std::string> mmio_dump;     // VELMORA_MMIO_DUMP
  std::optional<std::string> coverage_json; // VELMORA_COVERAGE_JSON
  std::optional<std::string> fp_save;       // VELMORA_FP_SAVE
  std::optional<std::string> irq_log;       // VELMORA_IRQ_LOG
  std::optional<std::string> swi_log;       // VELMORA_SWI_LOG
  std::optional<std::string> iwram_dump;    // VELMORA_IWRAM_DUMP
};

ExitDumpPaths exit_dump_paths(const StartupEnvironment& env);

// The letters and digits of the header's game code, "unknown" without any.
std::string exit_dump_tag(std::string_view game_code);

// Before the final save flush: the recorded I/O writes as CSV.
void write_mmio_dump(const std::string& path);

// The runtime's closing reports on standard error: elided idle loops, the
// scanline render time and the sampling profiler's "exit" report.
void print_runtime_exit_reports(const gba::GbaPpu& ppu);

// The last outputs of a run, in this order: the coverage summary (always),
// then the instruction trace, the interrupt log, the software-interrupt
// log and IWRAM, each when asked for.
void write_exit_dumps(const ExitDumpPaths& paths, std::string_view game_code, const gba::GbaBus& bus);

} // namespace velmora
