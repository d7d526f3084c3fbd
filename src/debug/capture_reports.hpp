#pragma once
// The debug server's reports from the machine's capture rings: sound
// output and channel captures, the sound unit's timing and FIFOs, the FIFO
// pop trace, interrupt entries and I/O writes, the runtime trace and the
// cycles at which the instruction trace saw an address.

#include <string>
#include <string_view>

namespace gba {
class GbaBus;
}

namespace velmora {

std::string audio_samples_response(std::string_view line, const gba::GbaBus& bus);
std::string audio_cap_response(std::string_view line, const gba::GbaBus& bus);
std::string audio_state_response(const gba::GbaBus& bus);
std::string audio_trace_response(std::string_view line, const gba::GbaBus& bus);
std::string irq_cap_response(std::string_view line);
std::string mmio_cap_response(std::string_view line);
std::string runtime_trace_response(std::string_view line);
std::string cycle_anchor_response(std::string_view line);

} // namespace velmora
