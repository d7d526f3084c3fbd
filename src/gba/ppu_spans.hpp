#pragma once
// Keeping the nearer of two keys column by column over a run of columns
// (what a layer drawn out of whole rows spends its time in) and turning a
// row of keys into RGB24 (what every line ends with), done with the widest
// vectors this CPU has.

#include <cstdint>

namespace gba::render {

// The RGB24 colours of `count` keys (their BGR555 colour bits), three
// bytes each: exactly 3 x count bytes are written.
void keys_to_rgb24(const std::uint32_t* keys, std::uint8_t* out, int count);

// front[i] = min(front[i], keys[i]) for i < count.
void keep_nearest_span(const std::uint32_t* keys, std::uint32_t* front, int count);

// The two nearest of behind[i], front[i] and keys[i] stay, the nearer in
// front, for i < count (front[i] <= behind[i] before and after).
void keep_two_nearest_span(const std::uint32_t* keys, std::uint32_t* front, std::uint32_t* behind, int count);

} // namespace gba::render
