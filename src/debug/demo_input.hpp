#pragma once
// The scripted demo input of headless runs: key states made from the guest
// frame number by fixed patterns, chosen by VELMORA_DEMO_INPUT (the mode)
// and VELMORA_BOSS_STRATEGY.

#include <cstdint>
#include <string>

namespace velmora {

// The key state (KEYINPUT, active-low) for guest frame `frame`.
std::uint16_t demo_keys(const std::string& mode, const std::string& boss_strategy, std::uint64_t frame);

} // namespace velmora
