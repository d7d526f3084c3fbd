#include "gba/ppu_spans.hpp"

#include <algorithm>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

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

// (c << 3) | (c >> 2) of a 5-bit channel.
constexpr std::uint32_t widen(std::uint32_t c) { return (c << 3) | (c >> 2); }

void rgb24(const std::uint32_t* keys, std::uint8_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t c = keys[i];
    out[3 * i] = static_cast<std::uint8_t>(widen(c & 0x1F));
    out[3 * i + 1] = static_cast<std::uint8_t>(widen((c >> 5) & 0x1F));
    out[3 * i + 2] = static_cast<std::uint8_t>(widen((c >> 10) & 0x1F));
  }
}

#if defined(__GNUC__) && defined(__x86_64__)
// Eight pixels a step: the channels widened side by side, then each half's
// four 32-bit pixels packed into twelve bytes. Each half is stored as
// sixteen bytes whose last four the next store overwrites, so the vector
// steps stop two pixels before the end and the rest go one by one.
[[gnu::target("avx2")]] void rgb24_avx2(const std::uint32_t* keys, std::uint8_t* out, int count) {
  const __m256i five = _mm256_set1_epi32(0x1F);
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int i = 0;
  for (; i + 8 <= count - 2; i += 8) {
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + i));
    const __m256i r = _mm256_and_si256(k, five);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(k, 5), five);
    const __m256i b = _mm256_and_si256(_mm256_srli_epi32(k, 10), five);
    const __m256i r8 = _mm256_or_si256(_mm256_slli_epi32(r, 3), _mm256_srli_epi32(r, 2));
    const __m256i g8 = _mm256_or_si256(_mm256_slli_epi32(g, 3), _mm256_srli_epi32(g, 2));
    const __m256i b8 = _mm256_or_si256(_mm256_slli_epi32(b, 3), _mm256_srli_epi32(b, 2));
    const __m256i px =
        _mm256_or_si256(r8, _mm256_or_si256(_mm256_slli_epi32(g8, 8), _mm256_slli_epi32(b8, 16)));
    const __m256i packed = _mm256_shuffle_epi8(px, pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 12), _mm256_extracti128_si256(packed, 1));
  }
  rgb24(keys + i, out + 3 * i, count - i);
}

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

void keys_to_rgb24(const std::uint32_t* keys, std::uint8_t* out, int count) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (has_avx2()) {
    rgb24_avx2(keys, out, count);
    return;
  }
#endif
  rgb24(keys, out, count);
}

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
