/*
 * Writes a run's closing files and reports from state the run has left in shared runtime objects,
 * such as the clock and the write capture, and from the bus and picture unit passed in. The output
 * paths are gathered from the start-up environment first. The write capture and the runtime
 * reports have their own entry points, while the remaining files go out together in one call that
 * ends by flushing both output streams.
 */
#include "launch/exit_dumps.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>
#include <vector>

#include "gba/gba_bus.hpp"
#include "gba/gba_ppu.hpp"
#include "gba/mmio_capture.hpp"
#include "launch/startup_environment.hpp"
#include "runtime/clock.hpp"
#include "runtime/idle_elision.hpp"
#include "runtime/insn_trace.hpp"
#include "runtime/interrupt_log_files.hpp"
#include "runtime/sampling_profiler.hpp"
#include "support/c_file.hpp"

namespace velmora {

namespace {

// This program interprets every instruction: no code generator ran, so the
// summary says so, with what the interpreter did instead.
bool write_coverage_summary(const std::string& path) {
  return write_c_file(path, "w", [](std::FILE* f) {
    std::fprintf(f, "{\"codegen\":false,\"interpreted_steps\":%llu,\"cycles\":%llu}\n",
                 static_cast<unsigned long long>(g_runtime_clock.steps),
                 static_cast<unsigned long long>(g_runtime_clock.cycles_elapsed));
  });
}

void report_log(const char* name, const std::string& path, const std::optional<std::size_t>& written) {
  // An empty optional means the write failed; a log of zero records still counts as saved.
  if (written) {
    std::printf("%s_saved path=\"%s\" records=%u\n", name, path.c_str(), static_cast<unsigned>(*written));
  } else {
    std::fprintf(stderr, "[velmora:runtime] could not write %s \"%s\"\n", name, path.c_str());
  }
}

bool write_iwram(const std::string& path, const gba::GbaBus& bus) {
  return write_c_file(path, "wb", [&](std::FILE* f) {
    const std::span<const std::uint8_t> iwram = bus.iwram_view();
    std::fwrite(iwram.data(), 1, iwram.size(), f);
  });
}

} // namespace

ExitDumpPaths exit_dump_paths(const StartupEnvironment& env) {
  // Filled by position, so this order must match the fields of ExitDumpPaths. All six have the
  // same type, and a swapped pair would still compile.
  return {env.mmio_dump, env.coverage_json, env.fp_save, env.irq_log, env.swi_log, env.iwram_dump};
}

std::string exit_dump_tag(std::string_view game_code) {
  std::string tag;
  for (const char c : game_code) {
    // The cast is needed because isalnum is undefined for negative char values. The tag becomes
    // part of a file name, so "AB-1" turns into "AB1".
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      tag += c;
    }
  }
  return tag.empty() ? "unknown" : tag;
}

void write_mmio_dump(const std::string& path) {
  const gba::MmioCapture& capture = gba::MmioCapture::instance();
  const std::uint64_t total = capture.total();
  // Starts at the total so that min can only lower it; with nothing recorded the report reads
  // 0..0.
  std::uint64_t first = total;
  const bool written = write_c_file(path, "wb", [&](std::FILE* f) {
    std::fputs("idx,cycle,pc,addr,value,size\n", f);
    std::vector<gba::MmioWrite> writes;
    for (std::uint64_t next = 0; next < total;) {
      // Copies up to 1024 entries at a time. Rows are numbered from the returned start, not from
      // `next`, so they stay right if the copy begins later than asked.
      const std::uint64_t start = capture.copy(next, 1024, writes);
      first = std::min(first, start);
      for (std::size_t i = 0; i < writes.size(); ++i) {
        const gba::MmioWrite& w = writes[i];
        std::fprintf(f, "%llu,%llu,0x%08x,0x%08x,0x%x,%u\n", static_cast<unsigned long long>(start + i),
                     static_cast<unsigned long long>(w.cycle), w.pc, w.address, w.value, w.width);
      }
      // Continues after the last entry received: asked for 0, given 1024 entries from 500, the
      // next request is for 1524.
      next = start + writes.size();
    }
  });
  if (!written) {
    std::fprintf(stderr, "[mmio-dump] could not write %s\n", path.c_str());
    return;
  }
  std::fprintf(stderr, "[mmio-dump] wrote %llu..%llu -> %s\n", static_cast<unsigned long long>(first),
               static_cast<unsigned long long>(total), path.c_str());
}

void print_runtime_exit_reports(const gba::GbaPpu& ppu) {
  print_idle_report();
  if (ppu.scanline_timing()) {
    const std::uint64_t ns = ppu.scanline_ns_total();
    const std::uint64_t calls = ppu.scanline_calls_total();
    // With no calls the average prints as 0.0 instead of dividing by zero.
    std::fprintf(stderr, "[phase] render_scanline: %llu ns over %llu calls (avg %.1f ns/call)\n",
                 static_cast<unsigned long long>(ns), static_cast<unsigned long long>(calls),
                 calls != 0 ? static_cast<double>(ns) / static_cast<double>(calls) : 0.0);
  }
  sampling_profiler_finish();
}

void write_exit_dumps(const ExitDumpPaths& paths, std::string_view game_code, const gba::GbaBus& bus) {
  // No background code worker and no dispatch misses exist here: nothing
  // to stop, no miss fragment to write.
  const std::string tag = exit_dump_tag(game_code);
  // This file is written even when no path was asked for: game code "ABCD" gives
  // recomp_coverage_ABCD.json, a relative name that lands in the working folder.
  const std::string coverage = paths.coverage_json.value_or("recomp_coverage_" + tag + ".json");
  if (!write_coverage_summary(coverage)) {
    std::fprintf(stderr, "self_heal: could not open %s for the coverage summary\n", coverage.c_str());
  }
  if (paths.fp_save) {
    report_log("fp_ring", *paths.fp_save, insn_save(*paths.fp_save));
  }
  if (paths.irq_log) {
    report_log("irq_log", *paths.irq_log, irq_log_csv(*paths.irq_log));
  }
  if (paths.swi_log) {
    report_log("swi_log", *paths.swi_log, swi_log_csv(*paths.swi_log));
  }
  if (paths.iwram_dump) {
    if (write_iwram(*paths.iwram_dump, bus)) {
      // 32768 is the GBA's 32 KiB of IWRAM, printed as a constant.
      std::printf("iwram_dump_saved path=\"%s\" bytes=32768\n", paths.iwram_dump->c_str());
    } else {
      std::fprintf(stderr, "[velmora:runtime] could not write IWRAM dump \"%s\"\n",
                   paths.iwram_dump->c_str());
    }
  }
  // Pushes buffered lines out now, so they are not lost if the process ends without the usual
  // stdio clean-up.
  std::fflush(stdout);
  std::fflush(stderr);
}

} // namespace velmora
