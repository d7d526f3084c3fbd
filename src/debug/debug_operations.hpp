#pragma once
// What the start-up hands the debug server: the machine to read and the
// operations of its mode. Every operation is optional; a command whose
// operation is missing answers that it is not wired.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace velmora {

struct JsonValue;

struct DebugMachine {
  gba::GbaBus* bus = nullptr;
  gba::GbaPpu* ppu = nullptr;
  bool cpu = false; // whether the CPU registers may be read
};

using StatePathOperation = std::function<bool(const std::string& path, std::string& error)>;
// False with `error` where the mode refuses it.
using RunControlOperation = std::function<bool(std::string& error)>;

struct DebugOperations {
  // Runs one guest frame; false when the machine cannot go on.
  std::function<bool()> run_frame;
  // Whether the run was asked to end (a stop signal): a batch of frames
  // ends between two frames instead of running to its count.
  std::function<bool()> stop_requested;
  // Runs one instruction; false when the machine cannot go on.
  std::function<bool()> step_instruction;
  // Lets the guest run freely; parks it.
  RunControlOperation resume;
  RunControlOperation pause;
  std::function<std::string()> run_status; // a whole response
  std::function<std::string()> misses;     // a whole response
  StatePathOperation save_state;
  StatePathOperation load_state;
  std::function<bool(const std::string& path, std::size_t& count, std::string& error)> save_fingerprints;
  // May answer any request before the command table is consulted.
  std::function<std::optional<std::string>(const JsonValue& request)> pre_handler;
  // Runs `read` while the guest stands still; false with `error` when the
  // machine cannot be reached now. Without it reads run directly.
  std::function<bool(const std::function<void()>& read, std::string& error)> with_guest;
  // Reports of the sound-driver inspection, the runtime trace and cycle
  // anchors; each receives the request.
  std::function<std::string(const JsonValue& request)> m4a_detect;
  std::function<std::string(const JsonValue& request)> m4a_dump;
  std::function<std::string(const JsonValue& request)> runtime_trace;
  std::function<std::string(const JsonValue& request)> cycle_anchors;
  // Frames the host ran in step with the server.
  std::function<std::uint64_t()> sync_frames;
};

} // namespace velmora
