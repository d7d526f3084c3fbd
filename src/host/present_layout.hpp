#pragma once
// Where the guest picture goes inside the window's drawable area.

#include <optional>

namespace velmora {

struct PresentLayout {
  int x = 0, y = 0, w = 0, h = 0;
  int integer_scale = 0; // 0 when the picture is not an exact multiple
  bool operator==(const PresentLayout&) const = default;
};

enum class ViewKind { Native, Expanded, Adaptive };

// `dw` x `dh` is the drawable (renderer output for the native and expanded
// views, window size for the adaptive view); `fw` x `fh` the frame. With a
// safe top inset, an expanded or adaptive picture on a portrait drawable
// moves down by up to that inset.
PresentLayout compute_present_layout(int dw, int dh, int fw, int fh, ViewKind kind,
                                     std::optional<int> safe_top_inset = std::nullopt);

} // namespace velmora
