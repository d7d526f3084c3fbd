// Loading the UI font from small TrueType files built here: every reason a
// file is refused, the limits that keep a hostile file from stalling the
// start, and what a good file gives (edges, advances, kerning, composites).

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "game/font_face.hpp"
#include "tiny_font.hpp"

namespace velmora {
namespace {

using test::tiny_box;
using test::TinyFont;
using test::TinyGlyph;

std::string load_error(const std::vector<std::uint8_t>& bytes) {
  try {
    load_font(bytes);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "loaded";
}

// A font whose 'A' is `glyph`; `more` can add glyphs it refers to.
std::vector<std::uint8_t> font_with(TinyGlyph glyph, const std::function<void(TinyFont&)>& more = {}) {
  TinyFont f;
  if (more) {
    more(f);
  }
  f.add('A', std::move(glyph));
  return f.build();
}

// A chain of composites `levels` deep over a box.
std::vector<std::uint8_t> nested(int levels) {
  TinyFont f;
  f.glyphs.push_back(tiny_box(0, 0, 100, 100));
  for (int i = 0; i < levels; ++i) {
    TinyGlyph g;
    g.components = {test::tiny_component(static_cast<std::uint16_t>(f.glyphs.size() - 1))};
    f.glyphs.push_back(g);
  }
  f.cmaps.front().codes.emplace_back('A', static_cast<std::uint16_t>(f.glyphs.size() - 1));
  return f.build();
}

TEST(FontFace, RefusesBrokenFilesWithTheirReason) {
  TinyGlyph many_contours;
  many_contours.contours.assign(4097, {{0, 0}, {10, 0}, {0, 10}});
  TinyGlyph many_points;
  many_points.contours = {std::vector<test::TinyPoint>(32769)};
  TinyGlyph detached;
  detached.components = {test::tiny_component(1, 0, 0, {}, 0x0001)}; // matching points, not offsets
  TinyGlyph huge;
  huge.components = {test::tiny_component(1, 0, 0, {1.99})};
  // A repeat running past the points: 3 points, flag repeated 5 more times.
  TinyGlyph repeat;
  repeat.raw = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0x09, 5};
  // End points 2 then 1.
  TinyGlyph disorder;
  disorder.raw = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0x31, 0x31, 0x31};
  // A 60,000-unit glyph drawn by 40 components is past the budget.
  TinyGlyph costly;
  costly.components.assign(40, test::tiny_component(1));

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"11 bytes", std::vector<std::uint8_t>(11), "Font size outside limits"},
      {"12 zero bytes", std::vector<std::uint8_t>(12), "Expected bounded TrueType font"},
      {"missing hmtx",
       [] {
         TinyFont f;
         f.leave_out = {"hmtx"};
         return f.build();
       }(),
       "Quillmark tables"},
      {"7 units per em",
       [] {
         TinyFont f;
         f.units_per_em = 7;
         return f.build();
       }(),
       "Font units outside limits"},
      {"only a Macintosh map",
       [] {
         TinyFont f;
         f.cmaps.front().platform = 1;
         f.cmaps.front().encoding = 0;
         return f.build();
       }(),
       "Quillmark cmap"},
      {"a format-6 map",
       [] {
         TinyFont f;
         f.cmaps.front().format = 6;
         return f.build();
       }(),
       "Quillmark cmap"},
      {"no metrics",
       [] {
         TinyFont f;
         f.metrics = 0;
         return f.build();
       }(),
       "Font has no metrics"},
      {"4097 contours", font_with(many_contours), "Font contour limit"},
      {"32769 points", font_with(many_points), "Quillmark point count"},
      {"flags past the points", font_with(repeat), "Quillmark flags"},
      {"end points out of order", font_with(disorder), "Quillmark contour"},
      {"point matching", font_with(detached, [](TinyFont& f) { f.glyphs.push_back(tiny_box(0, 0, 9, 9)); }),
       "Quillmark point attachment unsupported"},
      {"scaled past 32767",
       font_with(huge, [](TinyFont& f) { f.glyphs.push_back(tiny_box(0, 0, 20000, 20000)); }),
       "Font coordinate bounds"},
      {"nine levels of components", nested(9), "Quillmark component depth"},
      {"eight levels of components", nested(8), "loaded"},
      {"the work budget",
       font_with(costly,
                 [](TinyFont& f) {
                   TinyGlyph g;
                   g.contours = {{}};
                   for (int i = 0; i < 30000; ++i) {
                     g.contours[0].push_back({i % 2 == 0 ? 0 : 100, i});
                   }
                   f.glyphs.push_back(g);
                 }),
       "Font work limit"},
  };
  // Broken directories: too many tables, a table outside the file, a glyph
  // whose data lies past the end.
  std::vector<std::uint8_t> good = TinyFont{}.build();
  std::vector<std::uint8_t> many_tables = good;
  many_tables[4] = 0x01;
  many_tables[5] = 0x01; // 257
  cases.push_back({"257 tables", many_tables, "Expected bounded TrueType font"});
  std::vector<std::uint8_t> outside = good;
  outside[12 + 8] = 0x7F; // the first table's offset
  cases.push_back({"a table outside the file", outside, "Font table outside file"});
  std::vector<std::uint8_t> short_file = font_with(tiny_box(0, 0, 10, 10));
  short_file.resize(short_file.size() - 40); // the glyph runs into the cut
  cases.push_back({"a truncated file", short_file, "Font table outside file"});

  TinyFont kerned;
  kerned.add('A', tiny_box(0, 0, 10, 10));
  kerned.kerning = {{1, 1, -5}};
  kerned.patch = [](auto& tables) { tables["kern"][10] = 0x10; }; // 4096 pairs in a table of one
  cases.push_back({"kerning pairs past the end", kerned.build(), "Font bounds"});

  for (const Case& c : cases) {
    EXPECT_EQ(load_error(c.bytes), c.reason) << c.what;
  }
}

TEST(FontFace, ReadsOutlinesAdvancesAndKerning) {
  TinyFont f;
  const std::uint16_t box = f.add('A', tiny_box(10, 0, 100, 200, 600));
  TinyGlyph half;
  half.components = {test::tiny_component(box, 300, 50, {0.5})};
  half.advance = 400;
  const std::uint16_t composite = f.add('B', half);
  TinyGlyph curve; // one on-curve point and one control point: two quadratic pieces
  curve.contours = {{{0, 0, true}, {400, 400, false}}};
  f.add('C', curve);
  TinyGlyph lonely; // a single control point
  lonely.contours = {{{50, 50, false}}};
  f.add('D', lonely);
  f.kerning = {{box, composite, -70}};
  const FontFace face = load_font(f.build());

  const GlyphSlot& a = face.slots[static_cast<std::size_t>(*font_slot('A'))];
  EXPECT_EQ(a.edge_count, 4u);
  EXPECT_EQ(a.advance, 600);
  const GlyphSlot& b = face.slots[static_cast<std::size_t>(*font_slot('B'))];
  ASSERT_EQ(b.edge_count, 4u);
  const OutlineEdge& first = face.edges[b.first_edge];
  // The box scaled by a half and moved by (300, 50).
  EXPECT_EQ((std::array<int, 4>{first.x0, first.y0, first.x1, first.y1}),
            (std::array<int, 4>{305, 50, 355, 50}));
  EXPECT_GT(face.slots[static_cast<std::size_t>(*font_slot('C'))].edge_count, 2u);
  EXPECT_EQ(face.slots[static_cast<std::size_t>(*font_slot('D'))].edge_count, 0u);
  EXPECT_EQ(face.kern(box, composite), -70);
  EXPECT_EQ(face.slots[static_cast<std::size_t>(*font_slot(' '))].edge_count, 0u); // unmapped: glyph 0
  EXPECT_EQ(face.glyph_ids[static_cast<std::size_t>(*font_slot('Z'))], 0);
}

TEST(FontFace, TheLastQualifyingMapWins) {
  TinyFont f;
  f.glyphs.push_back(tiny_box(0, 0, 10, 10));
  f.glyphs.push_back(tiny_box(0, 0, 20, 20));
  f.cmaps = {test::TinyCmap{3, 1, 4, {{'A', 1}}}, test::TinyCmap{0, 3, 4, {{'A', 2}}},
             test::TinyCmap{1, 0, 4, {{'A', 1}}}};
  EXPECT_EQ(load_font(f.build()).glyph_ids[static_cast<std::size_t>(*font_slot('A'))], 2);
}

TEST(FontFace, TextBytesMapToSlots) {
  struct Case {
    std::uint8_t byte;
    std::optional<int> slot;
  };
  for (const Case c : {Case{' ', 0}, Case{'~', 94}, Case{251, 95}, Case{31, std::nullopt},
                       Case{127, std::nullopt}, Case{0x80, std::nullopt}, Case{0x01, std::nullopt}}) {
    EXPECT_EQ(font_slot(c.byte), c.slot) << int{c.byte};
  }
}

} // namespace
} // namespace velmora
