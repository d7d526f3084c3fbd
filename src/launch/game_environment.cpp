/*
 * Reads the game layer's environment variables once into a plain struct that the start-up then
 * hands out part by part. No value is reported as wrong here: an unset variable leaves a default,
 * which is on for unit motion and profile samples and off or empty for the rest.
 */
#include "launch/game_environment.hpp"

#include "launch/environment_rules.hpp"
#include "support/presentation_rate.hpp"

namespace velmora {

GameEnvironment read_game_environment() {
  GameEnvironment env;
  env.view.unit_motion = env_not_zero("TESSALY_UNIT_MOTION").value_or(true);
  env.view.effect_trace_path = env_non_empty("TESSALY_EFFECT_TRACE_PATH").value_or("");
  env.view.capture_folder = env_non_empty("TESSALY_VIDEO_CAPTURE").value_or("");
  env.view.marker_statistics = env_set("TESSALY_DITHER_OAM_STATS") == "1";
  env.view.marker_time = env_set("TESSALY_DITHER_OAM_TIME") == "1";
  env.profile.path = env_non_empty("VELMORA_TESSALY_PROFILE").value_or("");
  env.profile.pc_samples = env_not_zero("VELMORA_TESSALY_PC_SAMPLES").value_or(true);
  env.font.forced_path = env_non_empty("TESSALY_FONT").value_or("");
  env.font.windows_directory = env_non_empty("WINDIR").value_or("");
  // The window's presentation switches read this same variable through the same parser, so the
  // player's settings and the host start from one rate.
  if (const auto hz = env_set("TESSALY_PRESENT_HZ")) {
    env.settings.presentation_hz = parse_presentation_rate(*hz);
  }
  // Only the exact value "1" switches the cache on.
  env.settings.sprite_cache = env_set("TESSALY_DITHER_OAM_CACHE") == "1";
  // Likewise only "1" keeps the game's own portraits ("10" does not).
  env.portraits.original = env_set("TESSALY_ORIGINAL_PORTRAITS") == "1";
  env.portraits.asset_dir = env_non_empty("TESSALY_ASSET_DIR").value_or("");
  return env;
}

} // namespace velmora
