#include "platform/compositor_timing.hpp"

#include <windows.h>

#include <dwmapi.h>

// The timing function is looked up at run time so the program also starts
// where the desktop window manager library is missing.
namespace velmora::platform {
namespace {

using TimingInfoFunction = HRESULT(WINAPI*)(HWND, DWM_TIMING_INFO*);

} // namespace

CompositorClock::CompositorClock() {
  HMODULE library = LoadLibraryW(L"dwmapi.dll");
  if (library == nullptr) {
    return;
  }
  library_ = library;
  query_ = reinterpret_cast<void*>(GetProcAddress(library, "DwmGetCompositionTimingInfo"));
}

CompositorClock::~CompositorClock() {
  if (library_ != nullptr) {
    FreeLibrary(static_cast<HMODULE>(library_));
  }
}

std::optional<CompositorTiming> CompositorClock::query() const {
  if (query_ == nullptr) {
    return std::nullopt;
  }
  DWM_TIMING_INFO info{};
  info.cbSize = sizeof info;
  if (FAILED(reinterpret_cast<TimingInfoFunction>(query_)(nullptr, &info))) {
    return std::nullopt;
  }
  return CompositorTiming{static_cast<std::uint64_t>(info.cRefresh), info.rateRefresh.uiNumerator,
                          info.rateRefresh.uiDenominator};
}

} // namespace velmora::platform
