#pragma once
// Touch input's start-up: touch emulation and the [Touch] section of the
// config.ini beside the program.

#include <string>

namespace velmora {

class HostWindow;

void set_up_touch(HostWindow& window, bool touch_emulation, const std::string& program_path);

} // namespace velmora
