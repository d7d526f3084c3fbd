#include "debug/diagnostic_operations.hpp"

#include "debug/capture_reports.hpp"
#include "runtime/insn_trace.hpp"

namespace velmora {

void add_diagnostic_operations(DebugOperations& ops) {
  ops.runtime_trace = runtime_trace_response;
  ops.cycle_anchors = cycle_anchor_response;
  ops.save_fingerprints = [with_guest = ops.with_guest](const std::string& path, std::size_t& count,
                                                        std::string& error) {
    bool written = false;
    const auto write = [&] {
      if (const auto n = insn_save(path)) {
        count = *n;
        written = true;
      } else {
        error = "could not write " + path;
      }
    };
    if (with_guest) {
      if (!with_guest(write, error)) {
        return false;
      }
    } else {
      write();
    }
    return written;
  };
}

} // namespace velmora
