#pragma once
// The expanded view: the battlefield shown on a 320 x 180 canvas instead
// of the guest's 240 x 160 picture. It watches the picture unit line by
// line; the columns and rows around the guest picture are drawn from the
// game's own map data with the hardware's composition rules. A frame it
// cannot reproduce exactly is shown as the guest drew it, centred.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/effect_trace.hpp"
#include "game/fallback_portraits.hpp"
#include "game/guest_memory.hpp"
#include "game/margin_sprites.hpp"
#include "game/margin_tiles.hpp"
#include "game/marker_blending.hpp"
#include "game/panel_model_builder.hpp"
#include "game/panel_models.hpp"
#include "game/unit_layer.hpp"
#include "game/unit_motion.hpp"
#include "game/video_capture.hpp"
#include "game/view_geometry.hpp"
#include "gba/gba_ppu.hpp"

namespace velmora {

// What keeps the camera layer from gliding a frame.
enum CameraBlocked : std::uint32_t {
  kBlockedNotSeparable = 2,
  kBlockedCombat = 4,
  kBlockedMenu = 8,
  kBlockedSceneCut = 16,
  kBlockedMosaic = 32,
};

// The view's start-up switches.
struct ViewSwitches {
  bool unit_motion = true;        // the walking unit lifted out (TESSALY_UNIT_MOTION)
  std::string effect_trace_path;  // the effect trace's file (TESSALY_EFFECT_TRACE_PATH); empty: none
  std::string capture_folder;     // where F11 clips go (TESSALY_VIDEO_CAPTURE); empty: no capture
  bool marker_statistics = false; // the sprite cache's counts at exit (TESSALY_DITHER_OAM_STATS)
  bool marker_time = false;       // the time the marker tables took, at exit (TESSALY_DITHER_OAM_TIME)
};

// The settings a capture clip records with each frame.
inline constexpr std::uint64_t kCaptureExpandedView = 1;
inline constexpr std::uint64_t kCaptureBlend = 2;
inline constexpr std::uint64_t kCaptureUnitPanel = 4;
inline constexpr std::uint64_t kCaptureCommandPanel = 8;
inline constexpr std::uint64_t kCaptureBattleMenus = 16;
inline constexpr std::uint64_t kCapturePortraits = 32;

class TessalyView final : public gba::GbaPpu::PresentationObserver {
public:
  using Unsupported = ViewUnsupported;

  explicit TessalyView(const GuestMemory& live, const ViewSwitches& switches = {});
  ~TessalyView() override;

  // The expanded_view setting: off, the view does nothing (and has no
  // panel models).
  void set_enabled(bool on) {
    enabled_ = on;
    if (!on) {
      panel_models_ = PanelModels{};
    }
  }
  bool enabled() const { return enabled_; }

  void on_line(gba::GbaPpu& ppu, std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
               const std::uint8_t* vram, const std::uint8_t* oam, const std::uint8_t* palette) override;
  void on_frame() override;
  void on_reset() override;

  // Layer separation for camera smoothing: off, no layers are made.
  void set_layering(bool on) { layering_ = on; }
  // The last finished frame's terrain and sprites without the HUD (320 x 180
  // RGB24) and the HUD's pixels (one byte per canvas pixel, 1 = HUD); valid
  // when blocked() lacks kBlockedNotSeparable.
  const std::vector<std::uint8_t>& base() const { return base_; }
  const std::vector<std::uint8_t>& hud_mask() const { return hud_mask_; }
  // The walking unit of the last finished frame, lifted out of its base
  // image; not present without one (or without layers).
  const UnitLayer& unit_layer() const { return unit_layer_; }

  // The last finished canvas, 320 x 180 RGB24, and where the guest picture
  // sits in it.
  const std::vector<std::uint8_t>& canvas() const { return canvas_; }
  CanvasPlacement placement() const { return shown_; }
  // Whether the last finished frame was drawn wider than the guest's.
  bool expanded() const { return shown_expanded_; }
  std::uint32_t blocked() const { return shown_blocked_; }
  std::uint64_t expanded_frames() const { return expanded_frames_; }
  std::uint64_t fallbacks() const { return fallbacks_; }

  // The HD panels' settings; the models follow from the next frame on.
  void set_panel_switches(const PanelSwitches& switches) { panel_switches_ = switches; }
  const PanelSwitches& panel_switches() const { return panel_switches_; }
  // The panels' models of the last finished frame, built from the snapshot
  // taken at its first line.
  const PanelModels& panel_models() const { return panel_models_; }
  // The settings recorded with each captured frame (the kCapture bits);
  // 0 when no settings are attached.
  void set_capture_settings(std::uint64_t bits) { capture_settings_ = bits; }
  const TessalyVideoCapture& capture() const { return capture_; }
  // The floating damage numbers the next frames' models carry.
  void set_damage_numbers(std::vector<DamageNumber> damage) { damage_ = std::move(damage); }
  const std::vector<DamageNumber>& damage_numbers() const { return damage_; }

  // "tessaly_expanded_view frames=%llu fallback=%llu\n"
  void print_exit_line() const;

  // The blend and sprite_cache settings: flickering markers shown steady
  // and half-transparent, from the next frame on.
  void set_marker_switches(const MarkerSwitches& switches) {
    marker_switches_ = switches;
    marker_tables_.set_cache(switches.sprite_cache);
  }
  const MarkerSwitches& marker_switches() const { return marker_switches_; }
  // Whether the last finished frame had its markers blended.
  bool blended() const { return shown_blended_; }
  // Lines rendered for the blending: two for each line of a blended frame.
  std::uint64_t marker_renders() const { return marker_renders_; }
  const MarkerTables& marker_tables() const { return marker_tables_; }
  // The sprite cache's lines, for the switches that asked for them.
  void print_marker_lines() const;

  // The game drew `actor` (its draw routine was entered) in this frame.
  void count_draw_call(std::uint32_t actor);
  // How often `actor` was drawn for the frame being shown (the calls
  // before its first line).
  std::uint32_t draw_count(std::uint32_t actor) const;

private:
  struct LineState {
    std::array<std::uint8_t, 0x60> io{}; // the display registers the line used
    std::uint16_t dispcnt = 0;
  };

  void capture_line(const gba::GbaPpu& ppu, std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                    const std::uint8_t* vram, const std::uint8_t* oam, const std::uint8_t* palette);
  void capture_frame_end(const gba::GbaPpu& ppu);
  void on_view_frame();
  void begin_frame(std::uint16_t dispcnt, const std::uint8_t* io, const std::uint8_t* oam,
                   const std::uint8_t* palette);
  void begin_marker_blending(const std::uint8_t* oam);
  void render_marker_line(const gba::GbaPpu& ppu, std::uint32_t line, std::uint16_t dispcnt,
                          const std::uint8_t* io, const std::uint8_t* vram, const std::uint8_t* oam,
                          const std::uint8_t* palette);
  void check_line(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io) const;
  void give_up();
  void separate_line(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                     const std::uint8_t* vram, const std::uint8_t* oam, const std::uint8_t* palette);
  void choose_moving_unit();
  void find_unit_objs(const std::uint8_t* oam);
  void separate_unit_line(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                          const std::uint8_t* vram, const std::uint8_t* palette);
  void prepare_private_vram();
  void prepare_private_sprites();
  void render_margin_row(int canvas_row, const LineState& state);
  void place_sprites(int world_row, int world_left, int width, bool effects);
  void compose_expanded(const gba::GbaPpu& ppu);
  void compose_centred(const gba::GbaPpu& ppu);
  void compose_combat(const gba::GbaPpu& ppu);
  void apply_mosaic();

  GuestMemory live_;
  bool enabled_ = false;
  EffectTrace effect_trace_;
  GuestSnapshot snapshot_;
  TileCache tiles_;
  MarginTileMap margin_map_;
  std::uint32_t map_identity_ = 0;
  bool have_map_identity_ = false;

  // The frame being drawn.
  gba::GbaPpu* ppu_ = nullptr;
  FrameKind kind_ = FrameKind::Other;
  bool expanding_ = false;
  CanvasPlacement placement_;
  WorldGeometry world_;
  int camera_x_ = 0, camera_y_ = 0;
  MosaicSize mosaic_;
  std::uint32_t blocked_bits_ = 0;
  std::uint32_t next_line_ = 0;
  std::array<LineState, 160> lines_{};
  std::array<std::uint8_t, 1024> palette_{};

  // The actors' sprites around the picture, nearest first.
  SpriteResources sprite_resources_;
  std::vector<MarginSprite> sprites_;
  std::vector<std::uint32_t> sprite_tiles_; // each sprite's first OBJ tile in the private VRAM

  // What the margins are rendered from: the map's tiles as 8-bit tiles and
  // the sprites' graphics in a private VRAM, the sprites in a private OAM.
  std::vector<std::uint8_t> private_vram_;
  std::vector<std::uint8_t> private_oam_;
  std::vector<std::uint8_t> row_;

  // Flickering markers: the effect actors' OAM entries, each line rendered
  // with them hidden and shown (the guest picture), the margin rows
  // likewise; averaged when the frame is finished.
  MarkerSwitches marker_switches_;
  bool marker_statistics_ = false, marker_time_ = false;
  MarkerTables marker_tables_;
  std::vector<FlickerEntry> flicker_;
  bool blending_ = false;
  bool shown_blended_ = false;
  std::uint64_t marker_renders_ = 0;
  std::vector<std::uint8_t> markers_hidden_, markers_shown_; // 240 x 160 RGB24
  std::vector<std::uint8_t> row_shown_;

  // Draw calls per actor in the current frame; emptied when more than
  // 1,023 actors are tracked.
  std::unordered_map<std::uint32_t, std::uint32_t> draw_counts_;
  std::unordered_map<std::uint32_t, std::uint32_t> frame_draw_counts_;

  // Layer separation of the guest picture, line by line.
  bool layering_ = false;
  bool separable_ = false;
  std::vector<std::uint8_t> guest_base_; // 240 x 160 RGB24 without BG0 and priority-0 sprites
  std::vector<std::uint8_t> guest_hud_;  // 240 x 160, 1 = HUD
  std::array<std::uint8_t, 1024> separation_oam_{};
  std::array<std::uint8_t, 1024> separation_palette_{};
  std::vector<std::uint8_t> line_full_, line_base_;

  // The walking unit: which actor, its cells on the guest screen, the
  // guest OAM entries that draw it, and the picture without it.
  struct UnitCell {
    int x, y; // screen pixels
    std::uint8_t shape, size;
  };
  UnitMotion unit_motion_;
  bool unit_motion_on_ = true;
  bool unit_candidate_ = false;
  std::uint32_t unit_actor_ = 0;
  std::vector<UnitCell> unit_cells_;
  std::array<bool, 128> unit_objs_{};
  std::array<std::uint8_t, 1024> unit_oam_{};
  std::array<std::uint8_t, 1024> unit_io_{};
  std::vector<std::uint8_t> guest_behind_;     // 240 x 160 RGB24: the base without the unit
  std::vector<std::uint8_t> guest_silhouette_; // 240 x 160, 1 = a pixel of the unit's sprites
  UnitLayer unit_layer_;

  // The HD panels: built at the first line, published with the frame.
  PanelSwitches panel_switches_;
  FallbackPortraits fallback_portraits_;
  std::vector<DamageNumber> damage_;
  PanelModels frame_models_;
  PanelModels panel_models_;

  // The finished frame.
  std::vector<std::uint8_t> canvas_;
  std::vector<std::uint8_t> base_;
  std::vector<std::uint8_t> hud_mask_;
  CanvasPlacement shown_;
  bool shown_expanded_ = false;
  std::uint32_t shown_blocked_ = 0;
  std::uint64_t expanded_frames_ = 0;
  std::uint64_t fallbacks_ = 0;
  // Video capture clips: the resets it records, the epoch its clip began
  // in (a loaded state ends the clip), the settings it records.
  TessalyVideoCapture capture_;
  const gba::GbaPpu* capture_ppu_ = nullptr;
  std::uint64_t resets_ = 0;
  std::uint64_t capture_epoch_ = 0;
  std::uint64_t capture_settings_ = 0;
};

} // namespace velmora
