// Any request line through the debug server's whole command table, with a
// machine to read and a touch layer whose steps every frame plays: no crash, no read
// outside the machine's memories, and every answer one line of JSON (the
// touch pages at any coordinates included). A line that is no request
// acts on nothing; only the request's "cmd" acts, so quit, a savestate or
// frames come only from their own command; run_frames runs only a whole
// count in range with a key value that is one, and a stop request ends it
// between frames.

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
  velmora::TouchLayer layer;
  velmora::TouchCommands touch{layer};
  velmora::DebugOperations ops;
  std::uint64_t frames = 0;
  std::uint64_t stop_at = UINT64_MAX; // the frame count a stop request comes at
  int saves = 0;

  Target() {
    ops.run_frame = [this] {
      ++frames;
      layer.play_frame();
      return true;
    };
    ops.stop_requested = [this] { return frames >= stop_at; };
    ops.save_state = [this](const std::string& path, std::string& error) {
      ++saves;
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
  const int saves_before = target.saves;
  // Odd lengths have a stop request come after three frames.
  target.stop_at = size % 2 == 1 ? frames_before + 3 : UINT64_MAX;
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
  const bool saved = target.saves != saves_before;
  velmora::JsonValue request;
  if (!velmora::parse_request(line, request, error)) {
    if (answer.rfind(R"({"ok":false,"error":"request is not a JSON object)", 0) != 0 || ran != 0 || quit ||
        saved || target.bus->io.keyinput() != keys_before) {
      __builtin_trap(); // refused, and nothing done
    }
    return 0;
  }
  const std::string_view cmd = velmora::command_of(request).value_or("");
  if ((quit && cmd != "quit") || (saved && cmd != "savestate_save")) {
    __builtin_trap(); // a command word elsewhere in the line does nothing
  }
  if (cmd.empty() && (ran != 0 || target.bus->io.keyinput() != keys_before)) {
    __builtin_trap();
  }
  // Only run_frames runs more than one frame (step runs one, without n).
  if (ran > 1) {
    const velmora::WholeNumber n = velmora::whole_number_argument(request, "n", velmora::kMaxRunFrames);
    const velmora::WholeNumber keys = velmora::whole_number_argument(request, "keyinput", 0x3FF);
    const velmora::JsonValue* stopped = parsed.find("stopped");
    const bool stopped_early = stopped != nullptr && ran == 3 && n.value > 3;
    if (cmd != "run_frames" || n.read != velmora::NumberRead::Read || (n.value != ran && !stopped_early) ||
        keys.read == velmora::NumberRead::Invalid) {
      __builtin_trap(); // frames run only as many as a valid request asked for, or until the stop
    }
  }
  return 0;
}
