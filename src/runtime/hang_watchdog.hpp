#pragma once
// Reports a guest that keeps running without ever waiting (a busy-spin
// freeze): after some seconds without HALT or frame progress it writes
// dump files once. The program keeps running.

#include <cstdint>

namespace velmora {

// Called before every instruction when VELMORA_HANG_WATCHDOG is on.
void hang_watchdog_check();
bool hang_watchdog_enabled();

// Writes the dump now (tests, and the watchdog itself).
void write_hang_dump(const char* reason);

} // namespace velmora
