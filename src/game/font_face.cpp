/*
 * Turns a TrueType file into straight outline edges, advances and kerning pairs. load_font checks
 * the table directory, picks a character map, then loads each slot's glyph through OutlineLoader,
 * which follows composite glyphs recursively, flattens curves and appends edges to the face. Reads
 * go through FontBytes, and one work counter in the face limits the whole load. Failures of either
 * kind leave by exception, so a caller gets a complete face or none.
 */
#include "game/font_face.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora {

namespace {

[[noreturn]] void fail(const char* reason) { throw std::runtime_error(reason); }

// Big-endian reads that fail with "Font bounds" past the end of the file.
class FontBytes {
public:
  explicit FontBytes(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  std::uint8_t u8(std::uint64_t at) const {
    check(at, 1);
    return bytes_[at];
  }
  std::uint16_t u16(std::uint64_t at) const {
    check(at, 2);
    return static_cast<std::uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
  }
  std::int16_t s16(std::uint64_t at) const { return static_cast<std::int16_t>(u16(at)); }
  std::uint32_t u32(std::uint64_t at) const {
    return static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2);
  }
  std::uint64_t size() const { return bytes_.size(); }

private:
  // Offsets are 64-bit while the file's own fields are at most 32-bit, so the sums built from them
  // cannot wrap round and pass this test.
  void check(std::uint64_t at, std::uint64_t width) const {
    if (at + width > bytes_.size()) {
      fail("Font bounds");
    }
  }
  const std::vector<std::uint8_t>& bytes_;
};

struct Point {
  double x = 0, y = 0;
};

// Where a component's outline goes: x' = a x + c y + e, y' = b x + d y + f.
struct Transform {
  // The defaults are the identity, which load_font passes for a top-level glyph.
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
};

// Bounds the recursion between load and composite, so a glyph that contains itself fails instead
// of exhausting the stack.
constexpr int kDeepestComponent = 8;
constexpr std::uint32_t kMostContours = 4096, kMostPoints = 32768;

class OutlineLoader {
public:
  OutlineLoader(FontFace& face, const FontBytes& in) : face_(face), in_(in) {}

  void load(std::uint16_t glyph, const Transform& t, int depth);

private:
  // Charges the budget before the work is done. The counter never passes the limit, so the
  // subtraction cannot wrap, whereas adding first could.
  void spend(std::uint32_t units) {
    if (units > kFontWorkLimit - face_.work) {
      fail("Font work limit");
    }
    face_.work += units;
  }
  void composite(std::uint64_t at, const Transform& t, int depth);
  void simple(std::uint64_t at, int contours, const Transform& t);
  void contour(const std::vector<Point>& points, const std::vector<bool>& on, std::size_t first,
               std::size_t last, const Transform& t);
  void quad(Point p0, Point c, Point p2, const Transform& t);
  void line(Point p0, Point p1, const Transform& t);

  FontFace& face_;
  const FontBytes& in_;
};

void OutlineLoader::load(std::uint16_t glyph, const Transform& t, int depth) {
  if (depth > kDeepestComponent) {
    fail("Quillmark component depth");
  }
  spend(1);
  const FontTables& tables = face_.tables;
  // The short form of the glyph index stores half the byte offset: a stored 150 means byte 300.
  // The entry after a glyph's own marks its end.
  const bool long_offsets = in_.s16(tables.head + 50) != 0;
  const std::uint64_t start =
      long_offsets ? in_.u32(tables.loca + 4ull * glyph) : 2ull * in_.u16(tables.loca + 2ull * glyph);
  const std::uint64_t end =
      long_offsets ? in_.u32(tables.loca + 4ull * glyph + 4) : 2ull * in_.u16(tables.loca + 2ull * glyph + 2);
  if (start == end) {
    return; // an empty glyph
  }
  const std::uint64_t at = tables.glyf + start;
  // A negative count marks a composite glyph. The 10 bytes skipped are this count and the four
  // bounding box values, which are not used.
  const int contours = in_.s16(at);
  if (contours < 0) {
    composite(at + 10, t, depth);
  } else {
    simple(at + 10, contours, t);
  }
}

// Reads component records one after another, each with flags, a glyph, an offset and an optional
// matrix, and loads each component under the combined transform. Bit 0x0020 says that another
// record follows.
void OutlineLoader::composite(std::uint64_t at, const Transform& t, int depth) {
  for (;;) {
    spend(1);
    const std::uint16_t flags = in_.u16(at);
    const std::uint16_t glyph = in_.u16(at + 2);
    at += 4;
    double dx = 0, dy = 0;
    if ((flags & 0x0001) != 0) {
      dx = in_.s16(at);
      dy = in_.s16(at + 2);
      at += 4;
    } else {
      dx = static_cast<std::int8_t>(in_.u8(at));
      dy = static_cast<std::int8_t>(in_.u8(at + 1));
      at += 2;
    }
    // Without this bit the two arguments are point numbers to be matched rather than an offset, so
    // dx and dy would be meaningless.
    if ((flags & 0x0002) == 0) {
      fail("Quillmark point attachment unsupported");
    }
    // Signed fixed point with 14 fraction bits: 16384 reads as 1.0 and -8192 as -0.5.
    const auto f2dot14 = [&](std::uint64_t where) { return in_.s16(where) / 16384.0; };
    Transform m; // the component's own matrix
    if ((flags & 0x0008) != 0) {
      m.a = m.d = f2dot14(at);
      at += 2;
    } else if ((flags & 0x0040) != 0) {
      m.a = f2dot14(at);
      m.d = f2dot14(at + 2);
      at += 4;
    } else if ((flags & 0x0080) != 0) {
      m.a = f2dot14(at);
      m.b = f2dot14(at + 2);
      m.c = f2dot14(at + 4);
      m.d = f2dot14(at + 6);
      at += 8;
    }
    // The component's matrix first, then the current transform; its offset
    // goes through the current matrix.
    Transform next;
    next.a = t.a * m.a + t.c * m.b;
    next.b = t.b * m.a + t.d * m.b;
    next.c = t.a * m.c + t.c * m.d;
    next.d = t.b * m.c + t.d * m.d;
    next.e = t.e + t.a * dx + t.c * dy;
    next.f = t.f + t.b * dx + t.d * dy;
    load(glyph, next, depth + 1);
    if ((flags & 0x0020) == 0) {
      return;
    }
  }
}

// Decodes a glyph's own points. The file stores contour ends, instructions, flags, all x values
// and then all y values, with no offsets between them, so `at` must advance through them in
// exactly this order.
void OutlineLoader::simple(std::uint64_t at, int contours, const Transform& t) {
  if (static_cast<std::uint32_t>(contours) > kMostContours) {
    fail("Font contour limit");
  }
  if (contours == 0) {
    return;
  }
  std::vector<std::size_t> ends(static_cast<std::size_t>(contours));
  for (std::size_t i = 0; i < ends.size(); ++i) {
    ends[i] = in_.u16(at + 2 * i);
  }
  at += 2ull * ends.size();
  // The last contour's end is the index of the last point: ends of 3 and 7 mean 8 points.
  const std::size_t count = ends.back() + 1;
  if (count > kMostPoints) {
    fail("Quillmark point count");
  }
  spend(static_cast<std::uint32_t>(count));
  at += 2 + in_.u16(at); // the instructions
  std::vector<std::uint8_t> flags;
  flags.reserve(count);
  while (flags.size() < count) {
    const std::uint8_t flag = in_.u8(at++);
    std::size_t times = 1;
    // Bit 0x08 says that a count of extra repeats follows, so a count of 3 yields four equal
    // flags. A run past the point count is refused.
    if ((flag & 0x08) != 0) {
      times += in_.u8(at++);
    }
    if (flags.size() + times > count) {
      fail("Quillmark flags");
    }
    flags.insert(flags.end(), times, flag);
  }
  std::vector<Point> points(count);
  std::vector<bool> on(count);
  // Coordinates are stored as differences from the previous point. With the short bit set, one
  // byte holds the size and the same bit its sign; otherwise the same bit means no change and no
  // bytes. For x, flag 0x12 with byte 5 adds 5, flag 0x02 with byte 5 subtracts 5, and 0x10 alone
  // keeps the last x.
  const auto deltas = [&](std::uint8_t short_bit, std::uint8_t same_bit, double Point::*axis) {
    double v = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t flag = flags[i];
      if ((flag & short_bit) != 0) {
        const double d = in_.u8(at++);
        v += (flag & same_bit) != 0 ? d : -d;
      } else if ((flag & same_bit) == 0) {
        v += in_.s16(at);
        at += 2;
      }
      points[i].*axis = v;
    }
  };
  deltas(0x02, 0x10, &Point::x);
  deltas(0x04, 0x20, &Point::y);
  for (std::size_t i = 0; i < count; ++i) {
    on[i] = (flags[i] & 0x01) != 0;
  }
  std::size_t first = 0;
  for (const std::size_t end : ends) {
    // Ends must rise and stay below the count; this keeps contour's indexing inside both vectors.
    if (end < first || end >= count) {
      fail("Quillmark contour");
    }
    contour(points, on, first, end, t);
    first = end + 1;
  }
}

Point midpoint(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// A closed path of lines and quadratic pieces through the contour's points.
void OutlineLoader::contour(const std::vector<Point>& points, const std::vector<bool>& on, std::size_t first,
                            std::size_t last, const Transform& t) {
  Point start;
  std::size_t walk_first = first, walk_last = last; // inclusive
  if (on[first]) {
    start = points[first];
    ++walk_first;
  } else if (on[last]) {
    start = points[last]; // taken as the start, so not walked
    // The first point is off the curve here, so last is greater than first and the decrement
    // cannot wrap.
    --walk_last;
  } else {
    start = midpoint(points[first], points[last]);
  }
  Point current = start;
  for (std::size_t k = walk_first; k <= walk_last; ++k) {
    if (on[k]) {
      line(current, points[k], t);
      current = points[k];
      continue;
    }
    // An off-curve point is a control point. Two in a row imply an on-curve point halfway between
    // them: controls at (0, 0) and (10, 0) end the first piece at (5, 0).
    const Point control = points[k];
    Point end;
    // Tested first so that the point after the walk is never read; the final curve returns to the
    // start.
    if (k == walk_last) {
      end = start;
    } else if (on[k + 1]) {
      end = points[k + 1];
      // The on-curve point is used up as this curve's end, so the loop must not draw a line to it
      // as well.
      ++k;
    } else {
      end = midpoint(control, points[k + 1]);
    }
    quad(current, control, end, t);
    current = end;
  }
  // Closes the path. If a curve already ended at the start, this has no length and adds no edge.
  line(current, start, t);
}

// Splits the curve into more pieces the more it bends. Points (0, 0), (50, 100) and (100, 0) give
// a bend of 200, and the square root of 200 / 8 is 5 pieces. This keeps the chords within 2 units
// of the curve, measured before the transform, until the cap of 32 pieces is reached.
void OutlineLoader::quad(Point p0, Point c, Point p2, const Transform& t) {
  const double bend = std::hypot(p0.x - 2 * c.x + p2.x, p0.y - 2 * c.y + p2.y);
  const int pieces = std::clamp(static_cast<int>(std::ceil(std::sqrt(bend / 8))), 1, 32);
  Point from = p0;
  for (int i = 1; i <= pieces; ++i) {
    const double u = static_cast<double>(i) / pieces, v = 1 - u;
    const Point to{v * v * p0.x + 2 * v * u * c.x + u * u * p2.x,
                   v * v * p0.y + 2 * v * u * c.y + u * u * p2.y};
    line(from, to, t);
    from = to;
  }
}

// The range test precedes the rounding because converting a value that does not fit would lose it:
// 2.5 becomes 3, while 32767.4 fails.
std::int16_t font_coordinate(double v) {
  if (!std::isfinite(v) || v < -32768 || v > 32767) {
    fail("Font coordinate bounds");
  }
  return static_cast<std::int16_t>(std::lround(v)); // halves away from zero
}

// Endpoints are transformed and rounded separately, so a point shared by two lines lands on the
// same coordinates and the outline stays closed. Lines that shrink to nothing are dropped but
// still cost a unit.
void OutlineLoader::line(Point p0, Point p1, const Transform& t) {
  spend(1);
  const Point a = t.apply(p0), b = t.apply(p1);
  const OutlineEdge edge{font_coordinate(a.x), font_coordinate(a.y), font_coordinate(b.x),
                         font_coordinate(b.y)};
  if (edge.x0 != edge.x1 || edge.y0 != edge.y1) {
    face_.edges.push_back(edge);
  }
}

// Packs the four tag letters into one big-endian number and searches the 16-byte directory records
// that follow the 12-byte header. `offset` is left alone when the table is absent.
bool has_table(const FontBytes& in, std::uint32_t count, const char (&tag)[5], std::uint32_t& offset) {
  std::uint32_t wanted = 0;
  for (int i = 0; i < 4; ++i) {
    wanted = wanted << 8 | static_cast<std::uint8_t>(tag[i]);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t record = 12 + 16ull * i;
    if (in.u32(record) == wanted) {
      offset = in.u32(record + 8);
      return true;
    }
  }
  return false;
}

// The glyph of `code` in a format-4 character map.
std::uint16_t format4_glyph(const FontBytes& in, std::uint64_t sub, std::uint32_t code) {
  // Twice the segment count, which is also the byte length of each parallel array. The extra 2 in
  // `starts` skips a padding word after the end codes.
  const std::uint32_t seg_x2 = in.u16(sub + 6);
  const std::uint64_t ends = sub + 14, starts = ends + seg_x2 + 2, deltas = starts + seg_x2,
                      ranges = deltas + seg_x2;
  for (std::uint32_t i = 0; i < seg_x2 / 2; ++i) {
    const std::uint32_t start = in.u16(starts + 2 * i), end = in.u16(ends + 2 * i);
    if (code < start || code > end) {
      continue;
    }
    const std::uint16_t delta = in.u16(deltas + 2 * i);
    const std::uint16_t range = in.u16(ranges + 2 * i);
    if (range == 0) {
      // The sum wraps at 65536, which lets a delta act as negative: code 65 with delta 65507 gives
      // glyph 36.
      return static_cast<std::uint16_t>(code + delta);
    }
    // The range value is a byte distance from its own position. With start 32, code 35 and range
    // 16, the glyph is read 22 bytes past the range word.
    const std::uint16_t glyph = in.u16(ranges + 2 * i + range + 2ull * (code - start));
    // Zero means no glyph and must stay zero, so the delta is not added.
    return glyph == 0 ? 0 : static_cast<std::uint16_t>(glyph + delta);
  }
  return 0;
}

} // namespace

std::optional<int> font_slot(std::uint8_t byte) {
  if (byte >= 32 && byte <= 126) {
    return byte - 32;
  }
  if (byte == 251) {
    return 95;
  }
  return std::nullopt;
}

std::int16_t FontFace::kern(std::uint16_t left, std::uint16_t right) const {
  const auto it = kerning.find(static_cast<std::uint32_t>(left) << 16 | right);
  return it == kerning.end() ? 0 : it->second;
}

FontFace load_font(std::vector<std::uint8_t> bytes) {
  if (bytes.size() < kSmallestFont || bytes.size() > kLargestFont) {
    fail("Font size outside limits");
  }
  FontFace face;
  face.bytes = std::move(bytes);
  // The reader keeps a reference to the vector, so it is made only after the bytes have moved into
  // the face.
  const FontBytes in(face.bytes);
  const std::uint32_t tables = in.u16(4);
  if (in.u32(0) != 0x00010000 || tables > 256 || in.size() < 12 + 16ull * tables) {
    fail("Expected bounded TrueType font");
  }
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::uint64_t record = 12 + 16ull * i;
    // Applies to every directory entry, including tables the loader does not use. The sum is
    // 64-bit, so a huge offset plus length cannot wrap.
    if (static_cast<std::uint64_t>(in.u32(record + 8)) + in.u32(record + 12) > in.size()) {
      fail("Font table outside file");
    }
  }
  FontTables& t = face.tables;
  std::uint32_t cmap = 0, kern = 0;
  if (!has_table(in, tables, "head", t.head) || !has_table(in, tables, "loca", t.loca) ||
      !has_table(in, tables, "glyf", t.glyf) || !has_table(in, tables, "cmap", cmap) ||
      !has_table(in, tables, "hmtx", t.hmtx) || !has_table(in, tables, "hhea", t.hhea)) {
    fail("Quillmark tables");
  }
  face.units_per_em = in.u16(t.head + 18);
  if (face.units_per_em < 16 || face.units_per_em > 16384) {
    fail("Font units outside limits");
  }
  bool found = false;
  const std::uint32_t encodings = in.u16(cmap + 2);
  // The loop runs on after a match, so the last suitable subtable wins.
  for (std::uint32_t i = 0; i < encodings; ++i) {
    const std::uint64_t record = cmap + 4 + 8ull * i;
    const std::uint16_t platform = in.u16(record), encoding = in.u16(record + 2);
    const std::uint64_t sub = cmap + static_cast<std::uint64_t>(in.u32(record + 4));
    if (in.u16(sub) == 4 && (platform == 0 || (platform == 3 && encoding == 1))) {
      t.cmap = static_cast<std::uint32_t>(sub);
      found = true;
    }
  }
  if (!found) {
    fail("Quillmark cmap");
  }
  const std::uint32_t metrics = in.u16(t.hhea + 34);
  if (metrics == 0) {
    fail("Font has no metrics");
  }
  OutlineLoader outlines(face, in);
  for (int slot = 0; slot < kFontSlots; ++slot) {
    // The inverse of font_slot: slot 33 is code 65, and slot 95 is code 251.
    const std::uint32_t code = slot < 95 ? 32u + static_cast<std::uint32_t>(slot) : 251u;
    const std::uint16_t glyph = format4_glyph(in, t.cmap, code);
    face.glyph_ids[static_cast<std::size_t>(slot)] = glyph;
    // Edges of all glyphs share one vector, so a slot records where its run begins and how long it
    // is. A code missing from the map loads glyph 0.
    const auto before = static_cast<std::uint32_t>(face.edges.size());
    outlines.load(glyph, Transform{}, 0);
    GlyphSlot& s = face.slots[static_cast<std::size_t>(slot)];
    s.first_edge = before;
    s.edge_count = static_cast<std::uint32_t>(face.edges.size()) - before;
    // Glyphs past the last metric share its advance: with 3 metrics, glyph 7 uses entry 2.
    s.advance = in.u16(t.hmtx + 4ull * std::min<std::uint32_t>(glyph, metrics - 1));
  }
  if (has_table(in, tables, "kern", kern)) {
    const std::uint32_t subtables = in.u16(kern + 2);
    std::uint64_t at = kern + 4;
    for (std::uint32_t i = 0; i < subtables; ++i) {
      const std::uint16_t length = in.u16(at + 2);
      // The length includes the subtable's own 6-byte header, so a smaller value cannot lead to
      // the next one.
      if (length < 6) {
        break;
      }
      // Only horizontal kerning stored as a plain pair list is read; other subtables are stepped
      // over. A pair that occurs again replaces the earlier value.
      if (in.u16(at + 4) == 1) {
        const std::uint32_t pairs = in.u16(at + 6);
        if (pairs > kFontWorkLimit - face.work) {
          fail("Font work limit");
        }
        face.work += pairs;
        for (std::uint32_t p = 0; p < pairs; ++p) {
          const std::uint64_t pair = at + 14 + 6ull * p;
          face.kerning[static_cast<std::uint32_t>(in.u16(pair)) << 16 | in.u16(pair + 2)] = in.s16(pair + 4);
        }
      }
      at += length;
    }
  }
  return face;
}

} // namespace velmora
