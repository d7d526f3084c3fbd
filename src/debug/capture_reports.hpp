#pragma once
// The debug server's reports from the machine's capture rings: sound
// output and channel captures, the sound unit's timing and FIFOs, the FIFO
// pop trace, interrupt entries and I/O writes, the runtime trace and the
// cycles at which the instruction trace saw an address.

#include <string>

namespace gba {
class GbaBus;
}

namespace velmora {

struct JsonValue;

// Counts ("count", "max", and "samples" or "hits" where named) and "start"
// must be whole numbers; the answer to one that is not is its rule.
std::string audio_samples_response(const JsonValue& request, const gba::GbaBus& bus);
std::string audio_cap_response(const JsonValue& request, const gba::GbaBus& bus);
std::string audio_state_response(const gba::GbaBus& bus);
std::string audio_trace_response(const JsonValue& request, const gba::GbaBus& bus);
std::string irq_cap_response(const JsonValue& request);
std::string mmio_cap_response(const JsonValue& request);
std::string runtime_trace_response(const JsonValue& request);
std::string cycle_anchor_response(const JsonValue& request);

} // namespace velmora
