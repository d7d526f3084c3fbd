/*
 * Reads, records and replays key states as text lines of a decimal frame and a hexadecimal mask.
 * The recorder writes a line only when the mask changes, so the replayer holds each mask until the
 * next event's frame. Queries to the replayer must not go back in frames, since its cursor only
 * advances.
 */
#include "debug/input_trace.hpp"

#include <cstdio>

#include "support/utf8_path.hpp"

namespace velmora {

bool read_input_trace(std::istream& in, std::vector<KeyEvent>& events, std::string& bad_line) {
  events.clear();
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line.front() == '#') {
      continue;
    }
    unsigned long long frame = 0;
    unsigned int keys = 0;
    const bool read = std::sscanf(line.c_str(), "%llu,0x%x", &frame, &keys) == 2;
    if (!read || keys > kNoKeys || (!events.empty() && frame < events.back().frame)) {
      bad_line = line;
      return false;
    }
    events.push_back({frame, static_cast<std::uint16_t>(keys)});
  }
  return true;
}

bool InputRecorder::open(const std::string& utf8_path) {
  file_.open(path_from_utf8(utf8_path), std::ios::binary | std::ios::trunc);
  if (!file_) {
    return false;
  }
  file_ << "# velmora-keyinput-v1\n# frame,keyinput_active_low\n" << std::flush;
  return true;
}

void InputRecorder::record(std::uint64_t frame, std::uint16_t keys) {
  // recorded_ lets the first state through even when it equals the initial kNoKeys.
  if (!file_.is_open() || (recorded_ && keys == last_)) {
    return;
  }
  char line[40];
  std::snprintf(line, sizeof line, "%llu,0x%04X\n", static_cast<unsigned long long>(frame), keys);
  file_ << line << std::flush; // a write error is not reported
  recorded_ = true;
  last_ = keys;
}

std::optional<std::uint16_t> InputReplayer::keys_at(std::uint64_t frame) {
  // With events at frames 5, 5 and 9, a query for 7 stops on the second: of equal frames the last
  // one counts.
  while (cursor_ + 1 < events_.size() && events_[cursor_ + 1].frame <= frame) {
    ++cursor_;
  }
  if (cursor_ < events_.size() && events_[cursor_].frame <= frame) {
    return events_[cursor_].keys;
  }
  return std::nullopt;
}

} // namespace velmora
