#pragma once
// Choosing the UI font at start-up: TESSALY_FONT alone when given, otherwise
// the program's own font beside it, the usual Windows fonts and then the
// system's sans-serif font; the first file that loads wins.

#include <string>
#include <vector>

#include "game/font_face.hpp"

namespace velmora {

struct UiFont {
  std::string path;
  FontFace face;
};

// What the start-up names for the font search.
struct UiFontSwitches {
  std::string forced_path;       // the only candidate (TESSALY_FONT); empty: none
  std::string windows_directory; // where the Windows fonts are (WINDIR); empty: C:/Windows
};

// The candidates tried without a forced font, in order.
std::vector<std::string> ui_font_candidates(const std::string& program_path,
                                            const std::string& windows_directory = "");

// Loads the first candidate that is a readable TrueType font of 12 bytes
// to 8 MiB. Each rejected candidate is reported as "Font candidate
// rejected: PATH (REASON)" unless `only` is set, in which case the first
// failure ends the search. Throws std::runtime_error naming every reason.
UiFont load_first_font(const std::vector<std::string>& candidates, bool only);

// The forced font alone, or the candidates above.
UiFont find_ui_font(const std::string& program_path, const UiFontSwitches& switches = {});

} // namespace velmora
