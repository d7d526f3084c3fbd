/*
 * Fills the report and fingerprint entries of a DebugOperations table. The sound-driver lambdas
 * keep a reference to the bus, so it must outlive the table and its copies.
 */
#include "debug/diagnostic_operations.hpp"

#include "debug/capture_reports.hpp"
#include "debug/json_reader.hpp"
#include "gba/gba_bus.hpp"
#include "gba/mp2k_driver.hpp"
#include "runtime/insn_trace.hpp"
#include "support/requested_file.hpp"

namespace velmora {

void add_diagnostic_operations(DebugOperations& ops, gba::GbaBus& bus) {
  ops.runtime_trace = runtime_trace_response;
  ops.cycle_anchors = cycle_anchor_response;
  ops.m4a_detect = [&bus](const JsonValue&) {
    const std::span<const std::uint8_t> rom = gba::mp2k_memory(bus).rom;
    return gba::mp2k_detections_json(gba::find_mp2k(rom.data(), rom.size()));
  };
  ops.m4a_dump = [&bus](const JsonValue&) { return gba::mp2k_inspect(bus); };
  // Copies with_guest as it is now; a later change to ops.with_guest does not reach this function.
  ops.save_fingerprints = [with_guest = ops.with_guest](const std::string& path, std::size_t& count,
                                                        std::string& error) {
    // A client names the path: like a savestate, only a new file or an
    // earlier fingerprint file is replaced.
    if (!may_write_requested_file(path, "GFP1", "fingerprint", {}, error)) {
      return false;
    }
    // Kept apart from with_guest's result, which says only whether write could run: a failed
    // insn_save() leaves this false even when with_guest succeeds.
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
