#pragma once
// Text inside the program is UTF-8; these convert at the boundary with the
// file system, where Windows wants wide strings.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

} // namespace velmora
