#pragma once
// Input traces: every change of the GBA key state (KEYINPUT, active-low,
// 10 bits) with the guest frame it happened at, as a text file that a
// later run replays exactly.

#include <cstdint>
#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

inline constexpr std::uint16_t kNoKeys = 0x3FF;

struct KeyEvent {
  std::uint64_t frame;
  std::uint16_t keys;
};

// Reads a trace: comments ('#') and empty lines are skipped; every other
// line is "FRAME,0xKEYS" with keys at most 0x3FF and frames that never go
// back. On a bad line returns false with that line in `bad_line`.
bool read_input_trace(std::istream& in, std::vector<KeyEvent>& events, std::string& bad_line);

// Writes the key state of each pass when it changed.
class InputRecorder {
public:
  // Creates the file and writes the header; false when it cannot.
  bool open(const std::string& utf8_path);
  void record(std::uint64_t frame, std::uint16_t keys);

private:
  std::ofstream file_;
  bool recorded_ = false;
  std::uint16_t last_ = kNoKeys;
};

// Feeds the recorded key states back at their frames.
class InputReplayer {
public:
  explicit InputReplayer(std::vector<KeyEvent> events) : events_(std::move(events)) {}

  // The key state in force at `frame`; nothing before the first event.
  std::optional<std::uint16_t> keys_at(std::uint64_t frame);
  std::size_t size() const { return events_.size(); }

private:
  std::vector<KeyEvent> events_;
  std::size_t cursor_ = 0;
};

} // namespace velmora
