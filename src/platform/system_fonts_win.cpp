/*
 * Offers no font files, so callers get an empty list.
 */
#include "platform/system_fonts.hpp"

namespace velmora::platform {

std::vector<std::string> system_font_files() { return {}; }

} // namespace velmora::platform
