#pragma once
// The desktop compositor's refresh counter and rate, for the present-cadence
// diagnostic. Only some systems expose it; elsewhere it is unavailable.

#include <cstdint>
#include <optional>

namespace velmora::platform {

struct CompositorTiming {
  std::uint64_t refresh_count = 0;
  std::uint32_t rate_numerator = 0, rate_denominator = 0;
};

class CompositorClock {
public:
  CompositorClock();
  ~CompositorClock();
  CompositorClock(const CompositorClock&) = delete;
  CompositorClock& operator=(const CompositorClock&) = delete;

  bool available() const { return query_ != nullptr; }
  std::optional<CompositorTiming> query() const;

private:
  void* library_ = nullptr;
  void* query_ = nullptr;
};

} // namespace velmora::platform
