#pragma once
// The sprites of the margins: the game's actors whose pictures lie outside
// the guest picture, taken from the actor list and drawn like OBJ entries.
//
// The game keeps each actor's current animation frame and its sprite
// graphics behind two pointers of the actor record (our layout, the
// fixture game follows it): +48 the frame, +52 the sprite resource; +56
// (u16) is the OBJ tile its graphics start at in the game's VRAM and +58
// (byte) the affine parameter group of its affine cells, what the game's
// OAM entries for it name. A frame is a cell count (byte) and three bytes
// of padding, then per cell 8 bytes: x and y offsets (signed bytes), OBJ
// shape (0 square, 1 wide, 2 tall), OBJ size (0..3), the first tile (u16,
// 32-byte units into the decoded resource), flags (bit 0 horizontal flip,
// bit 1 vertical flip, bits 2-3 priority, bit 4 8-bit colour, bit 5
// affine, bit 6 double size) and the palette bank. The offsets place the
// cell's box: twice the OBJ size for a double-size affine cell.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "game/guest_memory.hpp"

namespace velmora {

inline constexpr std::uint32_t kActorAnimationFrame = 48;
inline constexpr std::uint32_t kActorSpriteResource = 52;
inline constexpr std::uint32_t kActorObjTile = 56;
inline constexpr std::uint32_t kActorAffineGroup = 58;

// A sprite resource decoded: format 0 (stored) or 16 (the BIOS's LZ77),
// 1..32,768 bytes. Anything else is ViewUnsupported (format 96 needs the
// game's own codec).
std::vector<std::uint8_t> decode_sprite_resource(const GuestSnapshot& guest, std::uint32_t address);

// Decoded resources by guest address; at most 1,024, emptied when full.
class SpriteResources {
public:
  static constexpr std::size_t kCapacity = 1024;
  // References stay valid until the next make_room() or clear().
  const std::vector<std::uint8_t>& get(const GuestSnapshot& guest, std::uint32_t address);
  void make_room(std::size_t resources) {
    if (resources_.size() + resources > kCapacity) {
      resources_.clear();
    }
  }
  void clear() { resources_.clear(); }

private:
  std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> resources_;
};

struct MarginSprite {
  int x = 0, y = 0;          // top-left corner of the box in world pixels
  int width = 8, height = 8; // the box
  std::uint8_t shape = 0, size = 0;
  std::uint8_t flags = 0, bank = 0;
  const std::vector<std::uint8_t>* graphics = nullptr;
  std::uint32_t first_tile = 0;
  std::uint32_t actor = 0; // the actor record the cell belongs to
  bool effect = false;     // the actor is an effect actor
  bool affine = false, double_size = false;
  std::uint8_t affine_group = 0;
  std::uint32_t obj_tile = 0; // the OBJ tile the game's entry names
};

struct ActorFilter {
  std::uint32_t cursor = 0;     // the cursor actor's address
  bool effect_blending = false; // display blending of effects is on
  bool hide_flagged = false;    // bit 0 of the word at 0x03001948
};

// Walks the actor list and returns the cells of every drawable actor near
// the camera, nearest the viewer first (larger world y, then larger x).
// ViewUnsupported for a repeated actor, more than 512, a link outside
// EWRAM or graphics that cannot be read.
std::vector<MarginSprite> collect_margin_sprites(const GuestSnapshot& guest, int camera_x, int camera_y,
                                                 const ActorFilter& filter, SpriteResources& resources);

} // namespace velmora
