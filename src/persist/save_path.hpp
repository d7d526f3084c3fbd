#pragma once

#include <string>

namespace velmora {

// The battery save used when none was named: "saves/tessaly.sav" in the
// program's folder. Creates the "saves" folder (with its parents); on
// failure returns false with the file system's error text.
bool prepare_default_save_path(const std::string& program_directory, std::string& save_path,
                               std::string& error);

} // namespace velmora
