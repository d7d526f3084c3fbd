#pragma once
// The input a run takes from files and scripts instead of a person: the
// input recorder and replayer, the assist script and the scripted demo
// input, set up at start-up from what the environment asked for
// (VELMORA_INPUT_RECORD, VELMORA_INPUT_REPLAY, VELMORA_ASSIST_SCRIPT,
// VELMORA_DEMO_INPUT, VELMORA_BOSS_STRATEGY) or velmora-run's options.

#include <cstdint>
#include <optional>
#include <string>

#include "debug/assist_script.hpp"
#include "debug/input_trace.hpp"

namespace gba {
class GbaIo;
}

namespace velmora {

struct StartupEnvironment;

struct InputAutomationRequest {
  std::optional<std::string> record, replay, assist_script, demo_mode;
  std::string boss_strategy = "golem_attempt";
  bool headless = false;
  bool quiet = false;
};

// The request the start-up environment makes.
InputAutomationRequest input_automation_request(const StartupEnvironment& env, bool headless, bool quiet);

struct InputAutomation {
  std::optional<InputRecorder> recorder;
  std::optional<InputReplayer> replayer;
  std::optional<AssistScript> assist;
  std::optional<std::string> demo_mode; // headless only
  std::string boss_strategy;

  // Start-up: opens and reads what the request names, printing the status
  // lines; false (the failure printed) when the run must end with exit 1.
  bool set_up(const InputAutomationRequest& request);

  // After every guest step (and once before the first): the replayed or
  // scripted key state for the guest frame, when one applies.
  void drive_keys(gba::GbaIo& io, std::uint64_t frame);
};

} // namespace velmora
