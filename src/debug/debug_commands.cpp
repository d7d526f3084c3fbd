/*
 * Turns one request line into one response line. debug_response() parses the line, finds the
 * command name, offers the request to the optional pre-handler and passes what remains to
 * dispatch(), which compares the name with the known commands in turn. The handlers check that
 * their operation is wired and their arguments are valid, then reach the guest through
 * with_guest() where they read it, so that the mode can hold it still.
 */
#include "debug/debug_commands.hpp"

#include <array>

#include "armv4t/cpu_state.hpp"
#include "debug/capture_reports.hpp"
#include "debug/json_object.hpp"
#include "debug/machine_reports.hpp"
#include "debug/request_line.hpp"
#include "debug/tcp_server.hpp"
#include "gba/gba_bus.hpp"
#include "runtime/clock.hpp"

namespace velmora {

namespace {

// Bundles references for the length of one debug_response() call and owns nothing, so a handler
// must not keep it, or a lambda that captures it, after returning.
struct Request {
  const JsonValue& args;
  const DebugMachine& machine;
  const DebugOperations& ops;
};

// Runs `read` with the guest standing still; the error response otherwise.
template <typename Read> std::string with_guest(const Request& r, Read read) {
  if (!r.ops.with_guest) {
    return read();
  }
  // Filled from inside the callback, because the operation reports only success or failure; when
  // it fails, its error text is answered and response is dropped.
  std::string response;
  std::string error;
  if (!r.ops.with_guest([&] { response = read(); }, error)) {
    return error_response(error);
  }
  return response;
}

// A command that needs the bus (and, for some, the picture unit).
template <typename Read> std::string with_bus(const Request& r, Read read) {
  if (r.machine.bus == nullptr) {
    return error_response("bus unavailable");
  }
  return with_guest(r, [&] { return read(*r.machine.bus); });
}

template <typename Read> std::string with_ppu(const Request& r, Read read) {
  if (r.machine.bus == nullptr) {
    return error_response("bus unavailable");
  }
  if (r.machine.ppu == nullptr) {
    return error_response("ppu unavailable");
  }
  return with_guest(r, [&] { return read(*r.machine.bus, *r.machine.ppu); });
}

// Without a picture unit the frame number is reported as 0, so 0 does not prove that no frame has
// run.
std::uint64_t current_frame(const Request& r) {
  return r.machine.ppu != nullptr ? r.machine.ppu->frame_counter() : 0;
}

// KEYINPUT's ten key bits, active low.
constexpr std::uint64_t kKeyBits = 0x3FF;

std::string key_rule(std::string_view key) {
  return std::string(key) + " must be a whole number from 0 to 1023 (0x3FF)";
}

// The client's keys are a key source of their own, ANDed with the host's:
// beside a window the frame loop rewrites the host keys from the keyboard
// every pass, and would undo them at once. Nothing, or the error answer.
std::string hold_keys(const Request& r, std::uint64_t keys) {
  return with_bus(r, [keys](gba::GbaBus& bus) {
    bus.io.set_aux_keys(static_cast<std::uint16_t>(keys));
    // The empty string is the success value the callers test with empty(); a refusal by with_bus()
    // comes back as an error response instead.
    return std::string();
  });
}

std::string run_frames(const Request& r) {
  if (!r.ops.run_frame) {
    return error_response("step callback not wired");
  }
  const WholeNumber n = whole_number_argument(r.args, "n", kMaxRunFrames);
  if (n.read == NumberRead::Missing) {
    return error_response("missing n");
  }
  // Zero is within the upper limit given above, so it is refused separately.
  if (n.read == NumberRead::Invalid || n.value == 0) {
    return error_response("n must be a whole number from 1 to " + std::to_string(kMaxRunFrames));
  }
  // Every argument is checked before anything is done.
  const WholeNumber keys = whole_number_argument(r.args, "keyinput", kKeyBits);
  // A missing keyinput is allowed and leaves the keys held earlier in place; only a bad value
  // refuses the batch.
  if (keys.read == NumberRead::Invalid) {
    return error_response(key_rule("keyinput"));
  }
  if (keys.read == NumberRead::Read) {
    if (std::string refused = hold_keys(r, keys.value); !refused.empty()) {
      return refused;
    }
  }
  // Counts completed frames only: if n is 5 and the third call of run_frame fails, the loop breaks
  // with done at 2, and the answer reports failure with frames 2.
  std::uint64_t done = 0;
  bool stopped = false;
  for (; done < n.value; ++done) {
    // Checked between frames: a batch may run for minutes.
    if (r.ops.stop_requested && r.ops.stop_requested()) {
      stopped = true;
      break;
    }
    if (!r.ops.run_frame()) {
      break;
    }
  }
  return with_guest(r, [&] {
    // Success means the whole batch ran. A stop request leaves done below n as well, and the extra
    // "stopped" member tells it from a machine that could not go on.
    JsonObject out(done == n.value);
    out.number("frames", done).number("frame", current_frame(r));
    return stopped ? out.boolean("stopped", true).done() : out.done();
  });
}

std::string step_instruction(const Request& r) {
  if (!r.ops.step_instruction) {
    return error_response("step_inst callback not wired");
  }
  return with_guest(r, [&] {
    // The step itself runs inside with_guest(), so where the mode holds the guest still, the
    // registers and cycle counts read next belong to this instruction.
    const bool ok = r.ops.step_instruction();
    const RuntimeClock& c = g_runtime_clock;
    JsonObject out(ok);
    out.number("pc", armv4t::g_cpu.R[15])
        .number("frame", current_frame(r))
        .number("cycles", c.last_step_cycles)
        .number("cycles_elapsed", c.cycles_elapsed);
    for (int i = 0; i < 15; ++i) {
      out.number("r" + std::to_string(i), armv4t::g_cpu.R[i]);
    }
    return out.number("cpsr", armv4t::g_cpu.cpsr).done();
  });
}

std::string step_frame(const Request& r) {
  if (!r.ops.run_frame) {
    return error_response("step callback not wired");
  }
  // run_frame is called outside with_guest(); only reading the frame counter afterwards goes
  // through it. A failed frame still answers with the frame number.
  const bool ok = r.ops.run_frame();
  return with_guest(r, [&] { return JsonObject(ok).number("frame", current_frame(r)).done(); });
}

// continue (`run`) or pause; a mode without them, or that refuses them,
// answers with an error rather than a run state that did not happen.
std::string run_control(const Request& r, bool run) {
  const RunControlOperation& op = run ? r.ops.resume : r.ops.pause;
  if (!op) {
    return error_response(run ? "continue callback not wired" : "pause callback not wired");
  }
  std::string error;
  if (!op(error)) {
    return error_response(error);
  }
  if (run) {
    return R"({"ok":true,"run":"running"})";
  }
  // run_status supplies the whole answer when present, so a pause can report more than the fixed
  // text does.
  return r.ops.run_status ? r.ops.run_status() : R"({"ok":true,"run":"paused"})";
}

std::string set_keyinput(const Request& r) {
  const WholeNumber value = whole_number_argument(r.args, "value", kKeyBits);
  if (value.read == NumberRead::Missing) {
    return error_response("missing value");
  }
  if (value.read == NumberRead::Invalid) {
    return error_response(key_rule("value"));
  }
  const std::string refused = hold_keys(r, value.value);
  return refused.empty() ? R"({"ok":true})" : refused;
}

std::string set_break_pc(const Request& r) {
  std::uint64_t value = 0;
  if (std::string error; !read_address(r.args, "value", value, error)) {
    return error_response(error);
  }
  return with_guest(r, [&] {
    // Keeps the low 32 bits of the parsed address. The write is made inside with_guest(), so a
    // guest held by the mode does not run while it changes.
    g_runtime_clock.break_pc = static_cast<std::uint32_t>(value);
    return std::string(R"({"ok":true})");
  });
}

std::string savestate(const Request& r, bool save) {
  const StatePathOperation& op = save ? r.ops.save_state : r.ops.load_state;
  if (!op) {
    return error_response(save ? "savestate_save callback not wired" : "savestate_load callback not wired");
  }
  const auto path = string_argument(r.args, "path");
  if (!path || path->empty()) {
    return error_response("missing path");
  }
  std::string error;
  if (!op(*path, error)) {
    // The operation's own text wins; the generic one covers a failure that left error empty.
    return error_response(!error.empty() ? error : save ? "savestate_save failed" : "savestate_load failed");
  }
  if (save) {
    return JsonObject().text("saved", *path).done();
  }
  // Read after the load, so pc and frame describe the restored machine rather than the one it
  // replaced.
  return with_guest(r, [&] {
    return JsonObject().number("pc", armv4t::g_cpu.R[15]).number("frame", current_frame(r)).done();
  });
}

std::string save_fingerprints(const Request& r) {
  if (!r.ops.save_fingerprints) {
    return error_response("fp_save callback not wired (insn fingerprinting unavailable)");
  }
  const auto path = string_argument(r.args, "path");
  if (!path || path->empty()) {
    return error_response("missing path");
  }
  std::size_t count = 0;
  std::string error;
  if (!r.ops.save_fingerprints(*path, count, error)) {
    return error_response(error.empty() ? "fp_save failed" : error);
  }
  return JsonObject().number("count", count).done();
}

std::string symbol(const Request& r) {
  std::uint64_t addr = 0;
  std::string error;
  return read_address(r.args, "addr", addr, error) ? symbol_response(addr) : error_response(error);
}

std::string optional_report(const std::function<std::string(const JsonValue&)>& op, const Request& r,
                            std::string_view missing) {
  // The operation is tested before with_guest(), so an unwired report does not stop the guest. It
  // receives the whole request and reads its own arguments.
  return op ? with_guest(r, [&] { return op(r.args); }) : error_response(missing);
}

std::string cycle_anchors(const Request& r) {
  std::uint64_t pc = 0;
  // Checked here only to refuse a bad address early: the parsed pc is not passed on, and the
  // operation gets the request itself. A bad pc is therefore answered before an unwired callback
  // is.
  if (std::string error; !read_address(r.args, "pc", pc, error)) {
    return error_response(error);
  }
  return optional_report(r.ops.cycle_anchors, r, "cyc_anchor callback not wired");
}

// The command table; `cmd` is the request's "cmd" string.
std::string dispatch(const Request& r, std::string_view cmd, bool& quit) {
  const DebugOperations& ops = r.ops;
  // Both go to basic_command(), which receives the quit flag; the last line uses the same function
  // for names no branch took.
  if (cmd == "ping" || cmd == "quit") {
    return basic_command(cmd, quit);
  }
  if (cmd == "run_frames") {
    return run_frames(r);
  }
  if (cmd == "frame") {
    return with_guest(r, [&] { return JsonObject().number("frame", current_frame(r)).done(); });
  }
  if (cmd == "step_inst") {
    return step_instruction(r);
  }
  if (cmd == "step" || cmd == "step_to_vblank") {
    return step_frame(r);
  }
  if (cmd == "continue" || cmd == "resume" || cmd == "pause") {
    return run_control(r, cmd != "pause");
  }
  if (cmd == "run_status") {
    return ops.run_status ? ops.run_status() : error_response("no run_status");
  }
  // These command names come from a table, so a region added to memory_regions() is reachable
  // without a new branch here.
  for (const MemoryRegion& region : memory_regions()) {
    if (cmd == region.command) {
      return with_bus(r, [&](gba::GbaBus& bus) { return read_region_response(r.args, region, bus); });
    }
  }
  if (cmd == "matrix_state") {
    return with_bus(r, [](gba::GbaBus& bus) { return matrix_state_response(bus); });
  }
  if (cmd == "m4a_detect") {
    return optional_report(ops.m4a_detect, r, "m4a_detect callback not wired");
  }
  if (cmd == "m4a_dump") {
    return optional_report(ops.m4a_dump, r, "m4a_dump callback not wired");
  }
  if (cmd == "set_keyinput") {
    return set_keyinput(r);
  }
  if (cmd == "set_break_pc") {
    return set_break_pc(r);
  }
  if (cmd == "symbol") {
    return symbol(r);
  }
  if (cmd == "ppu_state") {
    return with_ppu(r, [](gba::GbaBus& bus, gba::GbaPpu& ppu) { return ppu_state_response(bus, ppu); });
  }
  if (cmd == "screenshot") {
    return with_ppu(r, [](gba::GbaBus& bus, gba::GbaPpu& ppu) { return screenshot_response(bus, ppu); });
  }
  if (cmd == "audio_samples") {
    return with_bus(r, [&r](gba::GbaBus& bus) { return audio_samples_response(r.args, bus); });
  }
  if (cmd == "audio_cap") {
    return with_bus(r, [&r](gba::GbaBus& bus) { return audio_cap_response(r.args, bus); });
  }
  if (cmd == "audio_state") {
    return with_bus(r, [](gba::GbaBus& bus) { return audio_state_response(bus); });
  }
  if (cmd == "audio_trace") {
    return with_bus(r, [&r](gba::GbaBus& bus) { return audio_trace_response(r.args, bus); });
  }
  if (cmd == "runtime_trace") {
    return optional_report(ops.runtime_trace, r, "runtime trace unavailable");
  }
  if (cmd == "cyc_anchor") {
    return cycle_anchors(r);
  }
  if (cmd == "irq_cap") {
    return with_guest(r, [&r] { return irq_cap_response(r.args); });
  }
  if (cmd == "mmio_cap") {
    return with_guest(r, [&r] { return mmio_cap_response(r.args); });
  }
  if (cmd == "state_hash") {
    return with_bus(
        r, [](gba::GbaBus& bus) { return state_hash_response(bus, g_runtime_clock.cycles_elapsed); });
  }
  if (cmd == "registers") {
    return r.machine.cpu ? with_guest(r, [] { return registers_response(); })
                         : error_response("cpu unavailable");
  }
  if (cmd == "counters") {
    // A mode without sync_frames reports 0 rather than an error.
    return with_guest(r, [&] { return counters_response(ops.sync_frames ? ops.sync_frames() : 0); });
  }
  if (cmd == "misses") {
    return ops.misses ? ops.misses() : error_response("misses_query callback not wired");
  }
  if (cmd == "savestate_save" || cmd == "savestate_load") {
    return savestate(r, cmd == "savestate_save");
  }
  if (cmd == "fp_save") {
    return save_fingerprints(r);
  }
  return basic_command(cmd, quit); // the unknown-command answer
}

} // namespace

// Checks run in a fixed order: syntax, presence and type of cmd, pre-handler, table. When an
// answer is given before the table is reached, quit keeps the value the caller gave it, so the
// caller must initialize it.
std::string debug_response(std::string_view line, const DebugMachine& machine, const DebugOperations& ops,
                           bool& quit) {
  JsonValue request;
  std::string error;
  if (!parse_request(line, request, error)) {
    return error_response(error);
  }
  const auto cmd = command_of(request);
  if (!cmd) {
    // command_of() gives nothing in both cases, so a second look tells a missing member from one
    // of another type.
    return error_response(request.find("cmd") == nullptr ? "missing cmd" : "cmd must be a string");
  }
  if (ops.pre_handler) {
    // Consulted only for a parsed request with a cmd string. An answer here skips the table, so a
    // pre-handler can replace built-in commands, quit included.
    if (auto answer = ops.pre_handler(request)) {
      return *answer;
    }
  }
  return dispatch({request, machine, ops}, *cmd, quit);
}

} // namespace velmora
