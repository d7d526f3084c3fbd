// Any request line through the debug server's whole command table, with a
// machine to read and the touch commands recorded: no crash, no read
// outside the machine's memories, and every answer one line.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "debug/debug_commands.hpp"
#include "debug/diagnostic_operations.hpp"
#include "debug/touch_commands.hpp"
#include "gba/gba_bus.hpp"
#include "runtime/insn_trace.hpp"
#include "runtime/runtime_trace.hpp"

namespace {

struct Target {
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
  velmora::TouchCommandRecorder touch;
  velmora::DebugOperations ops;

  Target() {
    ops.run_frame = [] { return true; };
    ops.save_state = [](const std::string& path, std::string& error) {
      error = "refused " + path; // the path comes back in the answer
      return false;
    };
    ops.pre_handler = [this](std::string_view line) { return touch.handle(line); };
    velmora::add_diagnostic_operations(ops, *bus);
    ops.save_fingerprints = [](const std::string& path, std::size_t&, std::string& error) {
      error = "refused " + path; // no files from fuzzed paths
      return false;
    };
    // Traces with something in them for the reports to read.
    velmora::RuntimeTraceConfig on;
    on.enabled = true;
    velmora::trace_configure(on, true);
    for (std::uint32_t i = 0; i < 64; ++i) {
      velmora::runtime_trace_event(1 + i % 9, 0x08000000 + 4 * i, i, ~i, i);
      velmora::insn_sample();
    }
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Target target;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (line.find('\n') != std::string_view::npos) {
    return 0; // the server splits at line ends before this
  }
  bool quit = false;
  const std::string answer =
      velmora::debug_response(line, {target.bus.get(), target.ppu.get(), true}, target.ops, quit);
  if (answer.empty() || answer.find('\n') != std::string::npos) {
    __builtin_trap(); // one answer per line, on one line
  }
  return 0;
}
