#pragma once
// The debug server's diagnostic reports, the same in every mode that
// serves it: the runtime trace, the cycles at which the instruction trace
// saw an address, and the instruction trace written as a fingerprint file.

#include "debug/debug_operations.hpp"

namespace velmora {

// Fills the diagnostic operations of `ops`; set ops.with_guest first, so
// the fingerprint file is written while the guest stands still.
void add_diagnostic_operations(DebugOperations& ops);

} // namespace velmora
