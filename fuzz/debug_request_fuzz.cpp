// Any request line through the debug server's whole command table, with a
// machine to read and the touch commands recorded: no crash, no read
// outside the machine's memories, and every answer one line of JSON. A
// line that is no request acts on nothing, and run_frames runs only a
// whole count in range with a key value that is one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "debug/debug_commands.hpp"
#include "debug/diagnostic_operations.hpp"
#include "debug/json_reader.hpp"
#include "debug/request_line.hpp"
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
  std::uint64_t frames = 0;

  Target() {
    ops.run_frame = [this] {
      ++frames;
      return true;
    };
    ops.save_state = [](const std::string& path, std::string& error) {
      error = "refused " + path; // the path comes back in the answer
      return false;
    };
    ops.pre_handler = [this](const velmora::JsonValue& request) { return touch.handle(request); };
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
  const std::uint64_t frames_before = target.frames;
  const std::uint16_t keys_before = target.bus->io.keyinput();
  const std::string answer =
      velmora::debug_response(line, {target.bus.get(), target.ppu.get(), true}, target.ops, quit);
  if (answer.empty() || answer.find('\n') != std::string::npos) {
    __builtin_trap(); // one answer per line, on one line
  }
  velmora::JsonValue parsed;
  std::string error;
  if (!velmora::parse_json(answer, parsed, error) || parsed.kind != velmora::JsonValue::Kind::Object) {
    __builtin_trap(); // every answer is a JSON object
  }
  const std::uint64_t ran = target.frames - frames_before;
  if (!velmora::is_request_line(line, error)) {
    if (answer.rfind(R"({"ok":false,"error":"request is not a JSON object)", 0) != 0 || ran != 0 || quit ||
        target.bus->io.keyinput() != keys_before) {
      __builtin_trap(); // refused, and nothing done
    }
  }
  // Only run_frames runs more than one frame (step runs one, without n).
  if (ran > 1) {
    velmora::JsonValue request;
    if (!velmora::parse_request(line, request, error) || velmora::command_of(request) != "run_frames") {
      __builtin_trap(); // the command is the request's cmd, nothing else in the line
    }
    const velmora::WholeNumber n = velmora::whole_number_argument(request, "n", velmora::kMaxRunFrames);
    const velmora::WholeNumber keys = velmora::whole_number_argument(request, "keyinput", 0x3FF);
    if (n.read != velmora::NumberRead::Read || n.value != ran || keys.read == velmora::NumberRead::Invalid) {
      __builtin_trap(); // frames run only as many as a valid request asked for
    }
  }
  return 0;
}
