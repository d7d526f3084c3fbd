#pragma once
// The OBJs of one line: found once, then drawn as the sprite layer or as
// the OBJ window.

#include <array>
#include <cstdint>

#include "gba/ppu_line.hpp"

namespace gba::render {

struct ObjSize {
  int w, h;
};

// One OBJ where it crosses this line.
struct ObjOnLine {
  int number;
  std::uint16_t attr0, attr1, attr2;
  ObjSize size;
  int box_w, box_h; // twice the size for double-size affine OBJs
  int x;            // screen column of the box's left edge
  int r;            // row within the box
  bool affine;
  bool mosaic;
  int mosaic_width;
  // Box columns first_c .. end_c - 1 fall on the output line.
  int first_c, end_c;

  bool colors256() const { return (attr0 >> 13) & 1; }
  bool semi() const { return ((attr0 >> 10) & 3) == 1; }
  std::uint32_t priority() const { return (attr2 >> 10) & 3u; }
};

// The OBJs that show on the line, from number 127 down to 0.
struct ObjList {
  std::array<ObjOnLine, 128> objs;
  int count = 0;
  bool any_semi = false;
  // Output columns [first_column, end_column) hold every OBJ pixel.
  int first_column = 0, end_column = 0;
};

// The sprite layer's OBJs (window_objs false) or the OBJ window's.
void find_objects(const LineContext& L, bool window_objs, ObjList& list);

// Draws the sprite layer into `front`, keeping the nearer key; with
// `behind`, also keeps the next OBJ pixel behind the nearest one, which
// decides whether it may blend.
void draw_objects(const LineContext& L, const ObjList& list, std::uint32_t* front, std::uint32_t* behind);

// Sets `inside` where the OBJ window's OBJs cover the screen.
void draw_obj_window(const LineContext& L, std::uint8_t inside, WindowMask& mask);

} // namespace gba::render
