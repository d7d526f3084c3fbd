#pragma once
// velmora-run: runs any GBA ROM on the same machine, start-up and frame
// loop as the player's program, without the release check or game layer.

namespace velmora {

int developer_run(int argc, const char* const* argv);

} // namespace velmora
