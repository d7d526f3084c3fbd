/*
 * Walks the guest's linked list of actors, keeps the drawable ones near the camera, sorts them
 * front to back and expands the animation frame of each into a flat list of cells. A cell holds a
 * pointer to graphics that SpriteResources decodes once per guest address. Room in that cache is
 * therefore made before the first lookup of a pass, and the returned list is usable only until the
 * cache is next emptied. A broken list or an unreadable resource ends the pass with
 * ViewUnsupported, not with a partial list.
 */
#include "game/margin_sprites.hpp"

#include <algorithm>
#include <unordered_set>

#include "game/guest_addresses.hpp"

namespace velmora {

namespace {

// Byte offsets into an actor record; the first two fields are read as single bytes, the routine as
// a 32-bit pointer.
constexpr std::uint32_t kStateByte = 316;
constexpr std::uint32_t kDisplayFlags = 317;
constexpr std::uint32_t kUpdateRoutine = 280;
constexpr std::uint32_t kEffectRoutine = 0x0804ED2C;
constexpr std::uint32_t kEffectRoutines[] = {0x0804ED2C, 0x080501F0, 0x08050200, 0x08050210, 0x08050220};
constexpr std::size_t kMostActors = 512;

// OBJ sizes by shape (square, wide, tall) and size.
constexpr int kWidths[3][4] = {{8, 16, 32, 64}, {16, 32, 32, 64}, {8, 8, 16, 32}};
constexpr int kHeights[3][4] = {{8, 16, 32, 64}, {8, 8, 16, 32}, {16, 32, 32, 64}};

// A flag byte governs up to eight blocks, top bit first. A clear bit copies one literal byte; a
// set bit takes two bytes holding a length of 3 to 18 and a distance of 1 to 4096. The bytes 0x50
// 0x03 give length 8 and distance 4.
std::vector<std::uint8_t> lz77(const GuestSnapshot& guest, std::uint32_t source, std::uint32_t size) {
  std::vector<std::uint8_t> out;
  out.reserve(size);
  std::uint32_t at = source;
  while (out.size() < size) {
    const std::uint32_t flags = guest.read(at++, 1);
    for (int block = 0; block < 8 && out.size() < size; ++block) {
      if ((flags & (0x80u >> block)) == 0) {
        out.push_back(static_cast<std::uint8_t>(guest.read(at++, 1)));
        continue;
      }
      const std::uint32_t first = guest.read(at++, 1);
      const std::uint32_t second = guest.read(at++, 1);
      const std::uint32_t length = (first >> 4) + 3;
      const std::uint32_t distance = (((first & 15) << 8) | second) + 1;
      // Checked before copying, since a distance past the start would index outside the vector. A
      // run that overshoots the declared size is refused, not cut short.
      if (distance > out.size() || out.size() + length > size) {
        throw ViewUnsupported("LZ77 reference outside the output");
      }
      // Copied one byte at a time because the source may overlap what is being appended: with
      // distance 1 the last byte is repeated.
      for (std::uint32_t i = 0; i < length; ++i) {
        out.push_back(out[out.size() - distance]);
      }
    }
  }
  return out;
}

// With effect blending off no actor counts as an effect, so display flag 0x20 then matters only to
// the hide_flagged test in drawable().
bool is_effect_actor(const GuestSnapshot& guest, std::uint32_t actor, const ActorFilter& filter) {
  if (!filter.effect_blending || (guest.read(actor + kDisplayFlags, 1) & 0x20) == 0) {
    return false;
  }
  const std::uint32_t routine = guest.read(actor + kUpdateRoutine, 4);
  return std::find(std::begin(kEffectRoutines), std::end(kEffectRoutines), routine) !=
         std::end(kEffectRoutines);
}

bool is_active_effect(const GuestSnapshot& guest, std::uint32_t actor) {
  return guest.read(actor + guest::kActorKind, 1) == 15 && guest.read(actor + kStateByte, 1) == 2 &&
         guest.read(actor + kUpdateRoutine, 4) == kEffectRoutine;
}

// Being an effect exempts an actor from hide_flagged and from needing flag 0x10, but not from the
// 0x200000 flag or the need for an update routine. The cursor must also have bit 0 set.
bool drawable(const GuestSnapshot& guest, std::uint32_t actor, const ActorFilter& filter) {
  const bool effect = is_effect_actor(guest, actor, filter);
  if (!effect && filter.hide_flagged && (guest.read(actor + kDisplayFlags, 1) & 0x20) != 0) {
    return false;
  }
  const std::uint32_t flags = guest.read(actor + guest::kActorFlags, 4);
  const bool cursor = actor == filter.cursor;
  if (cursor && (flags & 1) == 0) {
    return false;
  }
  if (((flags & 0x10) == 0 && !effect) || (flags & 0x200000) != 0 ||
      guest.read(actor + kUpdateRoutine, 4) == 0) {
    return false;
  }
  return (flags & 0x80000000u) != 0 || cursor || is_active_effect(guest, actor) || effect;
}

} // namespace

std::vector<std::uint8_t> decode_sprite_resource(const GuestSnapshot& guest, std::uint32_t address) {
  const std::uint32_t header = guest.read(address, 4);
  // The low byte is the format and the upper 24 bits the decoded size: 0x00002010 is format 16
  // with 32 bytes.
  const std::uint32_t size = header >> 8;
  if (size < 1 || size > 32768) {
    throw ViewUnsupported("sprite resource size");
  }
  switch (header & 0xFF) {
  case 0: {
    const std::uint8_t* bytes = guest.bytes(address + 4, size);
    return {bytes, bytes + size};
  }
  case 16:
    return lz77(guest, address + 4, size);
  default:
    throw ViewUnsupported("sprite resource format");
  }
}

const std::vector<std::uint8_t>& SpriteResources::get(const GuestSnapshot& guest, std::uint32_t address) {
  if (const auto it = resources_.find(address); it != resources_.end()) {
    return it->second;
  }
  // The right side of the assignment is evaluated first, so a decode that throws leaves no empty
  // entry to be found later.
  return resources_[address] = decode_sprite_resource(guest, address);
}

std::vector<MarginSprite> collect_margin_sprites(const GuestSnapshot& guest, int camera_x, int camera_y,
                                                 const ActorFilter& filter, SpriteResources& resources) {
  struct Placed {
    int world_x, world_y;
    std::uint32_t actor;
    bool effect;
  };
  std::vector<Placed> actors;
  std::unordered_set<std::uint32_t> seen;
  for (std::uint32_t actor = guest.read(guest::kActorListHead, 4); actor != 0;
       actor = guest.read(actor + guest::kActorNext, 4)) {
    // The range is tested before any field of the actor is read. An address seen twice means the
    // list loops, which would otherwise keep the walk going until the count limit.
    if (actor < kGuestEwramBase || actor > guest::kActorHighest || !seen.insert(actor).second ||
        seen.size() > kMostActors) {
      throw ViewUnsupported("actor list");
    }
    if (!drawable(guest, actor, filter)) {
      continue;
    }
    // Positions are 16.16 fixed point, and the arithmetic shift rounds down: 0xFFFF8000, minus one
    // half, becomes -1.
    const int x = static_cast<std::int32_t>(guest.read(actor + 32, 4)) >> 16;
    const int y = static_cast<std::int32_t>(guest.read(actor + 36, 4)) >> 16;
    const bool any_height = guest.read(actor + guest::kActorKind, 1) == 15;
    // The test looks at the actor's own position, not at its cells' boxes. With the camera at 0 it
    // keeps x from -168 to 408; actors of kind 15 pass at any height.
    if (x < camera_x - 168 || x > camera_x + 408 ||
        (!any_height && (y < camera_y - 138 || y > camera_y + 298))) {
      continue;
    }
    actors.push_back({x, y, actor, is_effect_actor(guest, actor, filter)});
  }
  // The sort is stable, so actors at the same position keep their order in the guest's list.
  std::stable_sort(actors.begin(), actors.end(), [](const Placed& a, const Placed& b) {
    return a.world_y != b.world_y ? a.world_y > b.world_y : a.world_x > b.world_x;
  });
  std::vector<MarginSprite> sprites;
  // Counts one new resource per actor, the worst case. Emptying the cache inside the loop would
  // leave the graphics pointers of earlier sprites dangling.
  resources.make_room(actors.size());
  for (const Placed& p : actors) {
    const std::uint32_t frame = guest.read(p.actor + kActorAnimationFrame, 4);
    const std::uint32_t resource = guest.read(p.actor + kActorSpriteResource, 4);
    if (frame == 0 || resource == 0) {
      continue; // nothing to show
    }
    const std::vector<std::uint8_t>& graphics = resources.get(guest, resource);
    const std::uint32_t cells = guest.read(frame, 1);
    const std::uint32_t obj_tile = guest.read(p.actor + kActorObjTile, 2);
    const auto group = static_cast<std::uint8_t>(guest.read(p.actor + kActorAffineGroup, 1) & 31);
    for (std::uint32_t i = 0; i < cells; ++i) {
      const std::uint8_t* cell = guest.bytes(frame + 4 + 8 * i, 8);
      MarginSprite s;
      // Clamped because the size tables have only three rows; the size is masked to their four
      // columns.
      s.shape = static_cast<std::uint8_t>(std::min<std::uint8_t>(cell[2], 2));
      s.size = static_cast<std::uint8_t>(cell[3] & 3);
      s.flags = cell[6];
      s.affine = (s.flags & 0x20) != 0;
      s.double_size = s.affine && (s.flags & 0x40) != 0;
      s.width = kWidths[s.shape][s.size] * (s.double_size ? 2 : 1);
      s.height = kHeights[s.shape][s.size] * (s.double_size ? 2 : 1);
      // Offsets are signed, so a byte of 0xF0 moves the cell 16 pixels left.
      s.x = p.world_x + static_cast<std::int8_t>(cell[0]);
      s.y = p.world_y + static_cast<std::int8_t>(cell[1]);
      s.first_tile = static_cast<std::uint32_t>(cell[4] | (cell[5] << 8));
      s.bank = static_cast<std::uint8_t>(cell[7] & 15);
      s.graphics = &graphics;
      s.actor = p.actor;
      s.effect = p.effect;
      s.affine_group = group;
      s.obj_tile = obj_tile + s.first_tile;
      sprites.push_back(s);
    }
  }
  return sprites;
}

} // namespace velmora
