#pragma once
// TrueType fonts of the operating system that the UI can fall back to
// where the usual Windows fonts do not exist.

#include <string>
#include <vector>

namespace velmora::platform {

// Font files to try, most suitable first: the font matcher's sans-serif
// choice when it is installed, then the common DejaVu Sans location. Empty
// on Windows, whose fonts the caller names itself.
std::vector<std::string> system_font_files();

} // namespace velmora::platform
