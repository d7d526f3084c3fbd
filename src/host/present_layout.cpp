/*
 * Fits an fw x fh frame into a dw x dh drawable and centres it in whole pixels.
 * compute_present_layout turns away non-positive sizes, so the helpers can divide without checks,
 * and then picks one helper by view kind. The native result returns at once, while the other two
 * pass through the inset step, which changes only y.
 */
#include "host/present_layout.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmora {

namespace {

PresentLayout native_layout(int dw, int dh, int fw, int fh) {
  const double frame_aspect = static_cast<double>(fw) / fh;
  const double drawable_aspect = static_cast<double>(dw) / dh;
  // Aspects this close fill the drawable outright, so flooring cannot leave a thin bar.
  if (std::abs(frame_aspect - drawable_aspect) < 1e-4) {
    return {0, 0, dw, dh, 0};
  }
  if (frame_aspect > drawable_aspect) { // wider: bars above and below
    const int h = static_cast<int>(std::floor(static_cast<double>(dw) / fw * fh));
    return {0, (dh - h) / 2, dw, h, 0};
  }
  const int w = static_cast<int>(std::floor(static_cast<double>(dh) / fh * fw));
  return {(dw - w) / 2, 0, w, dh, 0};
}

// Grows in steps that keep the frame's exact aspect ratio.
PresentLayout expanded_layout(int dw, int dh, int fw, int fh) {
  const int g = std::gcd(fw, fh);
  const int unit_w = fw / g, unit_h = fh / g;
  // 240 x 160 in 1000 x 700: g is 80, the unit 3 x 2, m = min(333, 350) = 333, the picture 999 x
  // 666.
  const int m = std::min(dw / unit_w, dh / unit_h);
  if (m < 1) {
    return {};
  }
  const int w = unit_w * m, h = unit_h * m;
  return {(dw - w) / 2, (dh - h) / 2, w, h, m % g == 0 ? m / g : 0};
}

PresentLayout adaptive_layout(int dw, int dh, int fw, int fh) {
  int w, h;
  // Compares aspects by cross-multiplying in 64 bits, which avoids both division and int overflow.
  if (static_cast<long long>(fw) * dh < static_cast<long long>(fh) * dw) {
    h = dh;
    w = std::max(1, static_cast<int>((static_cast<long long>(fw) * dh + fh / 2) / fh));
  } else {
    w = dw;
    h = std::max(1, static_cast<int>((static_cast<long long>(fh) * dw + fw / 2) / fw));
  }
  const bool exact = w % fw == 0 && h % fh == 0 && w / fw == h / fh;
  return {(dw - w) / 2, (dh - h) / 2, w, h, exact ? w / fw : 0};
}

} // namespace

PresentLayout compute_present_layout(int dw, int dh, int fw, int fh, ViewKind kind,
                                     std::optional<int> safe_top_inset) {
  if (dw <= 0 || dh <= 0 || fw <= 0 || fh <= 0) {
    return {};
  }
  PresentLayout layout;
  switch (kind) {
  case ViewKind::Native:
    return native_layout(dw, dh, fw, fh);
  case ViewKind::Expanded:
    layout = expanded_layout(dw, dh, fw, fh);
    break;
  case ViewKind::Adaptive:
    layout = adaptive_layout(dw, dh, fw, fh);
    break;
  }
  if (safe_top_inset && dw < dh && layout.h > 0 && layout.h < dh) {
    // The inset replaces the centred y, and the min keeps the bottom edge inside the drawable.
    layout.y = std::min(dh - layout.h, *safe_top_inset);
  }
  return layout;
}

} // namespace velmora
