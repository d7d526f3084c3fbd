#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// After windows.h, which it builds on.
#include <timeapi.h>

#include <algorithm>

#include "platform/precise_clock.hpp"

// Windows 10 1803 and later; older headers lack the name.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace velmora::platform {

namespace {

// A manual-reset high-resolution timer, or an ordinary one where the
// system does not offer high resolution.
HANDLE create_timer() {
  HANDLE timer = CreateWaitableTimerExW(
      nullptr, nullptr, CREATE_WAITABLE_TIMER_MANUAL_RESET | CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
      TIMER_ALL_ACCESS);
  if (timer == nullptr) {
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_MANUAL_RESET, TIMER_ALL_ACCESS);
  }
  return timer;
}

} // namespace

std::int64_t monotonic_ns() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::int64_t>(now.QuadPart / frequency * 1'000'000'000 +
                                   now.QuadPart % frequency * 1'000'000'000 / frequency);
}

void sleep_ns(std::int64_t ns) {
  if (ns <= 0) {
    return;
  }
  // A high-resolution waitable timer; relative due times are negative, in
  // 100 ns units (at least one).
  static HANDLE timer = create_timer();
  if (timer == nullptr) {
    Sleep(static_cast<DWORD>(ns / 1'000'000));
    return;
  }
  LARGE_INTEGER due;
  due.QuadPart = -std::max<LONGLONG>(1, ns / 100);
  if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(timer, INFINITE);
  }
}

void yield_processor() { SwitchToThread(); }

bool raise_timer_resolution() { return timeBeginPeriod(1) == TIMERR_NOERROR; }
void restore_timer_resolution() { timeEndPeriod(1); }

} // namespace velmora::platform
