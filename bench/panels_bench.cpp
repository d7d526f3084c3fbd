// The HD panels at 1080p drawn by the software renderer into a surface: a
// frame whose panels show what they showed before (their textures are
// only copied), and a frame after a palette change (both cards and the
// commander panel painted and uploaded again). Targets: under 0.2 ms and
// under 3 ms.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <optional>

#include "game/ui_font.hpp"
#include "system_font.hpp"
#include "ui/hd_panels.hpp"
#include "ui/panel_preview.hpp"

namespace {

using velmora::bench::system_face;

// Draws a fixed set of sample panels into an off-screen surface and times the repeated draws. One
// untimed draw fills the panels first; the timed loop then repeats it with the same settings or
// with a colour changed on each pass. The HdPanels object carries state from draw to draw and is
// released before the renderer goes.
struct Target {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_ARGB8888);
  // A failed surface leaves the renderer null too, so run_frames needs to test the renderer alone.
  SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  ~Target() {
    // The renderer goes first because it draws into the surface.
    if (renderer != nullptr) {
      SDL_DestroyRenderer(renderer);
    }
    if (surface != nullptr) {
      SDL_FreeSurface(surface);
    }
  }
};

velmora::PanelModels battle_models() {
  velmora::PanelModels models;
  models.primary = velmora::sample_unit_card();
  models.secondary = models.primary;
  models.secondary.side = 0;
  models.secondary.name = "Skirmisher";
  models.commander = velmora::sample_commander();
  return models;
}

void draw_all(SDL_Renderer* r, velmora::HdPanels& panels, const velmora::PanelView& view,
              const velmora::SettingsRecord& settings, const velmora::PanelModels& models) {
  // All panels share one renderer, so where they overlap the later call paints on top.
  velmora::draw_damage_numbers(r, panels, view, settings, models);
  velmora::draw_battle_menus(r, panels, view, settings, models);
  velmora::draw_description_panel(r, panels, view, settings, models);
  velmora::draw_commander_panel(r, panels, view, settings, models);
  velmora::draw_unit_cards(r, panels, view, settings, models);
}

void run_frames(benchmark::State& state, bool repaint) {
  const velmora::FontFace* face = system_face();
  Target target;
  if (face == nullptr || target.renderer == nullptr) {
    state.SkipWithError("no system TrueType font or no software renderer");
    return;
  }
  velmora::HdPanels panels;
  panels.face = face;
  velmora::PanelView view;
  view.layout = {0, 0, 1920, 1080, 6};
  view.expanded = true;
  velmora::SettingsRecord settings;
  const velmora::PanelModels models = battle_models();
  // First-time painting happens here, outside the timing.
  draw_all(target.renderer, panels, view, settings, models);
  std::uint32_t tint = 0;
  for (auto _ : state) {
    if (repaint) {
      // Passes use 1, 2, 3 and so on, so the colour differs from the previous pass; the mask wraps
      // 0xFFFFFF to 0.
      settings.colours[0] = ++tint & 0xFFFFFF;
    }
    draw_all(target.renderer, panels, view, settings, models);
  }
  // A running total since the panels were created, not a per-frame average, so the untimed draw
  // counts as well.
  state.counters["renders"] = panels.primary.renders + panels.secondary.renders + panels.commander.renders;
  velmora::release_panels(panels);
}

void BM_PanelsUnchanged(benchmark::State& state) { run_frames(state, false); }
void BM_PanelsRepainted(benchmark::State& state) { run_frames(state, true); }

BENCHMARK(BM_PanelsUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanelsRepainted)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
