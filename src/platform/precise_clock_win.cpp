#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <timeapi.h>
#include <windows.h>

#include <algorithm>

#include "platform/precise_clock.hpp"

namespace velmora::platform {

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
  static HANDLE timer =
      CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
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
