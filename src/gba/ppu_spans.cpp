/*
 * Merges a run of layer keys into the row of nearest keys, or into the nearest and second-nearest
 * rows, by unsigned minimum, so the smaller key is the nearer one. The inline loops hold the work,
 * and the two public functions at the end choose at run time how it is done: the copy built for
 * AVX2 where the build and the CPU allow it, otherwise the baseline one. Both give the same
 * result.
 */
#include "gba/ppu_spans.hpp"

#include <algorithm>

namespace gba::render {

namespace {

// The loops, written so that the compiler vectorises them; the rows never
// overlap.
[[gnu::always_inline]] inline void nearest(const std::uint32_t* __restrict keys,
                                           std::uint32_t* __restrict front, int count) {
  for (int i = 0; i < count; ++i) {
    front[i] = std::min(front[i], keys[i]);
  }
}

[[gnu::always_inline]] inline void two_nearest(const std::uint32_t* __restrict keys,
                                               std::uint32_t* __restrict front,
                                               std::uint32_t* __restrict behind, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t key = keys[i], near = front[i];
    // The loser of near and key competes for second place: front 5, behind 9 and key 3 leave
    // behind at min(9, 5) = 5 and front at 3.
    behind[i] = std::min(behind[i], std::max(near, key));
    front[i] = std::min(near, key);
  }
}

#if defined(__GNUC__) && defined(__x86_64__)
// The baseline has no unsigned 32-bit minimum; AVX2 does, eight at a time.
[[gnu::target("avx2")]] void nearest_avx2(const std::uint32_t* keys, std::uint32_t* front, int count) {
  // Inlining the loop here compiles it under this function's AVX2 target.
  nearest(keys, front, count);
}
[[gnu::target("avx2")]] void two_nearest_avx2(const std::uint32_t* keys, std::uint32_t* front,
                                              std::uint32_t* behind, int count) {
  two_nearest(keys, front, behind, count);
}
bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}
#endif

} // namespace

void keep_nearest_span(const std::uint32_t* keys, std::uint32_t* front, int count) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (has_avx2()) {
    nearest_avx2(keys, front, count);
    return;
  }
#endif
  nearest(keys, front, count);
}

void keep_two_nearest_span(const std::uint32_t* keys, std::uint32_t* front, std::uint32_t* behind,
                           int count) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (has_avx2()) {
    two_nearest_avx2(keys, front, behind, count);
    return;
  }
#endif
  two_nearest(keys, front, behind, count);
}

} // namespace gba::render
