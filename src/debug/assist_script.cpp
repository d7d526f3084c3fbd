/*
 * Parses a script into events ordered by pass, then plays them back one pass at a time.
 * parse_assist_script accepts the whole script or nothing, and refuses passes that go backwards.
 * AssistScript relies on that order: its cursor moves forward through the list and stops at the
 * first event not yet due.
 */
#include "debug/assist_script.hpp"

#include <cctype>
#include <cstdio>
#include <optional>

namespace velmora {

namespace {

// A decimal number that is the whole of `text`.
std::optional<std::uint64_t> whole_number(const std::string& text) {
  // Eighteen digits stay below 10^18, so the sum below cannot overflow 64 bits.
  if (text.empty() || text.size() > 18) {
    return std::nullopt;
  }
  std::uint64_t n = 0;
  for (const char c : text) {
    // isdigit is undefined for negative values other than EOF, which a plain char may hold.
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      return std::nullopt;
    }
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

bool parse_event(const std::string& piece, std::uint64_t previous, AssistEvent& event) {
  const std::size_t colon = piece.find(':');
  if (colon == std::string::npos) {
    return false;
  }
  const auto pass = whole_number(piece.substr(0, colon));
  // Passes count from 1, so 0 is refused. A pass equal to the previous one is allowed, which lets
  // several events share a pass.
  if (!pass || *pass == 0 || *pass < previous) {
    return false;
  }
  event.pass = *pass;
  event.action = piece.substr(colon + 1);
  event.slot = 0;
  const std::string& a = event.action;
  if (a == "fast_on" || a == "fast_off" || a == "rewind") {
    event.kind =
        a == "fast_on" ? AssistKind::FastOn : (a == "fast_off" ? AssistKind::FastOff : AssistKind::Rewind);
    return true;
  }
  if (a.rfind("save", 0) == 0 || a.rfind("load", 0) == 0) {
    // Both prefixes are four characters long. "save10" gives slot 10, while a bare "save" leaves
    // an empty number and is refused.
    const auto slot = whole_number(a.substr(4));
    if (!slot || *slot < 1 || *slot > 10) {
      return false;
    }
    event.kind = a[0] == 's' ? AssistKind::Save : AssistKind::Load;
    event.slot = static_cast<int>(*slot);
    return true;
  }
  return false;
}

} // namespace

bool parse_assist_script(const std::string& script, std::vector<AssistEvent>& events,
                         std::string& bad_event) {
  events.clear();
  std::size_t start = 0;
  // An empty script succeeds with no events, and a final ';' is accepted. An empty piece between
  // two semicolons fails, since it has no colon.
  while (start < script.size()) {
    std::size_t end = script.find(';', start);
    if (end == std::string::npos) {
      end = script.size();
    }
    const std::string piece = script.substr(start, end - start);
    AssistEvent event{};
    if (!parse_event(piece, events.empty() ? 0 : events.back().pass, event)) {
      bad_event = piece;
      events.clear();
      return false;
    }
    events.push_back(std::move(event));
    start = end + 1;
  }
  return true;
}

AssistActions AssistScript::run_pass() {
  ++passes_;
  AssistActions actions;
  while (cursor_ < events_.size() && events_[cursor_].pass <= passes_) {
    const AssistEvent& e = events_[cursor_++];
    // Events of one pass apply in script order. The last save or load slot wins, while fast_on and
    // fast_off together set both action flags and `fast_` keeps the later one.
    switch (e.kind) {
    case AssistKind::FastOn:
      fast_ = true;
      actions.fast_on = true;
      break;
    case AssistKind::FastOff:
      fast_ = false;
      actions.fast_off = true;
      break;
    case AssistKind::Save:
      actions.save_slot = e.slot;
      break;
    case AssistKind::Load:
      actions.load_slot = e.slot;
      break;
    case AssistKind::Rewind:
      actions.rewind = true;
      break;
    }
    std::printf("assist_script_event pump=%llu action=%s\n", static_cast<unsigned long long>(e.pass),
                e.action.c_str());
    // Flushed per event so that a program reading the output through a pipe sees the line at once.
    std::fflush(stdout);
  }
  return actions;
}

} // namespace velmora
