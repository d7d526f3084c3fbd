/*
 * Sets up the recorder, replayer, assist script and demo input a run was asked for, then feeds key
 * states to the guest frame by frame. set_up must succeed before drive_keys is used; each bad file
 * or script prints its reason to stderr and ends set-up at once. Replay and demo both write the
 * host keys, and replay has precedence.
 */
#include "launch/input_automation.hpp"

#include <cstdio>
#include <sstream>

#include "debug/demo_input.hpp"
#include "gba/gba_io.hpp"
#include "launch/startup_environment.hpp"
#include "support/file_bytes.hpp"

namespace velmora {

InputAutomationRequest input_automation_request(const StartupEnvironment& env, bool headless, bool quiet) {
  InputAutomationRequest r;
  r.record = env.input_record;
  r.replay = env.input_replay;
  r.assist_script = env.assist_script;
  r.demo_mode = env.demo_input;
  r.boss_strategy = env.boss_strategy;
  r.headless = headless;
  r.quiet = quiet;
  return r;
}

bool InputAutomation::set_up(const InputAutomationRequest& request) {
  // Checked before either file is touched, so a refused combination creates no trace.
  if (request.record && request.replay) {
    std::fputs("[velmora:runtime] VELMORA_INPUT_RECORD and VELMORA_INPUT_REPLAY are mutually exclusive\n",
               stderr);
    return false;
  }
  if (request.record) {
    recorder.emplace();
    // The recorder member is already filled when opening fails, so after a false return this
    // object must not be used for a run.
    if (!recorder->open(*request.record)) {
      std::fprintf(stderr, "[velmora:runtime] could not create input trace %s\n", request.record->c_str());
      return false;
    }
    if (!request.quiet) {
      std::printf("input_record=ENABLED path=\"%s\"\n", request.record->c_str());
    }
  }
  if (request.replay) {
    // A trace holds a line per key change: hours of play stay far below this.
    constexpr std::uint64_t kMaxTraceSize = 64ull << 20;
    std::string text;
    if (const ReadFailure failure = read_text_file(*request.replay, text, kMaxTraceSize);
        failure != ReadFailure::None) {
      std::fprintf(stderr, "[velmora:runtime] could not open input trace: %s\n",
                   read_failure_text(failure, *request.replay, kMaxTraceSize).c_str());
      return false;
    }
    std::istringstream in(text);
    std::vector<KeyEvent> events;
    std::string bad_line;
    if (!read_input_trace(in, events, bad_line)) {
      std::fprintf(stderr, "[velmora:runtime] invalid input trace line: %s\n", bad_line.c_str());
      return false;
    }
    // A readable trace without events is refused as well, because there would be nothing to
    // replay.
    if (events.empty()) {
      std::fprintf(stderr, "[velmora:runtime] input trace has no events: %s\n", request.replay->c_str());
      return false;
    }
    replayer.emplace(std::move(events));
    if (!request.quiet) {
      // The count comes from the replayer because the local list has been moved from.
      std::printf("input_replay=ENABLED path=\"%s\" events=%zu\n", request.replay->c_str(), replayer->size());
    }
  } else if (!request.quiet) {
    std::puts("input_replay=DISABLED");
  }
  if (request.assist_script) {
    std::vector<AssistEvent> events;
    std::string bad_event;
    if (!parse_assist_script(*request.assist_script, events, bad_event)) {
      std::fprintf(stderr, "[velmora:runtime] invalid Assist script event: %s\n", bad_event.c_str());
      return false;
    }
    // The script is stored only after all of it has parsed, so a bad event leaves assist empty.
    assist.emplace(std::move(events));
    if (!request.quiet) {
      std::printf("assist_script=ENABLED events=%zu\n", assist->size());
    }
  }
  // In a windowed run a requested demo is dropped without a message, and both members stay empty.
  if (request.demo_mode && request.headless) {
    demo_mode = request.demo_mode;
    boss_strategy = request.boss_strategy;
  }
  // Pushes the buffered status lines out before the run starts.
  std::fflush(stdout);
  return true;
}

void InputAutomation::drive_keys(gba::GbaIo& io, std::uint64_t frame) {
  if (replayer) {
    // On a frame for which the trace gives no keys, nothing is set and the demo is not consulted
    // either.
    if (const auto keys = replayer->keys_at(frame)) {
      io.set_host_keys(*keys);
    }
  } else if (demo_mode) {
    io.set_host_keys(demo_keys(*demo_mode, boss_strategy, frame));
  }
}

} // namespace velmora
