#pragma once
// The [Touch] section of config.ini: whether the pad is shown, and where a
// pad toggle would sit.

#include <optional>
#include <string_view>

namespace velmora {

struct TouchFileSettings {
  std::optional<bool> pad_visible; // a pad_visible line: its integer is not 0
  std::optional<float> toggle_x, toggle_y;
};

// Lines of up to 511 characters (the rest of a longer line is ignored);
// "#" and ";" lines and unknown keys are skipped; keys without regard to case.
TouchFileSettings parse_touch_file(std::string_view text);

} // namespace velmora
