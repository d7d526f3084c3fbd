#pragma once
// The process-wide emulation epoch: it goes up by one whenever the
// machine's state is replaced (a savestate load or a rewind), so code that
// keeps conclusions about the running game knows to drop them.

#include <cstdint>

namespace velmora {

inline std::uint64_t g_emulation_epoch = 0;

} // namespace velmora
