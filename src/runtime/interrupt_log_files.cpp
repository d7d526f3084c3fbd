/*
 * Writes the interrupt and software-interrupt logs as CSV: each public function hands its log,
 * header line and row formatter to one shared writer, which opens the file and reports the row
 * count.
 */
#include "runtime/interrupt_log_files.hpp"

#include <cstdio>

#include "runtime/exceptions.hpp"
#include "support/c_file.hpp"

namespace velmora {

namespace {

// Writes the header and one row per entry, oldest first, numbered from 0.
template <typename Entry, typename Row>
std::optional<std::size_t> write_log(const std::string& path, const LogRing<Entry>& log, const char* header,
                                     Row row) {
  // The entries are copied before the file is opened, so the rows and the returned count come from
  // the same copy. An empty log still gives a file with just the header and returns 0, which
  // differs from the empty result of a failed write.
  const std::vector<Entry> entries = log.entries();
  const bool written = write_c_file(path, "wb", [&](std::FILE* f) {
    std::fputs(header, f);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      row(f, static_cast<unsigned>(i), entries[i]);
    }
  });
  return written ? std::optional<std::size_t>(entries.size()) : std::nullopt;
}

} // namespace

std::optional<std::size_t> irq_log_csv(const std::string& path) {
  return write_log(path, irq_log(), "seq,cycles,src,ret,cpsr,from_halt\n",
                   [](std::FILE* f, unsigned seq, const IrqLogEntry& e) {
                     std::fprintf(f, "%u,%llu,0x%04x,0x%08x,0x%08x,%u\n", seq,
                                  static_cast<unsigned long long>(e.cycle), e.source, e.return_pc, e.cpsr,
                                  e.from_halt ? 1u : 0u);
                   });
}

std::optional<std::size_t> swi_log_csv(const std::string& path) {
  return write_log(path, swi_log(), "seq,cycles,imm,ret,r0,r1,r2,lr,iwflags\n",
                   [](std::FILE* f, unsigned seq, const SwiLogEntry& e) {
                     // The imm column is e.comment in decimal, and the one headed iwflags holds
                     // irq_handler_word.
                     std::fprintf(f, "%u,%llu,%u,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x\n", seq,
                                  static_cast<unsigned long long>(e.cycle), e.comment, e.pc, e.r0, e.r1, e.r2,
                                  e.lr, e.irq_handler_word);
                   });
}

} // namespace velmora
