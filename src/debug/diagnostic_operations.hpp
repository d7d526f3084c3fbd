#pragma once
// The debug server's diagnostic reports, the same in every mode that
// serves it: the runtime trace, the cycles at which the instruction trace
// saw an address, the instruction trace written as a fingerprint file, and
// the sound driver's place in the ROM and its live state.

#include "debug/debug_operations.hpp"

namespace gba {
class GbaBus;
}

namespace velmora {

// Fills the diagnostic operations of `ops` for the machine on `bus`; set
// ops.with_guest first, so the fingerprint file is written while the guest
// stands still.
void add_diagnostic_operations(DebugOperations& ops, gba::GbaBus& bus);

} // namespace velmora
