/*
 * Builds a complete TrueType file in memory from a TinyFont description. add() stores a glyph and
 * records its code; build() turns the glyphs into big-endian table bytes, collected in a map by
 * tag, and writes the table directory with the tables behind it. glyph_bytes and cmap_subtable
 * encode the pieces whose offsets build() records. Tables are left out and patched before the
 * directory is computed, so its offsets and lengths match the changed bytes.
 */
#include "tiny_font.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora::test {

namespace {

// Takes an int so that signed and unsigned fields can share it. Only the low 16 bits are kept: a
// kerning of -100 becomes FF 9C.
void put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<int>(v >> 16));
  put16(out, static_cast<int>(v & 0xFFFF));
}

// Overwrites in place, so the table must already hold at + 2 bytes; build() sizes head and hhea
// first.
void set16(std::vector<std::uint8_t>& out, std::size_t at, int v) {
  out[at] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

std::vector<std::uint8_t> glyph_bytes(const TinyGlyph& g) {
  std::vector<std::uint8_t> out;
  if (!g.raw.empty()) {
    return g.raw;
  }
  if (!g.components.empty()) {
    // A contour count of -1 marks a composite; the four zeros after it fill the bounding box.
    put16(out, -1);
    for (int i = 0; i < 4; ++i) {
      put16(out, 0);
    }
    for (std::size_t i = 0; i < g.components.size(); ++i) {
      const TinyComponent& c = g.components[i];
      std::uint16_t flags = c.flags;
      // Each component but the last needs the 0x0020 bit, or a reader would stop early. The scale
      // bit tells it how many matrix values follow the offsets.
      flags |= i + 1 < g.components.size() ? 0x0020 : 0;
      flags |= c.matrix.size() == 1   ? 0x0008
               : c.matrix.size() == 2 ? 0x0040
               : c.matrix.size() == 4 ? 0x0080
                                      : 0;
      put16(out, flags);
      put16(out, c.glyph);
      if ((flags & 0x0001) != 0) {
        put16(out, c.dx);
        put16(out, c.dy);
      } else {
        out.push_back(static_cast<std::uint8_t>(c.dx));
        out.push_back(static_cast<std::uint8_t>(c.dy));
      }
      for (const double m : c.matrix) {
        // Fixed point with 14 fraction bits: 0.5 becomes 8192. Values must stay below 2, since 2.0
        // gives 32768, which reads back as -2.
        put16(out, static_cast<int>(std::lround(m * 16384)));
      }
    }
    return out;
  }
  if (g.contours.empty()) {
    return out; // an empty glyph
  }
  put16(out, static_cast<int>(g.contours.size()));
  for (int i = 0; i < 4; ++i) {
    put16(out, 0);
  }
  // Each entry is the index of a contour's last point, counted across the whole glyph. Starting at
  // -1, two boxes give 3 and 7.
  int end = -1;
  std::vector<TinyPoint> points;
  for (const auto& contour : g.contours) {
    end += static_cast<int>(contour.size());
    put16(out, end);
    points.insert(points.end(), contour.begin(), contour.end());
  }
  put16(out, 0); // no instructions
  for (const TinyPoint& p : points) {
    out.push_back(p.on ? 0x01 : 0x00); // word deltas
  }
  // Coordinates are stored as differences from the previous point, all x before all y: 0, 100,
  // 100, 0 becomes 0, 100, 0, -100.
  int last = 0;
  for (const TinyPoint& p : points) {
    put16(out, p.x - last);
    last = p.x;
  }
  last = 0;
  for (const TinyPoint& p : points) {
    put16(out, p.y - last);
    last = p.y;
  }
  return out;
}

// Writes one segment per code, with equal start and end, plus the closing 0xFFFF segment that
// format 4 requires. The codes are sorted because segments must ascend.
std::vector<std::uint8_t> cmap_subtable(const TinyCmap& cmap) {
  std::vector<std::uint8_t> out;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> codes = cmap.codes;
  std::sort(codes.begin(), codes.end());
  const int segments = static_cast<int>(codes.size()) + 1;
  put16(out, cmap.format);
  put16(out, 16 + 8 * segments);
  put16(out, 0);
  put16(out, 2 * segments);
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  for (const auto& [code, glyph] : codes) {
    put16(out, code);
  }
  put16(out, 0xFFFF);
  put16(out, 0); // reserved
  for (const auto& [code, glyph] : codes) {
    put16(out, code);
  }
  put16(out, 0xFFFF);
  for (const auto& [code, glyph] : codes) {
    // The reader adds this to the code modulo 65536: code 65 for glyph 1 stores 65472, and the sum
    // wraps to 1. The zero range offsets below select this direct use.
    put16(out, (glyph - code) & 0xFFFF);
  }
  put16(out, 1);
  for (int i = 0; i < segments; ++i) {
    put16(out, 0);
  }
  return out;
}

} // namespace

std::uint16_t TinyFont::add(std::uint16_t code, TinyGlyph glyph) {
  glyphs.push_back(std::move(glyph));
  const auto id = static_cast<std::uint16_t>(glyphs.size() - 1);
  cmaps.front().codes.emplace_back(code, id);
  return id;
}

TinyGlyph tiny_box(int x, int y, int w, int h, std::uint16_t advance) {
  TinyGlyph g;
  g.contours = {{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
  g.advance = advance;
  return g;
}

std::vector<std::uint8_t> TinyFont::build() const {
  std::map<std::string, std::vector<std::uint8_t>> tables;
  std::vector<std::uint8_t>& glyf = tables["glyf"];
  std::vector<std::uint8_t>& loca = tables["loca"];
  for (const TinyGlyph& g : glyphs) {
    // Taken before the glyph is appended, so an empty glyph shares its offset with the next one. A
    // box takes 34 bytes, padded to 36: an empty glyph and a box give 0, 0 and the closing 36.
    put32(loca, static_cast<std::uint32_t>(glyf.size()));
    const auto bytes = glyph_bytes(g);
    glyf.insert(glyf.end(), bytes.begin(), bytes.end());
    while (glyf.size() % 4 != 0) {
      glyf.push_back(0);
    }
  }
  put32(loca, static_cast<std::uint32_t>(glyf.size()));

  std::vector<std::uint8_t>& head = tables["head"];
  head.assign(54, 0);
  set16(head, 18, units_per_em);
  set16(head, 50, 1); // long offsets

  std::vector<std::uint8_t>& hhea = tables["hhea"];
  hhea.assign(36, 0);
  set16(hhea, 34, metrics == 0xFFFF ? static_cast<int>(glyphs.size()) : metrics);
  std::vector<std::uint8_t>& hmtx = tables["hmtx"];
  for (const TinyGlyph& g : glyphs) {
    put16(hmtx, g.advance);
    put16(hmtx, 0);
  }

  std::vector<std::uint8_t>& cmap = tables["cmap"];
  put16(cmap, 0);
  put16(cmap, static_cast<int>(cmaps.size()));
  std::vector<std::uint8_t> subtables;
  const std::size_t header = 4 + 8 * cmaps.size();
  for (const TinyCmap& c : cmaps) {
    put16(cmap, c.platform);
    put16(cmap, c.encoding);
    put32(cmap, static_cast<std::uint32_t>(header + subtables.size()));
    const auto sub = cmap_subtable(c);
    subtables.insert(subtables.end(), sub.begin(), sub.end());
  }
  cmap.insert(cmap.end(), subtables.begin(), subtables.end());

  if (!kerning.empty()) {
    std::vector<std::uint8_t>& kern = tables["kern"];
    put16(kern, 0);
    put16(kern, 1);
    put16(kern, 0);
    put16(kern, 14 + 6 * static_cast<int>(kerning.size()));
    put16(kern, 1);
    put16(kern, static_cast<int>(kerning.size()));
    for (int i = 0; i < 3; ++i) {
      put16(kern, 0);
    }
    for (const auto& [left, right, value] : kerning) {
      put16(kern, left);
      put16(kern, right);
      put16(kern, value);
    }
  }
  for (const std::string& name : leave_out) {
    tables.erase(name);
  }
  if (patch) {
    patch(tables);
  }

  std::vector<std::uint8_t> out;
  put32(out, 0x00010000);
  put16(out, static_cast<int>(tables.size()));
  for (int i = 0; i < 3; ++i) {
    put16(out, 0);
  }
  std::size_t offset = 12 + 16 * tables.size();
  // The map's order gives the ascending tags the directory needs.
  for (const auto& [tag, bytes] : tables) {
    for (const char ch : tag) {
      out.push_back(static_cast<std::uint8_t>(ch));
    }
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(offset));
    put32(out, static_cast<std::uint32_t>(bytes.size()));
    // Must round up just as the padding below does, 34 to 36, or later offsets would miss their
    // tables. The recorded length stays unpadded.
    offset += (bytes.size() + 3) & ~std::size_t{3};
  }
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4 != 0) {
      out.push_back(0);
    }
  }
  return out;
}

} // namespace velmora::test
