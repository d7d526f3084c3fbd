#pragma once
// Assist scripts: fast-forward, savestate-slot and rewind actions fired at
// given host-services passes ("12:fast_on;40:save3;90:rewind").

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

enum class AssistKind { FastOn = 0, FastOff = 1, Save = 2, Load = 3, Rewind = 4 };

struct AssistEvent {
  std::uint64_t pass;
  AssistKind kind;
  int slot; // for Save and Load
  std::string action;
};

// Parses a script; on an invalid event returns false with its text.
bool parse_assist_script(const std::string& script, std::vector<AssistEvent>& events, std::string& bad_event);

// What the events of one pass ask for.
struct AssistActions {
  bool fast_on = false, fast_off = false, rewind = false;
  int save_slot = 0, load_slot = 0; // 0: none
};

class AssistScript {
public:
  explicit AssistScript(std::vector<AssistEvent> events) : events_(std::move(events)) {}

  // Counts the pass (the first is 1) and applies its events, printing a
  // line for each.
  AssistActions run_pass();
  // Whether fast-forward is latched on.
  bool fast_latched() const { return fast_; }
  std::size_t size() const { return events_.size(); }

private:
  std::vector<AssistEvent> events_;
  std::size_t cursor_ = 0;
  std::uint64_t passes_ = 0;
  bool fast_ = false;
};

} // namespace velmora
