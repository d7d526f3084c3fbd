#pragma once
// Reports a guest that keeps running without ever waiting (a busy-spin
// freeze): after some seconds without HALT or frame progress it writes
// dump files once. The program keeps running.

#include <cstdint>

namespace velmora {

// Off unless the start-up switched it on (VELMORA_HANG_WATCHDOG, with
// VELMORA_HANG_SECONDS).
struct HangWatchdogConfig {
  bool enabled = false;
  std::uint64_t seconds = 4; // without HALT or frame progress
};
void configure_hang_watchdog(const HangWatchdogConfig& config);

// Called before every instruction while on.
void hang_watchdog_check();
bool hang_watchdog_enabled();

// Writes the dump now (tests, and the watchdog itself).
void write_hang_dump(const char* reason);

} // namespace velmora
