#pragma once
// ASCII text helpers.

#include <string>
#include <string_view>

namespace velmora {

bool equals_ignoring_case(std::string_view a, std::string_view b);
std::string to_lower_ascii(std::string text);
// Without white space (space, tab, CR, LF, VT, FF) at both ends.
std::string_view trim(std::string_view text);

} // namespace velmora
