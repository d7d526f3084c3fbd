// OBJs: the sprite layer and the OBJ window. Plain OBJs are drawn a tile
// row at a time; affine and mosaic OBJs texel by texel.

#include <algorithm>
#include <bit>

#include "gba/ppu_objects.hpp"

namespace gba::render {

namespace {

// Finds the OBJs that cross a scanline and turns their opaque texels into either keys in the
// shared pixel rows or marks in the window mask. find_objects fills a list with each OBJ's
// geometry, clipped to the output columns, so a list fits only the line context it was built from.
// draw_objects and draw_obj_window walk such a list, and draw_obj chooses the tile-row or the
// per-texel path and passes columns and palette indices to a plot callback. index_obj_lines
// prepares per-line bit sets from OAM that spare find_objects a scan of all 128 entries.
constexpr ObjSize kObjSizes[3][4] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},
};

// The box height of an OBJ of shape 0-2.
int box_height(std::uint16_t attr0, std::uint16_t attr1) {
  // The table has no row for shape 3, so callers must turn that shape away before calling.
  const bool doubled = (attr0 & 0x0300) == 0x0300; // affine, double size
  return kObjSizes[(attr0 >> 14) & 3][(attr1 >> 14) & 3].h * (doubled ? 2 : 1);
}

// The quick test that turns away most OBJs: hidden ones, those of the
// other kind (window or not), and those whose box misses this line.
bool may_show(int line, std::uint16_t attr0, std::uint16_t attr1, bool window_objs) {
  // Hidden means bit 9 without the affine bit, OBJ mode 3, or shape 3. This test has to precede
  // box_height(), which cannot index shape 3.
  const bool hidden = (attr0 & 0x0300) == 0x0200 || (attr0 & 0x0C00) == 0x0C00 || (attr0 & 0xC000) == 0xC000;
  const bool window = (attr0 & 0x0C00) == 0x0800;
  if (hidden || window != window_objs) {
    return false;
  }
  int y = attr0 & 0xFF;
  if (y > 159) {
    y -= 256;
  }
  return line - y >= 0 && line - y < box_height(attr0, attr1);
}

// Whether OBJ `number`, which passed may_show(), shows on this line, and
// where.
bool obj_on_line(const LineContext& L, int number, std::uint16_t attr0, std::uint16_t attr1, ObjOnLine& o) {
  // The fields are filled before the outcome is known, so after a false return `o` holds leftovers
  // and must not be drawn.
  o.number = number;
  o.attr0 = attr0;
  o.attr1 = attr1;
  o.attr2 = rd16(L.src.oam, static_cast<std::uint32_t>(number) * 8 + 4);
  const bool bitmap_mode = (L.dispcnt() & 7) >= 3;
  // In bitmap modes the frame buffer takes the lower half of OBJ tile memory, so tiles below 512
  // do not show.
  if (bitmap_mode && (o.attr2 & 0x3FF) < 512) {
    return false;
  }
  o.affine = (attr0 >> 8) & 1;
  const bool double_size = (attr0 >> 9) & 1;
  o.size = kObjSizes[(attr0 >> 14) & 3][(o.attr1 >> 14) & 3];
  const int scale = o.affine && double_size ? 2 : 1;
  o.box_w = o.size.w * scale;
  o.box_h = o.size.h * scale;
  int y = attr0 & 0xFF;
  if (y > 159) {
    y -= 256;
  }
  // Sign-extends the 9-bit X by moving its bit 8 to bit 15 and shifting back: 0x1F8 gives -8.
  o.x = static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint16_t>((o.attr1 & 0x1FF) << 7)) >> 7);
  o.mosaic = ((attr0 >> 12) & 1) && !o.affine && !L.margins;
  o.mosaic_width = o.mosaic ? ((L.reg(0x4C) >> 8) & 0xF) + 1 : 1;
  const int mosaic_height = o.mosaic ? ((L.reg(0x4C) >> 12) & 0xF) + 1 : 1;
  const int line = o.mosaic ? L.line - L.line % mosaic_height : L.line;
  o.r = line - y;
  if (L.line - y >= o.box_h || o.r < 0 || o.r >= o.box_h) {
    return false;
  }
  // Clips in box columns, not output columns: an OBJ 16 wide at x -8 with x0 0 starts at box
  // column 8.
  o.first_c = std::max(0, L.x0 - o.x);
  o.end_c = std::min(o.box_w, L.x0 + L.width - o.x);
  return o.first_c < o.end_c;
}

// The VRAM address of the tile holding texel row `ty`, tile column
// `tile_col` of the OBJ.
std::uint32_t obj_tile_address(const LineContext& L, const ObjOnLine& o, std::uint32_t tile_col,
                               std::uint32_t ty) {
  // Tile numbers count 32-byte units, and a 256-colour tile fills two. For a 16-colour OBJ 16
  // wide, column 1 of row 9 is 3 units on in one-dimensional mapping, but 33 in two-dimensional
  // mapping, where tile rows lie 32 units apart.
  const std::uint32_t step = o.colors256() ? 2 : 1;
  std::uint32_t offset;
  if (L.dispcnt() & 0x40) { // one-dimensional mapping
    offset = (tile_col + (ty / 8) * static_cast<std::uint32_t>(o.size.w / 8)) * step;
  } else {
    offset = (ty / 8) * 32 + tile_col * step;
  }
  // The unit number wraps at 1024, so a tile starts at 0x17FE0 at the latest. A 256-colour tile
  // there runs past kVramReadLimit from its row 4 on, hence the address checks in the readers.
  return 0x10000 + (((o.attr2 & 0x3FFu) + offset) & 0x3FF) * 32;
}

// The palette index of texel (tx, ty), 0 when transparent. Texels outside
// the OBJ, which mosaic can reach, come from wherever the mapping leads.
std::uint32_t obj_texel(const LineContext& L, const ObjOnLine& o, int tx, int ty) {
  const auto col = static_cast<std::uint32_t>(tx), row = static_cast<std::uint32_t>(ty);
  const std::uint32_t tile = obj_tile_address(L, o, col / 8, row);
  if (o.colors256()) {
    const std::uint32_t address = tile + (row % 8) * 8 + col % 8;
    const std::uint32_t index = address < kVramReadLimit ? L.src.vram[address] : 0;
    return index == 0 ? 0 : 256 + index;
  }
  const std::uint32_t address = tile + (row % 8) * 4 + (col % 8) / 2;
  const std::uint32_t byte = address < kVramReadLimit ? L.src.vram[address] : 0;
  const std::uint32_t nibble = (col & 1) ? byte >> 4 : byte & 0xF;
  // OBJ colours follow the 256 BG entries: palette 3, texel 5 is index 309.
  return nibble == 0 ? 0 : 256 + (o.attr2 >> 12) * 16u + nibble;
}

// One tile row of an OBJ: eight texels of `bits` bits, texel 0 lowest.
struct TexelRow {
  std::uint64_t texels;
  std::uint32_t bits;
  std::uint32_t palette_base; // palette index of texel value 0
};

// Mirrors only within the tile. The caller must already have flipped `ty` and reversed the order
// of the tile columns.
TexelRow obj_tile_row(const LineContext& L, const ObjOnLine& o, std::uint32_t tile_col, std::uint32_t ty,
                      bool mirrored) {
  const std::uint32_t tile = obj_tile_address(L, o, tile_col, ty);
  if (o.colors256()) {
    const std::uint32_t address = tile + (ty % 8) * 8;
    std::uint64_t bytes = 0;
    if (address < kVramReadLimit) {
      bytes = rd32(L.src.vram, address) | std::uint64_t{rd32(L.src.vram, address + 4)} << 32;
    }
    return {mirrored ? reverse_bytes(bytes) : bytes, 8, 256};
  }
  // Needs no limit check: the last row of the last tile ends exactly at 0x18000.
  const std::uint32_t nibbles = rd32(L.src.vram, tile + (ty % 8) * 4);
  return {mirrored ? reverse_nibbles(nibbles) : nibbles, 4, 256 + (o.attr2 >> 12) * 16u};
}

// A plain OBJ of `bits`-bit texels: one tile row per 8 columns of the box,
// a row the line shows whole in one unrolled pass.
template <std::uint32_t bits, typename Plot>
void draw_plain_rows(const LineContext& L, const ObjOnLine& o, Plot plot) {
  constexpr std::uint64_t value_mask = (1u << bits) - 1;
  const bool hflip = (o.attr1 >> 12) & 1;
  const bool vflip = (o.attr1 >> 13) & 1;
  const auto ty = static_cast<std::uint32_t>(vflip ? o.size.h - 1 - o.r : o.r);
  const int tiles = o.size.w / 8;
  for (int tile = o.first_c / 8; tile * 8 < o.end_c; ++tile) {
    const auto tile_col = static_cast<std::uint32_t>(hflip ? tiles - 1 - tile : tile);
    const TexelRow texels = obj_tile_row(L, o, tile_col, ty, hflip);
    if (texels.texels == 0) {
      continue;
    }
    // Negative when the tile starts left of the output. With x -3 and x0 0 it is -3, and `from` is
    // then 3, so plotting starts at column 0.
    const int column = o.x + tile * 8 - L.x0; // of the tile row's texel 0
    std::uint64_t rest = texels.texels;
    if (tile * 8 >= o.first_c && tile * 8 + 8 <= o.end_c) {
      for (int i = 0; i < 8; ++i, rest >>= bits) {
        const auto value = static_cast<std::uint32_t>(rest & value_mask);
        if (value != 0) {
          plot(column + i, texels.palette_base + value);
        }
      }
      continue;
    }
    const int from = std::max(o.first_c - tile * 8, 0), to = std::min(o.end_c - tile * 8, 8);
    // Drops the clipped texels: three of 4 bits are a shift by 12. `from` is at most 7, so even
    // 8-bit texels shift by no more than 56.
    rest >>= bits * static_cast<std::uint32_t>(from);
    for (int i = from; i < to; ++i, rest >>= bits) {
      const auto value = static_cast<std::uint32_t>(rest & value_mask);
      if (value != 0) {
        plot(column + i, texels.palette_base + value);
      }
    }
  }
}

template <typename Plot> void draw_plain(const LineContext& L, const ObjOnLine& o, Plot plot) {
  if (o.colors256()) {
    draw_plain_rows<8>(L, o, plot);
  } else {
    draw_plain_rows<4>(L, o, plot);
  }
}

// An affine or mosaic OBJ, texel by texel.
template <typename Plot> void draw_texels(const LineContext& L, const ObjOnLine& o, Plot plot) {
  std::int16_t pa = 256, pb = 0, pc = 0, pd = 256;
  if (o.affine) {
    // Each group of four OAM entries carries one matrix, a parameter in the last halfword of each
    // entry. The group number uses attr1 bits 9-13, so bits 12 and 13 are not flips here.
    const std::uint32_t group = ((o.attr1 >> 9) & 0x1Fu) * 32;
    pa = static_cast<std::int16_t>(rd16(L.src.oam, group + 6));
    pb = static_cast<std::int16_t>(rd16(L.src.oam, group + 14));
    pc = static_cast<std::int16_t>(rd16(L.src.oam, group + 22));
    pd = static_cast<std::int16_t>(rd16(L.src.oam, group + 30));
  }
  for (int c = o.first_c; c < o.end_c; ++c) {
    int sx = o.x + c;
    const int column = sx - L.x0;
    int tx, ty;
    if (o.affine) {
      // Offsets run from the box centre and map to the OBJ centre in 8.8 fixed point. For a
      // 32-wide OBJ in a 64-wide box, dc -32 with pa 256 and pb 0 gives tx -16, outside and
      // skipped; pa 128 gives texel 0.
      const int dc = c - o.box_w / 2, dr = o.r - o.box_h / 2;
      tx = o.size.w / 2 + ((pa * dc + pb * dr) >> 8);
      ty = o.size.h / 2 + ((pc * dc + pd * dr) >> 8);
      if (tx < 0 || ty < 0 || tx >= o.size.w || ty >= o.size.h) {
        continue;
      }
    } else {
      // Blocks align to the screen, not to the OBJ: with width 4, column 10 samples column 8. If
      // the OBJ starts at 9, that sample lies left of it and nothing is plotted.
      sx -= sx % o.mosaic_width;
      tx = sx - o.x;
      if (tx < 0) {
        continue;
      }
      ty = o.r;
      if ((o.attr1 >> 12) & 1) {
        tx = o.size.w - 1 - tx;
      }
      if ((o.attr1 >> 13) & 1) {
        ty = o.size.h - 1 - ty;
      }
    }
    const std::uint32_t index = obj_texel(L, o, tx, ty);
    if (index != 0) {
      plot(column, index);
    }
  }
}

template <typename Plot> void draw_obj(const LineContext& L, const ObjOnLine& o, Plot plot) {
  if (o.affine || o.mosaic) {
    draw_texels(L, o, plot);
  } else {
    draw_plain(L, o, plot);
  }
}

} // namespace

void find_objects(const LineContext& L, bool window_objs, ObjList& list) {
  int count = 0;
  bool any_semi = false;
  int first_column = L.width, end_column = 0;
  const auto consider = [&](int number) {
    const auto entry = static_cast<std::uint32_t>(number) * 8;
    const std::uint16_t attr0 = rd16(L.src.oam, entry);
    const std::uint16_t attr1 = rd16(L.src.oam, entry + 2);
    // A rejected OBJ leaves `count` alone, so the next candidate overwrites its slot.
    ObjOnLine& o = list.objs[static_cast<std::size_t>(count)];
    // may_show() must run first, as obj_on_line() indexes the size table without checking for
    // shape 3.
    if (may_show(L.line, attr0, attr1, window_objs) && obj_on_line(L, number, attr0, attr1, o)) {
      any_semi = any_semi || o.semi();
      first_column = std::min(first_column, o.x + o.first_c - L.x0);
      end_column = std::max(end_column, o.x + o.end_c - L.x0);
      ++count;
    }
  };
  if (L.src.obj_lines != nullptr && L.line >= 0 && L.line < 160) {
    // Only the OBJs whose boxes cross the line, still from 127 down.
    const auto& crossing = (*L.src.obj_lines)[static_cast<std::size_t>(L.line)];
    for (int word = 1; word >= 0; --word) {
      for (std::uint64_t bits = crossing[static_cast<std::size_t>(word)]; bits != 0;) {
        // Takes the highest set bit, so both paths list OBJs in the same descending order.
        const int bit = 63 - std::countl_zero(bits);
        bits &= ~(std::uint64_t{1} << bit);
        consider(64 * word + bit);
      }
    }
  } else {
    for (int number = 127; number >= 0; --number) {
      consider(number);
    }
  }
  list.count = count;
  list.any_semi = any_semi;
  list.first_column = count > 0 ? first_column : 0;
  list.end_column = count > 0 ? end_column : 0;
}

void draw_objects(const LineContext& L, const ObjList& list, std::uint32_t* front, std::uint32_t* behind) {
  for (int i = 0; i < list.count; ++i) {
    const ObjOnLine& o = list.objs[static_cast<std::size_t>(i)];
    // The OBJ number in the depth settles ties of priority in favour of the lower number, whatever
    // the drawing order. At priority 2, OBJ 127 has depth 639 and BG 0 has 640, so OBJs win over
    // BGs of equal priority.
    const std::uint32_t tag = key_tag(o.priority() * 256 + static_cast<std::uint32_t>(o.number), kLayerObj) |
                              (o.semi() ? kSemiBit : 0);
    if (behind != nullptr) {
      draw_obj(L, o, [&](int column, std::uint32_t index) {
        const std::uint32_t key = tag | L.color(index);
        // `behind` must be updated while `front` still holds the old key. With front 10, behind 90
        // and key 5, behind becomes 10 and front 5; the other order would put 5 in both.
        behind[column] = std::min(behind[column], std::max(front[column], key));
        front[column] = std::min(front[column], key);
      });
    } else {
      draw_obj(L, o, [&](int column, std::uint32_t index) {
        front[column] = std::min(front[column], tag | L.color(index));
      });
    }
  }
}

void draw_obj_window(const LineContext& L, std::uint8_t inside, WindowMask& mask) {
  ObjList list;
  find_objects(L, true, list);
  for (int i = 0; i < list.count; ++i) {
    draw_obj(L, list.objs[static_cast<std::size_t>(i)], [&](int column, std::uint32_t) {
      const int screen_x = L.x0 + column;
      // Columns in the margins beyond the 240 screen columns keep the mask they had.
      if (screen_x >= 0 && screen_x < 240) {
        mask[static_cast<std::size_t>(column)] = inside;
      }
    });
  }
}

} // namespace gba::render

namespace gba {

// The index must be rebuilt after OAM changes: find_objects rereads the attributes and drops OBJs
// that left a line, but cannot notice one that moved onto it. Hidden OBJs may be listed, since
// may_show() tests them again.
void index_obj_lines(const std::uint8_t* oam, ObjLines& lines) {
  for (auto& line : lines) {
    line = {0, 0};
  }
  for (std::uint32_t number = 0; number < 128; ++number) {
    const std::uint16_t attr0 = render::rd16(oam, number * 8);
    const std::uint16_t attr1 = render::rd16(oam, number * 8 + 2);
    if ((attr0 & 0xC000) == 0xC000) {
      continue; // no such shape: never shown
    }
    int y = attr0 & 0xFF;
    if (y > 159) {
      y -= 256;
    }
    const int end = std::min(160, y + render::box_height(attr0, attr1));
    for (int line = std::max(0, y); line < end; ++line) {
      // OBJ 70 is bit 6 of word 1, which find_objects turns back into 64 x 1 + 6.
      lines[static_cast<std::size_t>(line)][number / 64] |= std::uint64_t{1} << (number % 64);
    }
  }
}

} // namespace gba
