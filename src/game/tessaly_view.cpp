#include "game/tessaly_view.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "game/guest_addresses.hpp"
#include "gba/ppu_render.hpp"
#include "runtime/emulation_epoch.hpp"

namespace velmora {

namespace {

constexpr int kGuestWidth = 240;
constexpr int kGuestHeight = 160;
// Private VRAM: tiles from 0 up to the screens; three 512 x 256 screens of
// two blocks each at blocks 26, 28 and 30.
constexpr std::uint32_t kFirstScreenBlock = 26;
constexpr std::uint32_t kScreensOffset = kFirstScreenBlock * 0x800;
// 64 bytes per 256-colour tile: 26 * 0x800 / 64 = 832 slots, which also fits the 10-bit tile
// number of a map entry.
constexpr std::uint32_t kTileSlots = kScreensOffset / 64;

// The map's bytes whose change means another map was loaded.
constexpr std::uint32_t kIdentityFirst = 0x03006D70, kIdentityFirstEnd = 0x03006FE8;
constexpr std::uint32_t kIdentitySecond = 0x03007060, kIdentitySecondEnd = 0x030070A0;

constexpr std::uint8_t kOutsideWorld[3] = {7, 11, 20};
// The display registers a line is rendered from.
constexpr std::size_t kDisplayRegisters = 0x60;
// The separation renders' backdrop colour 0x0821 as the renderer widens it.
constexpr std::uint8_t kMarkedBackdrop[3] = {gba::widen5(1), gba::widen5(1), gba::widen5(2)};

// Bit 0: actors marked with display flag 0x20 are hidden.
constexpr std::uint32_t kHiddenActorsWord = 0x03001948;
// OBJ tiles of the private VRAM (1D mapping, 32-byte units).
constexpr std::uint32_t kObjTiles = 0x10000;
// 0x8000 bytes in 32-byte units are 1024 tiles, the range of the 10-bit tile number in attribute
// 2.
constexpr std::uint32_t kObjTileBytes = 0x8000;
constexpr std::size_t kMostSprites = 128;
// The margins are rendered in spans of at most half the canvas so that
// every OBJ's x fits the 9-bit OBJ coordinate.
constexpr int kHalfWidth = kCanvasWidth / 2;

// Registers, palette entries and OAM attributes are little-endian halfwords, so this pair of
// helpers serves all three. The offset is in bytes.
std::uint16_t reg(const std::uint8_t* io, std::uint32_t offset) {
  return static_cast<std::uint16_t>(io[offset] | (io[offset + 1] << 8));
}

void set_reg(std::uint8_t* io, std::uint32_t offset, std::uint16_t value) {
  io[offset] = static_cast<std::uint8_t>(value);
  io[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Bits 13 and 14 are windows 0 and 1. The OBJ window, bit 15, is left out because check_line
// refuses it outright.
bool windows_on(std::uint16_t dispcnt) { return (dispcnt & 0x6000) != 0; }

} // namespace

// guest_behind_, guest_silhouette_ and base_ take their sizes from other members. Members are
// initialised in the order of their declaration in the class, so guest_base_, guest_hud_ and
// canvas_ have to be declared ahead of them.
TessalyView::TessalyView(const GuestMemory& live, const ViewSwitches& switches)
    : live_(live), effect_trace_(switches.effect_trace_path), private_vram_(0x18000), private_oam_(1024),
      row_(kCanvasWidth * 3), guest_base_(std::size_t{kGuestWidth} * kGuestHeight * 3),
      guest_hud_(std::size_t{kGuestWidth} * kGuestHeight), line_full_(kGuestWidth * 3),
      line_base_(kGuestWidth * 3), guest_behind_(guest_base_.size()), guest_silhouette_(guest_hud_.size()),
      canvas_(std::size_t{kCanvasWidth} * kCanvasHeight * 3), base_(canvas_.size()),
      hud_mask_(std::size_t{kCanvasWidth} * kCanvasHeight), capture_(switches.capture_folder) {
  unit_motion_on_ = switches.unit_motion;
  marker_statistics_ = switches.marker_statistics;
  marker_time_ = switches.marker_time;
  marker_tables_ = MarkerTables(switches.marker_time);
  markers_hidden_.resize(guest_base_.size());
  markers_shown_.resize(guest_base_.size());
  row_shown_.resize(row_.size());
  for (std::size_t i = 0; i < private_oam_.size(); i += 8) {
    private_oam_[i + 1] = 0x02; // every OBJ disabled
  }
}

TessalyView::~TessalyView() { capture_.stop(clip::kStopShutdown); }

// Drops what was learned from the game before the reset. Clearing have_map_identity_ makes the
// next battlefield frame treat its map as new even when the identity bytes come out the same. The
// canvas keeps its last picture until the next frame is composed.
void TessalyView::on_reset() {
  ++resets_;
  capture_.stop(clip::kStopReset);
  tiles_.clear();
  unit_motion_.reset();
  have_map_identity_ = false;
  expanding_ = false;
  blending_ = false;
  marker_tables_.forget();
  next_line_ = 0;
}

void TessalyView::give_up() {
  if (expanding_) {
    ++fallbacks_;
  }
  expanding_ = false;
  blending_ = false;
  placement_ = CanvasPlacement{};
}

// Everything about the game's state is read from the snapshot taken here, so the panels, the map
// and the sprites of one frame agree with each other even though the game goes on running while
// the lines are drawn.
void TessalyView::begin_frame(std::uint16_t dispcnt, const std::uint8_t* io, const std::uint8_t* oam,
                              const std::uint8_t* palette) {
  snapshot_.refresh(live_);
  frame_models_ = build_panel_models(snapshot_, panel_switches_, fallback_portraits_, damage_);
  // The calls counted since the last frame start are frozen for draw_count, and counting begins
  // again from nothing.
  frame_draw_counts_.swap(draw_counts_);
  draw_counts_.clear();
  expanding_ = false;
  blending_ = false;
  placement_ = CanvasPlacement{};
  // These bits do not stop the expanded picture. They are collected over the frame, published as
  // shown_blocked_ when it ends, and keep the separate unit layer from being produced.
  blocked_bits_ = 0;
  separable_ = layering_;
  unit_candidate_ = false;
  next_line_ = 0;
  std::memcpy(palette_.data(), palette, palette_.size());

  const std::uint16_t bgcnt[4] = {reg(io, 0x08), reg(io, 0x0A), reg(io, 0x0C), reg(io, 0x0E)};
  mosaic_ = MosaicSize{};
  // A mosaic over the full screen can be repeated on the finished canvas by apply_mosaic, so
  // check_line lets it pass. Any other mosaic leaves mosaic_ at its default, and check_line then
  // refuses the lines that use it.
  if (full_screen_mosaic(dispcnt, bgcnt, reg(io, 0x4C), mosaic_)) {
    blocked_bits_ |= kBlockedMosaic;
  } else {
    mosaic_ = MosaicSize{};
  }
  effect_trace_.on_frame_start(ppu_->frame_counter(), snapshot_, dispcnt, reg(io, 0x50), reg(io, 0x52),
                               reg(io, 0x54));
  if (is_black_scene_cut(palette_, dispcnt, reg(io, 0x50), reg(io, 0x54))) {
    blocked_bits_ |= kBlockedSceneCut;
  }
  kind_ = classify_frame(snapshot_.read(guest::kScene, 4), snapshot_.read(guest::kUnderlyingScene, 4),
                         snapshot_.read(guest::kNextScene, 4));
  // Combat leaves with expanding_ off, yet on_view_frame still fills the canvas for it through
  // compose_combat. A battlefield menu goes on below and is expanded like the battlefield, while
  // other scenes end up centred.
  if (kind_ == FrameKind::Combat) {
    blocked_bits_ |= kBlockedCombat;
    return;
  }
  if (kind_ == FrameKind::BattlefieldMenu) {
    blocked_bits_ |= kBlockedMenu;
  }
  if (kind_ == FrameKind::Other) {
    return;
  }
  // Set ahead of the checks so that a failure in any of them is counted as a fallback by give_up.
  expanding_ = true;
  try {
    const std::uint32_t player = snapshot_.read(guest::kPlayer, 1);
    // The player number selects the camera and cursor records below, 8 and 16 bytes apart, so it
    // has to be 0 or 1 before it is used in an address.
    if (player > 1 || (dispcnt & 7) != 0) {
      throw Unsupported("no battlefield player, or not BG mode 0");
    }
    world_ = read_world_geometry(snapshot_);
    if (world_.map_width < 8 || world_.map_width > 256 || world_.map_height < 6 || world_.map_height > 256) {
      throw Unsupported("map size");
    }
    const auto camera_x = static_cast<std::int32_t>(snapshot_.read(guest::kCameraX + 8 * player, 4));
    const auto camera_y = static_cast<std::int32_t>(snapshot_.read(guest::kCameraY + 8 * player, 4));
    // The camera is in pixels and a map unit covers 32 of them: a map 20 units wide accepts
    // camera_x from 0 to 640.
    if (camera_x < 0 || camera_x > world_.map_width * 32 || camera_y < 0 ||
        camera_y > world_.map_height * 32) {
      throw Unsupported("camera outside the map");
    }
    // Offsets 0x14 and 0x16 are the horizontal and vertical scroll of BG1. The camera in memory is
    // combined with the scroll this picture is drawn with, since the margins have to join the
    // picture without a step.
    camera_x_ = corrected_camera(camera_x, reg(io, 0x14));
    camera_y_ = corrected_camera(camera_y, reg(io, 0x16));

    const std::uint32_t identity =
        map_identity({snapshot_.bytes(kIdentityFirst, kIdentityFirstEnd - kIdentityFirst),
                      kIdentityFirstEnd - kIdentityFirst},
                     {snapshot_.bytes(kIdentitySecond, kIdentitySecondEnd - kIdentitySecond),
                      kIdentitySecondEnd - kIdentitySecond});
    // Cached tiles and the units' earlier positions belong to one map; carried over, they would
    // describe the wrong terrain and show units as having moved.
    if (!have_map_identity_ || identity != map_identity_) {
      tiles_.clear();
      unit_motion_.reset();
      map_identity_ = identity;
      have_map_identity_ = true;
    }
    // The order of the steps from here matters. The margin map needs the placement's origin, the
    // private VRAM needs the margin map, and the sprite tiles, the marker list and the moving unit
    // all need the collected sprites.
    placement_ = battlefield_placement(camera_x_, camera_y_, world_.tiles_wide, world_.tiles_high);
    build_margin_tile_map(snapshot_, world_, placement_.origin_x, placement_.origin_y, bgcnt, tiles_,
                          margin_map_);
    prepare_private_vram();
    ActorFilter filter;
    filter.cursor = snapshot_.read(guest::kCursorAddress + 16 * player, 4);
    filter.hide_flagged = (snapshot_.read(kHiddenActorsWord, 4) & 1) != 0;
    filter.effect_blending = marker_switches_.blend;
    sprites_ = collect_margin_sprites(snapshot_, camera_x_, camera_y_, filter, sprite_resources_);
    prepare_private_sprites();
    begin_marker_blending(oam);
    choose_moving_unit();
  } catch (const Unsupported&) {
    give_up();
  }
}

// Blending runs for a frame with the blend setting on, outside combat,
// with effect actors to show. The margins' affine sprites take the
// parameters the game keeps in OAM.
void TessalyView::begin_marker_blending(const std::uint8_t* oam) {
  // The list is made from the sprites collected for the margins, with the camera to bring them to
  // picture coordinates. Without effect actors blending stays off, which saves the additional
  // renders of each line and row.
  flicker_ = build_flicker_list(sprites_, camera_x_, camera_y_);
  blending_ = marker_switches_.blend && kind_ != FrameKind::Combat && !flicker_.empty();
  // The fourth halfword of an OAM entry, bytes 6 and 7, holds one affine parameter. place_sprites
  // writes only the first three halfwords, so copying the parameters once per frame is enough.
  for (std::size_t at = 6; at < private_oam_.size(); at += 8) {
    private_oam_[at] = oam[at];
    private_oam_[at + 1] = oam[at + 1];
  }
}

// Renders the guest's line twice, from an OAM with the flickering markers hidden and from one with
// them shown. compose_expanded averages the two pictures, so a marker appears half visible instead
// of flickering. It runs ahead of separate_line, which reads the same two tables for this line.
void TessalyView::render_marker_line(const gba::GbaPpu& ppu, std::uint32_t line, std::uint16_t dispcnt,
                                     const std::uint8_t* io, const std::uint8_t* vram,
                                     const std::uint8_t* oam, const std::uint8_t* palette) {
  marker_tables_.update(oam, flicker_);
  std::uint32_t origins[4];
  ppu.upcoming_line_origins(line, io, origins);
  const std::size_t row = std::size_t{kGuestWidth} * 3 * line;
  gba::ScanlineSources sources{dispcnt, io, vram, marker_tables_.hidden().data(), palette};
  sources.affine_origins = origins;
  gba::render_scanline(markers_hidden_.data() + row, static_cast<int>(line), sources);
  sources.oam = marker_tables_.shown().data();
  gba::render_scanline(markers_shown_.data() + row, static_cast<int>(line), sources);
  marker_renders_ += 2;
}

// Lays out the terrain around the picture as three tiled backgrounds that the normal scanline
// renderer can draw. Only the screens, 0xD000 to 0xFFFF, are cleared: a tile slot is written
// before an entry refers to it, and slot 0 is not written at all.
void TessalyView::prepare_private_vram() {
  std::fill(private_vram_.begin() + kScreensOffset, private_vram_.begin() + 0x10000, std::uint8_t{0});
  std::unordered_map<std::uint64_t, std::uint32_t> slots;
  std::uint32_t next_slot = 1; // slot 0 stays transparent
  const int picture_left = camera_x_, picture_top = camera_y_;
  for (std::uint32_t n = 1; n <= 3; ++n) {
    if (!margin_map_.present[n]) {
      continue;
    }
    std::uint8_t* screen = private_vram_.data() + (kFirstScreenBlock + 2 * (n - 1)) * 0x800;
    for (int r = 0; r < kMarginRows; ++r) {
      const int wy = (margin_map_.first_tile_y + r) * 8;
      for (int c = 0; c < kMarginColumns; ++c) {
        const MarginCell& cell =
            margin_map_.layers[n][static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        if (cell.pixels == nullptr) {
          continue;
        }
        const int wx = (margin_map_.first_tile_x + c) * 8;
        // Only cells wholly inside the picture are skipped. With the camera at x = 100 the cell at
        // 96 reaches into the left margin and is kept, 104 to 328 are skipped, and 336 ends at
        // 344, past the edge at 340, and is kept. Rows follow the same rule, and both must hold.
        if (wx >= picture_left && wx + 8 <= picture_left + kGuestWidth && wy >= picture_top &&
            wy + 8 <= picture_top + kGuestHeight) {
          continue; // the guest draws this cell itself
        }
        const std::uint32_t bank = cell.colour256 ? 0 : cell.entry >> 12;
        // The same pixels under another palette bank need their own slot, because the bank is
        // baked into the stored tile. The bank is below 16, so it fits beneath the multiplied
        // address. Flips are not part of the key; they go into the map entry.
        const std::uint64_t key = reinterpret_cast<std::uintptr_t>(cell.pixels) * 16 + bank;
        auto [it, added] = slots.try_emplace(key, next_slot);
        if (added) {
          // With slot 0 reserved, 831 distinct tiles fit. One more would run into the screen
          // blocks that begin right behind the tiles.
          if (next_slot >= kTileSlots) {
            throw Unsupported("too many distinct tiles around the picture");
          }
          std::uint8_t* tile = private_vram_.data() + next_slot * 64;
          for (int i = 0; i < 64; ++i) {
            const std::uint8_t p = (*cell.pixels)[static_cast<std::size_t>(i)];
            // A 4-bit pixel becomes an index into the whole palette: pixel 3 of bank 5 is stored
            // as 5 * 16 + 3 = 83. Pixel 0 has to stay 0 in every bank, since 0 is what the
            // renderer takes as transparent.
            tile[i] = cell.colour256 || p == 0 ? p : static_cast<std::uint8_t>(bank * 16 + p);
          }
          ++next_slot;
        }
        // A 512 x 256 screen is two 32 x 32 blocks side by side, 0x800 bytes apart, with two bytes
        // per entry. Column 33 of row 2 lies at 0x800 + (2 * 32 + 1) * 2 = 2178.
        const std::uint32_t offset =
            (c >= 32 ? 0x800u : 0u) + static_cast<std::uint32_t>((r * 32 + c % 32) * 2);
        // Bits 10 and 11 are the horizontal and vertical flip, in the same place as in the game's
        // own entry. The palette bits are dropped because the tiles are 256-colour here.
        const auto entry = static_cast<std::uint16_t>(it->second | (cell.entry & 0x0C00u));
        screen[offset] = static_cast<std::uint8_t>(entry);
        screen[offset + 1] = static_cast<std::uint8_t>(entry >> 8);
      }
    }
  }
}

// Copies the sprites' graphics into private OBJ memory and notes the first tile of each sprite.
// sprite_tiles_ runs parallel to sprites_, and place_sprites relies on the shared index, so
// neither list may be reordered or filtered alone.
void TessalyView::prepare_private_sprites() {
  if (sprites_.size() > kMostSprites) {
    throw Unsupported("more sprites than OAM holds");
  }
  std::unordered_map<const std::vector<std::uint8_t>*, std::uint32_t> placed;
  std::uint32_t used = 0;
  sprite_tiles_.clear();
  for (const MarginSprite& s : sprites_) {
    // Sprites that point to the same graphics share one copy. Tile numbers count 32-byte units, so
    // each copy is rounded up to such a unit: 100 bytes take 128, and the next graphics start four
    // tiles later.
    auto [it, added] = placed.try_emplace(s.graphics, used / 32);
    if (added) {
      const std::uint32_t bytes = (static_cast<std::uint32_t>(s.graphics->size()) + 31) & ~31u;
      if (used + bytes > kObjTileBytes) {
        throw Unsupported("sprite graphics exceed OBJ VRAM");
      }
      std::copy(s.graphics->begin(), s.graphics->end(), private_vram_.begin() + kObjTiles + used);
      used += bytes;
    }
    sprite_tiles_.push_back(it->second + s.first_tile);
  }
}

// Fills the private OAM for one row and one span. Sprite i stays in entry i whatever else is
// visible, which keeps the order in which overlapping sprites cover each other. With effects false
// the effect actors are left out, for the half of the blend that hides them.
void TessalyView::place_sprites(int world_row, int world_left, int width, bool effects) {
  for (std::size_t i = 0; i < kMostSprites; ++i) {
    std::uint8_t* obj = private_oam_.data() + i * 8;
    std::uint16_t attr0 = 0x0200; // disabled
    if (i < sprites_.size() && (effects || !sprites_[i].effect)) {
      const MarginSprite& s = sprites_[i];
      // All edges are half-open: a sprite at x = 100 with width 16 does not touch a span that
      // starts at 116.
      const bool crosses = world_row >= s.y && world_row < s.y + s.height && s.x + s.width > world_left &&
                           s.x < world_left + width;
      if (crosses) {
        // Line 0 of the render is `world_row`: the OBJ starts that far above.
        const FlickerEntry e = obj_attributes(s, s.x - world_left, s.y - world_row, sprite_tiles_[i]);
        attr0 = e.attr0;
        set_reg(obj, 2, e.attr1);
        set_reg(obj, 4, e.attr2);
      }
    }
    // Attribute 0 is written for every entry, so a sprite placed for the previous row or span is
    // switched off here when it no longer crosses.
    set_reg(obj, 0, attr0);
  }
}

// Throws when a line uses something the margins would not show in the same way; on_line catches it
// and gives up for the whole frame. The checks are made on each line because a game can change the
// registers between lines.
void TessalyView::check_line(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io) const {
  if (line != next_line_) {
    throw Unsupported("lines out of order");
  }
  if ((dispcnt & 0x8000) != 0 || (dispcnt & 7) != 0) {
    throw Unsupported("OBJ window or not BG mode 0");
  }
  // Offsets 0x48 and 0x4A hold what is visible inside windows 0 and 1 and outside them, five layer
  // bits each. When all of these are set, a window can only switch colour effects, and
  // render_margin_row accounts for that.
  if (windows_on(dispcnt) && ((reg(io, 0x48) & 0x1F1F) != 0x1F1F || (reg(io, 0x4A) & 0x1F) != 0x1F)) {
    throw Unsupported("a window hides layers");
  }
  const std::uint16_t mosaic = reg(io, 0x4C);
  if (mosaic_.horizontal == 1 && mosaic_.vertical == 1) {
    for (std::uint32_t n = 0; n < 4; ++n) {
      // A layer takes part when it is shown and has the mosaic bit 0x40. A size field of 0 means
      // blocks of one pixel, which change nothing and are let through.
      if ((dispcnt & (0x100u << n)) != 0 && (reg(io, 0x08 + 2 * n) & 0x40) != 0 && (mosaic & 0xFF) != 0) {
        throw Unsupported("BG mosaic");
      }
    }
    // The mosaic flag of the single sprites is not looked at, so a non-zero OBJ size is refused as
    // soon as sprites are on.
    if ((dispcnt & 0x1000) != 0 && (mosaic >> 8) != 0) {
      throw Unsupported("OBJ mosaic");
    }
  }
}

// Splits the guest's line into guest_base_, the line without BG0 and without priority-0 sprites,
// and guest_hud_, which is 1 where those change the pixel. The palette and OAM it prepares stay in
// separation_palette_ and separation_oam_, and separate_unit_line uses them for the same line.
void TessalyView::separate_line(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                                const std::uint8_t* vram, const std::uint8_t* oam,
                                const std::uint8_t* palette) {
  // A layer the hardware shows but the game does not draw from its map
  // cannot be told apart from the terrain.
  for (std::uint32_t n = 1; n <= 3; ++n) {
    if ((dispcnt & (0x100u << n)) != 0 && !margin_map_.present[n]) {
      // Holds for the rest of the frame. Lines already separated are not used either, since
      // compose_expanded and on_view_frame look at the flag after the last line.
      separable_ = false;
      return;
    }
  }
  std::memcpy(separation_palette_.data(), palette, separation_palette_.size());
  set_reg(separation_palette_.data(), 0, 0x0821); // backdrop pixels become recognisable
  // Without the priority-0 sprites.
  const auto separate_oam = [this](const std::uint8_t* from) {
    std::memcpy(separation_oam_.data(), from, separation_oam_.size());
    for (std::size_t i = 0; i < separation_oam_.size(); i += 8) {
      if (((reg(separation_oam_.data(), static_cast<std::uint32_t>(i) + 4) >> 10) & 3) == 0) {
        // Bit 8 has to be cleared as well as bit 9 set. On an affine sprite, which has bit 8 set,
        // bit 9 means double size, so setting it alone would enlarge the sprite instead of
        // disabling it.
        const auto attr0 = static_cast<std::uint16_t>(
            (reg(separation_oam_.data(), static_cast<std::uint32_t>(i)) & ~0x0300u) | 0x0200u);
        set_reg(separation_oam_.data(), static_cast<std::uint32_t>(i), attr0);
      }
    }
  };
  const auto without_hud = static_cast<std::uint16_t>(dispcnt & ~0x0100u);
  std::uint8_t* base = guest_base_.data() + std::size_t{kGuestWidth} * 3 * line;
  if (blending_) {
    // The flickering markers half visible in the base too: its line with
    // them hidden, averaged with the one below, which shows them.
    separate_oam(marker_tables_.hidden().data());
    gba::render_scanline(base, static_cast<int>(line),
                         {without_hud, io, vram, separation_oam_.data(), palette});
    oam = marker_tables_.shown().data();
  }
  // Prepared again even when blending, because the call above left the OAM with hidden markers in
  // separation_oam_. The mask and the unit search work on the version with the markers shown.
  separate_oam(oam);
  gba::render_scanline(line_full_.data(), static_cast<int>(line),
                       {dispcnt, io, vram, oam, separation_palette_.data()});
  gba::render_scanline(line_base_.data(), static_cast<int>(line),
                       {without_hud, io, vram, separation_oam_.data(), separation_palette_.data()});
  std::uint8_t* hud = guest_hud_.data() + std::size_t{kGuestWidth} * line;
  for (int x = 0; x < kGuestWidth; ++x) {
    // A HUD pixel with exactly the colour of what lies beneath it stays 0.
    hud[x] = std::memcmp(line_full_.data() + x * 3, line_base_.data() + x * 3, 3) != 0 ? 1 : 0;
  }
  // line_base_ was rendered with the marked backdrop for the comparison, so the picture that is
  // kept needs another render with the real palette.
  if (blending_) {
    gba::render_scanline(line_base_.data(), static_cast<int>(line),
                         {without_hud, io, vram, separation_oam_.data(), palette});
    average_bytes(base, line_base_.data(), line_base_.size());
  } else {
    gba::render_scanline(base, static_cast<int>(line),
                         {without_hud, io, vram, separation_oam_.data(), palette});
  }
  if (line == 0 && unit_candidate_) {
    find_unit_objs(oam);
  }
  if (unit_candidate_) {
    separate_unit_line(line, without_hud, io, vram, palette);
  }
}

// The unit that walked this frame, when it can be lifted out whole: every
// cell inside the guest picture (the margins draw sprites of their own).
void TessalyView::choose_moving_unit() {
  if (!unit_motion_on_ || !layering_ || kind_ != FrameKind::Battlefield) {
    return;
  }
  std::vector<UnitSighting> units;
  for (const MarginSprite& s : sprites_) {
    const std::uint32_t kind = snapshot_.read(s.actor + guest::kActorKind, 1);
    // Looking at the last entry is enough to list an actor once, provided its cells stand next to
    // each other in sprites_.
    if ((kind != 5 && kind != 6) || (!units.empty() && units.back().actor == s.actor)) {
      continue;
    }
    // The identity joins kind and character: kind 5 with character 12 gives 0x5000C. The positions
    // are 16.16 fixed point, and the shift keeps the whole pixels. on_view_frame builds the
    // layer's identity and position in the same way.
    units.push_back({s.actor, kind << 16 | snapshot_.read(s.actor + guest::kActorCharacter, 1),
                     static_cast<std::int32_t>(snapshot_.read(s.actor + 32, 4)) >> 16,
                     static_cast<std::int32_t>(snapshot_.read(s.actor + 36, 4)) >> 16});
  }
  const std::optional<std::uint32_t> moving = unit_motion_.update(units);
  if (!moving) {
    return;
  }
  unit_cells_.clear();
  for (const MarginSprite& s : sprites_) {
    if (s.actor != *moving) {
      continue;
    }
    const int x = s.x - camera_x_, y = s.y - camera_y_;
    if (x < 0 || y < 0 || x + s.width > kGuestWidth || y + s.height > kGuestHeight) {
      return; // partly in the margins
    }
    unit_cells_.push_back({x, y, s.shape, s.size});
  }
  unit_actor_ = *moving;
  unit_candidate_ = !unit_cells_.empty();
}

// The guest's OAM entries at the unit's cells; an entry of priority 0 (drawn
// with the HUD) or a cell without an entry gives no unit layer.
void TessalyView::find_unit_objs(const std::uint8_t* oam) {
  unit_objs_.fill(false);
  std::size_t found = 0;
  for (const UnitCell& cell : unit_cells_) {
    bool matched = false;
    for (std::size_t i = 0; i < unit_objs_.size(); ++i) {
      const auto at = static_cast<std::uint32_t>(i * 8);
      const std::uint16_t attr0 = reg(oam, at), attr1 = reg(oam, at + 2), attr2 = reg(oam, at + 4);
      // Bits 8 and 9 exclude disabled and affine entries. OAM keeps 8 bits of y and 9 bits of x,
      // so the cell's coordinates are cut to the same width before they are compared.
      if ((attr0 & 0x0300) != 0 || (attr0 & 0xFF) != (cell.y & 0xFF) || (attr1 & 0x1FF) != (cell.x & 0x1FF) ||
          (attr0 >> 14) != cell.shape || (attr1 >> 14) != cell.size) {
        continue;
      }
      if (((attr2 >> 10) & 3) == 0) {
        unit_candidate_ = false;
        return;
      }
      matched = true;
      found += unit_objs_[i] ? 0 : 1;
      unit_objs_[i] = true;
    }
    if (!matched) {
      unit_candidate_ = false;
      return;
    }
  }
  unit_candidate_ = found > 0;
}

// The line once without the unit's sprites and once with nothing but them.
void TessalyView::separate_unit_line(std::uint32_t line, std::uint16_t without_hud, const std::uint8_t* io,
                                     const std::uint8_t* vram, const std::uint8_t* palette) {
  unit_oam_ = separation_oam_;
  for (std::size_t i = 0; i < unit_objs_.size(); ++i) {
    if (unit_objs_[i]) {
      const auto at = static_cast<std::uint32_t>(i * 8);
      // Setting bit 9 alone is enough here, because find_unit_objs accepted only entries with bits
      // 8 and 9 both clear.
      set_reg(unit_oam_.data(), at, static_cast<std::uint16_t>(reg(unit_oam_.data(), at) | 0x0200u));
    }
  }
  gba::render_scanline(guest_behind_.data() + std::size_t{kGuestWidth} * 3 * line, static_cast<int>(line),
                       {without_hud, io, vram, unit_oam_.data(), palette});
  for (std::size_t i = 0; i < unit_objs_.size(); ++i) {
    const auto at = static_cast<std::uint32_t>(i * 8);
    // Taken from separation_oam_, because the unit's entries in unit_oam_ have just been disabled
    // for the render above.
    const std::uint16_t attr0 = reg(separation_oam_.data(), at);
    set_reg(unit_oam_.data(), at,
            unit_objs_[i] ? attr0 : static_cast<std::uint16_t>((attr0 & ~0x0300u) | 0x0200u));
  }
  // Only the unit's sprites, without colour effects: a fade would change
  // the marked backdrop too.
  const auto sprites_only = static_cast<std::uint16_t>(without_hud & 0x1047u);
  std::memcpy(unit_io_.data(), io, kDisplayRegisters);
  std::fill(unit_io_.begin() + 0x50, unit_io_.begin() + 0x56, std::uint8_t{0});
  gba::render_scanline(line_full_.data(), static_cast<int>(line),
                       {sprites_only, unit_io_.data(), vram, unit_oam_.data(), separation_palette_.data()});
  std::uint8_t* silhouette = guest_silhouette_.data() + std::size_t{kGuestWidth} * line;
  for (int x = 0; x < kGuestWidth; ++x) {
    const std::uint8_t* p = line_full_.data() + x * 3;
    silhouette[x] = std::memcmp(p, kMarkedBackdrop, 3) != 0 ? 1 : 0;
  }
}

// The capture gets each line first, whether or not the view is enabled. ppu_ has to be set before
// begin_frame, which reads the frame counter through it.
void TessalyView::on_line(gba::GbaPpu& ppu, std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                          const std::uint8_t* vram, const std::uint8_t* oam, const std::uint8_t* palette) {
  capture_line(ppu, line, dispcnt, io, vram, oam, palette);
  if (!enabled_) {
    return;
  }
  ppu_ = &ppu;
  if (line == 0) {
    begin_frame(dispcnt, io, oam, palette);
  }
  if (expanding_) {
    try {
      check_line(line, dispcnt, io);
      LineState& state = lines_[line];
      // Kept per line, because the margins are rendered after the last line and each row should
      // use the scene's registers as they were beside it, such as a blend changed halfway down.
      std::memcpy(state.io.data(), io, state.io.size());
      state.dispcnt = dispcnt;
      if (blending_) {
        render_marker_line(ppu, line, dispcnt, io, vram, oam, palette);
      }
      if (separable_ && kind_ == FrameKind::Battlefield) {
        separate_line(line, dispcnt, io, vram, oam, palette);
      }
    } catch (const Unsupported&) {
      give_up();
    }
  }
  next_line_ = line + 1;
}

// Renders the margin part of one canvas row into row_, using the saved registers of a guest line
// but the private tiles, screens and sprites. Beside the picture the middle of row_ is not written
// and holds older pixels, so the caller has to cover it.
void TessalyView::render_margin_row(int canvas_row, const LineState& state) {
  std::array<std::uint8_t, 1024> io{};
  std::memcpy(io.data(), state.io.data(), state.io.size());
  // BG0 (the HUD) and the windows stay out of the margins; sprites come
  // from the actors, in 1D mapping.
  std::uint16_t dispcnt = (state.dispcnt & ~std::uint16_t{0xE140}) | 0x0040;
  if (sprites_.empty()) {
    dispcnt &= static_cast<std::uint16_t>(~0x1000u);
  }
  for (std::uint32_t n = 1; n <= 3; ++n) {
    if (!margin_map_.present[n]) {
      dispcnt &= static_cast<std::uint16_t>(~(0x100u << n));
    }
    const std::uint16_t priority = reg(io.data(), 0x08 + 2 * n) & 3;
    // Only the priority is taken from the game. 0x80 selects 256 colours and 0x4000 the 512 x 256
    // size; BG2 with priority 1 becomes 1 | 0x80 | 28 << 8 | 0x4000 = 0x5C81.
    set_reg(io.data(), 0x08 + 2 * n,
            static_cast<std::uint16_t>(priority | 0x80 | ((kFirstScreenBlock + 2 * (n - 1)) << 8) | 0x4000));
    set_reg(io.data(), 0x12 + 4 * n,
            static_cast<std::uint16_t>(placement_.origin_y + canvas_row - margin_map_.first_tile_y * 8));
  }
  if (windows_on(state.dispcnt) && (reg(io.data(), 0x4A) & 0x20) == 0) {
    set_reg(io.data(), 0x50, 0); // outside the windows, colour effects are off
  }
  const int world_row = placement_.origin_y + canvas_row;
  // Beside the picture only the margins are rendered; above and below it
  // the whole row, in halves.
  const int line = canvas_row - placement_.top;
  const bool beside = line >= 0 && line < kGuestHeight;
  // With the picture at left = 60 the spans are 0 to 60 and 300 to the canvas edge. A picture that
  // touches an edge makes an empty span, which the loop skips.
  const int spans[2][2] = {{0, beside ? placement_.left : kHalfWidth},
                           {beside ? placement_.left + kGuestWidth : kHalfWidth, kCanvasWidth}};
  for (const auto& [first, end] : spans) {
    if (end <= first) {
      continue;
    }
    const int world_left = placement_.origin_x + first;
    for (std::uint32_t n = 1; n <= 3; ++n) {
      set_reg(io.data(), 0x10 + 4 * n, static_cast<std::uint16_t>(world_left - margin_map_.first_tile_x * 8));
    }
    // Blending, the row once without the effect actors and once with them.
    place_sprites(world_row, world_left, end - first, !blending_);
    const gba::ScanlineSources sources{dispcnt, io.data(), private_vram_.data(), private_oam_.data(),
                                       palette_.data()};
    gba::render_line(row_.data() + first * 3, 0, sources, end - first, 0, false);
    if (blending_) {
      place_sprites(world_row, world_left, end - first, true);
      gba::render_line(row_shown_.data() + first * 3, 0, sources, end - first, 0, false);
      average_bytes(row_.data() + first * 3, row_shown_.data() + first * 3,
                    static_cast<std::size_t>(end - first) * 3);
    }
  }
}

// Assembles the canvas row by row, and beside it the base picture and the HUD mask for later
// layering. Without separable_ the base rows beside the picture are not rebuilt, so readers have
// to respect kBlockedNotSeparable in shown_blocked_.
void TessalyView::compose_expanded(const gba::GbaPpu& ppu) {
  const std::uint8_t* guest = ppu.presented_frame().data();
  if (blending_) {
    average_bytes(markers_hidden_.data(), markers_shown_.data(), markers_hidden_.size());
    guest = markers_hidden_.data();
  }
  const int left = placement_.left, top = placement_.top;
  const int world_right = world_.tiles_wide * 8 - 1;
  // Both limits are exclusive. A world of 64 x 64 tiles keeps x from 0 to 510 and y from 32 to
  // 446; guest pixels beyond that are painted in the outside colour.
  const int world_bottom = world_.tiles_high * 8 - 65;
  for (int r = 0; r < kCanvasHeight; ++r) {
    const int line = r - top;
    render_margin_row(r, lines_[static_cast<std::size_t>(std::clamp(line, 0, kGuestHeight - 1))]);
    std::uint8_t* out = canvas_.data() + std::size_t{kCanvasWidth} * 3 * static_cast<std::size_t>(r);
    std::uint8_t* base = base_.data() + std::size_t{kCanvasWidth} * 3 * static_cast<std::size_t>(r);
    std::uint8_t* hud = hud_mask_.data() + std::size_t{kCanvasWidth} * static_cast<std::size_t>(r);
    std::fill(hud, hud + kCanvasWidth, std::uint8_t{0});
    if (line < 0 || line >= kGuestHeight) {
      std::memcpy(out, row_.data(), row_.size());
      std::memcpy(base, row_.data(), row_.size());
      continue;
    }
    if (separable_) {
      std::memcpy(base, row_.data(), row_.size());
      std::memcpy(base + static_cast<std::size_t>(left) * 3,
                  guest_base_.data() + std::size_t{kGuestWidth} * 3 * static_cast<std::size_t>(line),
                  std::size_t{kGuestWidth} * 3);
      std::memcpy(hud + left, guest_hud_.data() + std::size_t{kGuestWidth} * static_cast<std::size_t>(line),
                  kGuestWidth);
    }
    std::memcpy(out, row_.data(), static_cast<std::size_t>(left) * 3);
    const std::size_t right = static_cast<std::size_t>(left + kGuestWidth) * 3;
    std::memcpy(out + right, row_.data() + right, row_.size() - right);
    std::memcpy(out + static_cast<std::size_t>(left) * 3,
                guest + std::size_t{kGuestWidth} * 3 * static_cast<std::size_t>(line),
                std::size_t{kGuestWidth} * 3);
    const int wy = camera_y_ + line;
    for (int x = 0; x < kGuestWidth; ++x) {
      const int wx = camera_x_ + x;
      if (wx < 0 || wx >= world_right || wy < 32 || wy >= world_bottom) {
        std::memcpy(out + static_cast<std::size_t>(left + x) * 3, kOutsideWorld, 3);
        std::memcpy(base + static_cast<std::size_t>(left + x) * 3, kOutsideWorld, 3);
      }
    }
  }
  if (mosaic_.horizontal > 1 || mosaic_.vertical > 1) {
    apply_mosaic();
  }
}

// Repeats the top-left pixel of each block over the block: with a width of 4, x = 10 copies from
// 8. Working in place is possible because that source pixel is skipped and so keeps its value.
// Only the canvas is changed, not base_.
void TessalyView::apply_mosaic() {
  for (int y = 0; y < kCanvasHeight; ++y) {
    const int source_y = y - y % mosaic_.vertical;
    for (int x = 0; x < kCanvasWidth; ++x) {
      const int source_x = x - x % mosaic_.horizontal;
      if (source_x != x || source_y != y) {
        std::memcpy(
            canvas_.data() +
                (std::size_t{kCanvasWidth} * static_cast<std::size_t>(y) + static_cast<std::size_t>(x)) * 3,
            canvas_.data() + (std::size_t{kCanvasWidth} * static_cast<std::size_t>(source_y) +
                              static_cast<std::size_t>(source_x)) *
                                 3,
            3);
      }
    }
  }
}

// The fallback picture: the guest's frame unchanged at its fixed place on black. It does not touch
// base_ or the HUD mask, which keep the contents of an earlier frame.
void TessalyView::compose_centred(const gba::GbaPpu& ppu) {
  std::fill(canvas_.begin(), canvas_.end(), std::uint8_t{0});
  const std::uint8_t* guest = ppu.presented_frame().data();
  for (int line = 0; line < kGuestHeight; ++line) {
    std::memcpy(
        canvas_.data() +
            (std::size_t{kCanvasWidth} * static_cast<std::size_t>(line + kCentredTop) + kCentredLeft) * 3,
        guest + std::size_t{kGuestWidth} * 3 * static_cast<std::size_t>(line), std::size_t{kGuestWidth} * 3);
  }
}

// Fills the whole canvas from the guest's picture. combat_mirror turns a canvas coordinate into
// one of the picture, and the result is used as an index without a further check, so it has to
// stay within 0 to 159 and 0 to 239.
void TessalyView::compose_combat(const gba::GbaPpu& ppu) {
  const std::uint8_t* guest = ppu.presented_frame().data();
  for (int y = 0; y < kCanvasHeight; ++y) {
    const int gy = combat_mirror(y, kCentredTop, kGuestHeight);
    for (int x = 0; x < kCanvasWidth; ++x) {
      const int gx = combat_mirror(x, kCentredLeft, kGuestWidth);
      std::memcpy(
          canvas_.data() +
              (std::size_t{kCanvasWidth} * static_cast<std::size_t>(y) + static_cast<std::size_t>(x)) * 3,
          guest +
              (std::size_t{kGuestWidth} * static_cast<std::size_t>(gy) + static_cast<std::size_t>(gx)) * 3,
          3);
    }
  }
}

void TessalyView::capture_line(const gba::GbaPpu& ppu, std::uint32_t line, std::uint16_t dispcnt,
                               const std::uint8_t* io, const std::uint8_t* vram, const std::uint8_t* oam,
                               const std::uint8_t* palette) {
  if (!capture_.configured()) {
    return;
  }
  capture_ppu_ = &ppu;
  // Checked before the line is passed on, so that no recording contains lines from both sides of a
  // loaded state.
  if (capture_.recording() && g_emulation_epoch != capture_epoch_) {
    capture_.stop(clip::kStopReset); // a state was loaded
  }
  CaptureLine in;
  in.frame_number = ppu.frame_counter();
  in.line = line;
  in.reset_count = resets_;
  in.iwram = live_.iwram;
  in.ewram = live_.ewram;
  in.io = io;
  in.vram = vram;
  in.oam = oam;
  in.palette = palette;
  in.renderer[0] = dispcnt;
  for (int layer = 2; layer <= 3; ++layer) {
    const gba::GbaPpu::AffinePoint& point = ppu.affine_point(layer);
    // Word 0 is the display control; six words follow for each affine layer, so BG2 fills words 1
    // to 6 and BG3 words 7 to 12.
    std::uint32_t* words = in.renderer.data() + 1 + 6 * (layer - 2);
    words[0] = static_cast<std::uint32_t>(point.ref[0]);
    words[1] = static_cast<std::uint32_t>(point.ref[1]);
    words[2] = point.latched[0];
    words[3] = point.latched[1];
    words[4] = point.reload[0];
    words[5] = point.reload[1];
  }
  const bool was_recording = capture_.recording();
  capture_.capture_line(in);
  // The recording began within this call, so the epoch is noted now as the one it belongs to.
  if (capture_.recording() && !was_recording) {
    capture_epoch_ = g_emulation_epoch;
  }
}

// The descriptor: the canvas's world origin (y in bits 0-15, x in 16-31,
// none in combat), the two panel switches (46, 47), and whether the frame
// is a fight (51) or not (49).
void TessalyView::capture_frame_end(const gba::GbaPpu& ppu) {
  if (!capture_.recording()) {
    return;
  }
  const bool combat = kind_ == FrameKind::Combat;
  const bool canvas = enabled_ && ppu_ != nullptr;
  std::uint64_t descriptor = combat ? std::uint64_t{1} << 51 : std::uint64_t{1} << 49;
  if (canvas && !combat) {
    // The cast to 16 bits comes first because an origin can be negative: -8 becomes 0xFFF8.
    // Widened directly, its sign bits would run into the other origin and the flags above it.
    descriptor |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(shown_.origin_y)) |
                  static_cast<std::uint64_t>(static_cast<std::uint16_t>(shown_.origin_x)) << 16;
  }
  descriptor |= panel_switches_.command_panel ? std::uint64_t{1} << 46 : 0;
  descriptor |= panel_switches_.unit_panel ? std::uint64_t{1} << 47 : 0;
  const bool plain_frame = ppu.frame_width() == static_cast<std::uint32_t>(kGuestWidth) &&
                           ppu.frame_height() == static_cast<std::uint32_t>(kGuestHeight);
  CaptureFrameEnd end;
  // A null image stands for a frame that is not 240 x 160, and a null canvas for a view that is
  // off or has not had a line yet.
  end.image = plain_frame ? ppu.presented_frame().data() : nullptr;
  end.canvas = canvas ? canvas_.data() : nullptr;
  end.descriptor = descriptor;
  end.left = static_cast<std::uint64_t>(canvas ? shown_.left : 0);
  end.top = static_cast<std::uint64_t>(canvas ? shown_.top : 0);
  end.camera_x = static_cast<std::uint64_t>(static_cast<std::int64_t>(camera_x_));
  end.camera_y = static_cast<std::uint64_t>(static_cast<std::int64_t>(camera_y_));
  end.setting_bits = capture_settings_;
  capture_.capture_frame_end(end);
}

// The view goes first, since the capture reads the canvas and the placement it has just produced.
void TessalyView::on_frame() {
  on_view_frame();
  if (capture_ppu_ != nullptr) {
    capture_frame_end(*capture_ppu_);
  }
}

void TessalyView::on_view_frame() {
  if (!enabled_ || ppu_ == nullptr) {
    return;
  }
  panel_models_ = frame_models_;
  const gba::GbaPpu& ppu = *ppu_;
  if (ppu.frame_width() != static_cast<std::uint32_t>(kGuestWidth) ||
      ppu.frame_height() != static_cast<std::uint32_t>(kGuestHeight)) {
    return; // the picture unit draws its own margins: nothing to place
  }
  // A frame that stopped short has old registers in the remaining entries of lines_, so it is
  // shown centred instead.
  if (expanding_ && next_line_ != static_cast<std::uint32_t>(kGuestHeight)) {
    give_up(); // lines went missing
  }
  const bool combat = kind_ == FrameKind::Combat;
  if (combat) {
    compose_combat(ppu);
  } else if (expanding_) {
    compose_expanded(ppu);
  } else {
    compose_centred(ppu);
  }
  shown_expanded_ = combat || expanding_;
  shown_blended_ = expanding_ && blending_;
  shown_ = shown_expanded_ ? placement_ : CanvasPlacement{};
  const bool layered = separable_ && expanding_ && kind_ == FrameKind::Battlefield;
  shown_blocked_ = blocked_bits_ | (layered ? 0u : std::uint32_t{kBlockedNotSeparable});
  unit_layer_.present = false;
  if (layered && shown_blocked_ == 0 && unit_candidate_) {
    split_unit_layer(guest_base_.data(), guest_behind_.data(), guest_silhouette_.data(), base_,
                     placement_.left, placement_.top, unit_layer_);
    unit_layer_.identity = snapshot_.read(unit_actor_ + guest::kActorKind, 1) << 16 |
                           snapshot_.read(unit_actor_ + guest::kActorCharacter, 1);
    unit_layer_.world_x = static_cast<std::int32_t>(snapshot_.read(unit_actor_ + 32, 4)) >> 16;
    unit_layer_.world_y = static_cast<std::int32_t>(snapshot_.read(unit_actor_ + 36, 4)) >> 16;
  }
  if (shown_expanded_) {
    ++expanded_frames_;
  }
  next_line_ = 0;
}

void TessalyView::count_draw_call(std::uint32_t actor) {
  // Bounds the table at 1024 actors when no frame start comes to empty it, as while the view is
  // disabled. All counts are dropped at that point, including that of the actor being counted.
  if (draw_counts_.size() > 1023) {
    draw_counts_.clear();
  }
  ++draw_counts_[actor];
}

std::uint32_t TessalyView::draw_count(std::uint32_t actor) const {
  const auto it = frame_draw_counts_.find(actor);
  return it == frame_draw_counts_.end() ? 0 : it->second;
}

void TessalyView::print_marker_lines() const {
  if (marker_statistics_) {
    marker_tables_.print_statistics();
  }
  if (marker_time_) {
    marker_tables_.print_time();
  }
}

// Combat frames count as expanded, and fallbacks are frames on which the expanded view was begun
// and then abandoned. Frames of other scenes, centred from the start, appear in neither number.
void TessalyView::print_exit_line() const {
  std::fprintf(stderr, "tessaly_expanded_view frames=%llu fallback=%llu\n",
               static_cast<unsigned long long>(expanded_frames_),
               static_cast<unsigned long long>(fallbacks_));
}

} // namespace velmora
