#pragma once
// The clock and sleeps the frame pacer needs: a monotonic nanosecond clock,
// a high-resolution sleep, a processor yield, and the system timer
// resolution (1 ms where the system lets a program choose it).

#include <cstdint>

namespace velmora::platform {

std::int64_t monotonic_ns();
// Sleeps for about `ns` nanoseconds (never negative).
void sleep_ns(std::int64_t ns);
void yield_processor();

// Asks for 1 ms timer resolution; true when it was raised and must be
// restored.
bool raise_timer_resolution();
void restore_timer_resolution();

} // namespace velmora::platform
