#include "game/edge_camera.hpp"

namespace velmora {

// Placeholder until the edge camera is written: it never engages.
EdgeCamera::EdgeCamera(const GuestMemory& live) : live_(live) {}
EdgeCamera::~EdgeCamera() = default;
void EdgeCamera::set_view(bool, int, int) {}
void EdgeCamera::set_edge_speed(int) {}
void EdgeCamera::pointer(int, int) {}
void EdgeCamera::update(std::uint64_t) {}
void EdgeCamera::follow(std::uint32_t, std::uint64_t) {}
void EdgeCamera::reset() {}
bool EdgeCamera::active() const { return false; }
bool EdgeCamera::following() const { return false; }
bool EdgeCamera::panning_possible() const { return false; }
bool EdgeCamera::pointer_in_edge_band() const { return false; }

} // namespace velmora
