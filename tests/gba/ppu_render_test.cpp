#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "gba/gba_ppu.hpp"
#include "gba/ppu_render.hpp"

namespace gba {
namespace {

constexpr std::uint16_t kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00, kWhite = 0x7FFF, kGrey = 0x4210;

// Registers and memories of one picture, rendered line by line.
class RenderTest : public ::testing::Test {
protected:
  std::vector<std::uint8_t> io = std::vector<std::uint8_t>(0x400);
  std::vector<std::uint8_t> vram = std::vector<std::uint8_t>(0x18000);
  std::vector<std::uint8_t> oam = std::vector<std::uint8_t>(0x400);
  std::vector<std::uint8_t> pal = std::vector<std::uint8_t>(0x400);

  // Zeroed OAM would put 128 sprites at (0, 0): start with all disabled.
  RenderTest() {
    for (int n = 0; n < 128; ++n) {
      obj(n, 0x0200, 0, 0);
    }
  }

  void reg(std::uint32_t offset, std::uint16_t value) { put16(io, offset, value); }
  static void put16(std::vector<std::uint8_t>& m, std::uint32_t offset, std::uint16_t value) {
    m[offset] = static_cast<std::uint8_t>(value);
    m[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  void color(std::uint32_t index, std::uint16_t bgr) { put16(pal, index * 2, bgr); }
  void obj(int n, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2) {
    put16(oam, static_cast<std::uint32_t>(n) * 8, a0);
    put16(oam, static_cast<std::uint32_t>(n) * 8 + 2, a1);
    put16(oam, static_cast<std::uint32_t>(n) * 8 + 4, a2);
  }
  // A 16-colour tile of one colour index at `base` (bytes).
  void solid_tile(std::uint32_t base, std::uint8_t index) {
    for (std::uint32_t i = 0; i < 32; ++i) {
      vram[base + i] = static_cast<std::uint8_t>(index | (index << 4));
    }
  }
  // Renders `line` and returns pixel x as RGB24.
  std::array<std::uint8_t, 3> pixel(int line, int x, int width = 240, int margin_left = 0) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * 3);
    const ScanlineSources src{static_cast<std::uint16_t>(io[0] | (io[1] << 8)), io.data(), vram.data(),
                              oam.data(), pal.data()};
    render_line(out.data(), line, src, width, margin_left, width != 240);
    const std::size_t at = static_cast<std::size_t>(x + margin_left) * 3;
    return {out[at], out[at + 1], out[at + 2]};
  }
  static std::array<std::uint8_t, 3> rgb(std::uint16_t c) {
    return {widen5(c & 0x1F), widen5((c >> 5) & 0x1F), widen5((c >> 10) & 0x1F)};
  }
};

TEST_F(RenderTest, ForcedBlankIsWhiteAndBackdropShowsPaletteZero) {
  color(0, kBlue);
  EXPECT_EQ(pixel(0, 0), rgb(kBlue));
  reg(0x000, 0x0080);
  EXPECT_EQ(pixel(0, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));
}

TEST_F(RenderTest, TextLayerTilesFlipsAndScrolling) {
  reg(0x000, 0x0100);          // mode 0, BG0
  reg(0x008, 0x0004 | 0x1000); // char base 0x4000, screen base 0x8000 (block 16)
  color(1, kRed);
  color(0x12, kGreen);
  // Tile 1: left half colour 1, right half colour 2.
  for (std::uint32_t row = 0; row < 8; ++row) {
    put16(vram, 0x4000 + 32 + row * 4, 0x1111);
    put16(vram, 0x4000 + 32 + row * 4 + 2, 0x2222);
  }
  put16(vram, 0x8000, 0x0001);                   // (0,0): tile 1, palette 0
  put16(vram, 0x8002, 0x1000 | 0x0400 | 0x0001); // (1,0): tile 1, flipped, palette 1
  EXPECT_EQ(pixel(0, 0), rgb(kRed));
  EXPECT_EQ(pixel(0, 7), rgb(0));      // colour 2 of palette 0 is black
  EXPECT_EQ(pixel(0, 8), rgb(kGreen)); // flipped, palette 1: colour 2 (index 0x12) first
  EXPECT_EQ(pixel(0, 15), rgb(0));     // index 0x11 is black
  reg(0x010, 8);                       // scroll right by one tile
  EXPECT_EQ(pixel(0, 0), rgb(kGreen));
}

TEST_F(RenderTest, TextLayer256ColoursAndPriorities) {
  reg(0x000, 0x0300);                   // BG0 and BG1
  reg(0x008, 0x0001 | 0x0080 | 0x0800); // BG0: priority 1, 256 colours, map block 8... (0x4000)
  reg(0x00A, 0x0000 | 0x0900);          // BG1: priority 0, 16 colours, map block 9 (0x4800)
  color(5, kRed);
  color(1, kGreen);
  for (std::uint32_t i = 0; i < 64; ++i) {
    vram[64 + i] = 5; // 256-colour tile 1
  }
  solid_tile(32, 1); // 16-colour tile 1 (same char base 0)
  put16(vram, 0x4000, 1);
  put16(vram, 0x4800, 1);
  EXPECT_EQ(pixel(0, 0), rgb(kGreen)); // BG1 has the higher priority
  reg(0x00A, 0x0001 | 0x0900);
  EXPECT_EQ(pixel(0, 0), rgb(kRed)); // equal priority: the lower BG number wins
}

TEST_F(RenderTest, BitmapModes) {
  color(0, kGrey);
  reg(0x000, 0x0403); // mode 3
  put16(vram, (10 * 240 + 20) * 2, kBlue);
  reg(0x020, 0x100);
  reg(0x026, 0x100);
  EXPECT_EQ(pixel(10, 20), rgb(kBlue));
  reg(0x000, 0x0414); // mode 4, second page
  color(7, kRed);
  vram[0xA000 + 10 * 240 + 20] = 7;
  EXPECT_EQ(pixel(10, 20), rgb(kRed));
  EXPECT_EQ(pixel(10, 21), rgb(kGrey)); // index 0 is transparent
  reg(0x000, 0x0405);                   // mode 5: 160 x 128
  put16(vram, (10 * 160 + 20) * 2, kGreen);
  EXPECT_EQ(pixel(10, 20), rgb(kGreen));
  EXPECT_EQ(pixel(10, 200), rgb(kGrey)); // beyond the bitmap
}

TEST_F(RenderTest, AffineLayerWrapsOnlyWhenAsked) {
  reg(0x000, 0x0402);          // mode 2, BG2
  reg(0x00C, 0x0000 | 0x0800); // 128 x 128, map at 0x4000
  reg(0x020, 0x100);
  reg(0x026, 0x100);
  color(9, kRed);
  for (std::uint32_t i = 0; i < 64; ++i) {
    vram[64 + i] = 9; // tile 1
  }
  vram[0x4000] = 1; // map (0,0)
  EXPECT_EQ(pixel(0, 0), rgb(kRed));
  EXPECT_EQ(pixel(0, 128), rgb(0)); // outside, no wrap
  reg(0x00C, 0x2000 | 0x0800);
  EXPECT_EQ(pixel(0, 128), rgb(kRed)); // wraps to (0, 0)
}

TEST_F(RenderTest, ObjectsNormalFlippedAndWrappedVertically) {
  reg(0x000, 0x1040); // OBJ on, 1-D mapping
  color(256 + 3, kRed);
  color(256 + 4, kBlue);
  // OBJ tile 0: column 0 colour 3, the rest colour 4.
  for (std::uint32_t row = 0; row < 8; ++row) {
    put16(vram, 0x10000 + row * 4, 0x4443);
    put16(vram, 0x10000 + row * 4 + 2, 0x4444);
  }
  obj(0, 20, 10, 0);
  EXPECT_EQ(pixel(20, 10), rgb(kRed));
  EXPECT_EQ(pixel(20, 11), rgb(kBlue));
  EXPECT_EQ(pixel(19, 10), rgb(0));
  obj(0, 20, 10 | 0x1000, 0); // horizontal flip
  EXPECT_EQ(pixel(20, 17), rgb(kRed));
  // A 64-line square OBJ at Y = 200 starts at line -56: its last rows show.
  for (std::uint32_t tile = 0; tile < 64; ++tile) {
    solid_tile(0x10000 + tile * 32, 4);
  }
  obj(0, 200, 100 | 0xC000, 0);
  EXPECT_EQ(pixel(7, 100), rgb(kBlue));
  EXPECT_EQ(pixel(8, 100), rgb(0));
  obj(0, 0x0200 | 50, 50, 0); // disabled
  EXPECT_EQ(pixel(50, 50), rgb(0));
}

TEST_F(RenderTest, AffineDoubleSizeObject) {
  reg(0x000, 0x1040);
  color(256 + 1, kGreen);
  solid_tile(0x10000, 1);
  obj(0, 0x0300 | 50, 50, 0); // 8x8 affine, double size: 16x16 box at (50, 50)
  put16(oam, 6, 0x100);       // identity matrix in group 0
  put16(oam, 30, 0x100);
  EXPECT_EQ(pixel(58, 58), rgb(kGreen)); // box centre
  EXPECT_EQ(pixel(58, 51), rgb(0));      // inside the box, outside the sprite
}

TEST_F(RenderTest, BitmapModesHideLowObjTiles) {
  reg(0x000, 0x1043);
  color(256 + 1, kGreen);
  solid_tile(0x10000, 1);
  solid_tile(0x14000, 1);
  obj(0, 0, 0, 0);
  EXPECT_EQ(pixel(0, 0), rgb(0));
  obj(0, 0, 0, 512);
  EXPECT_EQ(pixel(0, 0), rgb(kGreen));
}

TEST_F(RenderTest, WindowsDoNotWrap) {
  reg(0x000, 0x2100); // BG0, window 0
  solid_tile(32, 1);
  color(1, kRed);
  for (std::uint32_t i = 0; i < 32 * 32; ++i) {
    put16(vram, 0x0800 * 1 + 2 * i, 1);
  }
  reg(0x008, 0x0100);          // map block 1
  reg(0x040, (200 << 8) | 40); // X1 = 200, X2 = 40: clipped to 200-239
  reg(0x044, (0 << 8) | 160);
  reg(0x048, 0x0001); // inside: BG0
  reg(0x04A, 0x0000); // outside: nothing
  EXPECT_EQ(pixel(0, 220), rgb(kRed));
  EXPECT_EQ(pixel(0, 20), rgb(0));
}

TEST_F(RenderTest, ObjWindowSelectsItsOwnLayers) {
  reg(0x000, 0x9100); // BG0, OBJ window (OBJs themselves off)
  solid_tile(32, 1);
  color(1, kRed);
  for (std::uint32_t i = 0; i < 32 * 32; ++i) {
    put16(vram, 0x0800 + 2 * i, 1);
  }
  reg(0x008, 0x0100);
  solid_tile(0x10000, 1);
  obj(0, 0x0800, 16, 0); // mode 2: OBJ window, 8x8 at (16, 0)
  reg(0x04A, 0x0100);    // outside: nothing; OBJ window: BG0
  EXPECT_EQ(pixel(0, 18), rgb(kRed));
  EXPECT_EQ(pixel(0, 30), rgb(0));
}

TEST_F(RenderTest, AlphaBlendingAndSemiTransparentObjects) {
  reg(0x000, 0x1300); // BG0, BG1, OBJ
  solid_tile(32, 1);
  solid_tile(64, 2);
  color(1, 0x001E); // red 30
  color(2, 0x7800); // blue 30
  for (std::uint32_t i = 0; i < 32 * 32; ++i) {
    put16(vram, 0x0800 + 2 * i, 1);
    put16(vram, 0x1000 + 2 * i, 2);
  }
  reg(0x008, 0x0100); // BG0 map block 1, priority 0
  reg(0x00A, 0x0201); // BG1 map block 2, priority 1
  reg(0x050, 0x0241); // BG0 first target, BG1 second, alpha
  reg(0x052, 0x0808); // EVA = EVB = 8
  EXPECT_EQ(pixel(0, 0), (std::array<std::uint8_t, 3>{widen5(15), 0, widen5(15)}));

  // A semi-transparent OBJ blends with BG0 even with effects off ...
  reg(0x050, 0x0100);     // BG0 second target only, no mode
  color(256 + 1, 0x03C0); // green 30
  solid_tile(0x10000, 1);
  reg(0x000, 0x1340);
  obj(0, 0x0400, 0, 0);
  EXPECT_EQ(pixel(0, 0), (std::array<std::uint8_t, 3>{widen5(15), widen5(15), 0}));
  // ... but not with another OBJ.
  reg(0x050, 0x1000); // OBJ second target
  obj(1, 0x0000, 0, 0);
  EXPECT_EQ(pixel(0, 0), rgb(0x03C0));
}

TEST_F(RenderTest, BrightenAndDarkenUseSixBitGreen) {
  color(0, 0x8000 | (10 << 5)); // green 10 with the extra low bit set
  reg(0x050, 0x00A0);           // backdrop first target, brighten
  reg(0x054, 8);                // EVY 8/16
  // g6 = 21: 21 + ((63 - 21) * 8 + 8) / 16 = 42 -> 21 in five bits.
  EXPECT_EQ(pixel(0, 0)[1], widen5(21));
  reg(0x050, 0x00E0); // darken: 21 - (21 * 8 + 7) / 16 = 10 -> 5
  EXPECT_EQ(pixel(0, 0)[1], widen5(5));
}

// Which effect a column takes, decided per line from BLDCNT and the
// window: window 0 (columns 0-119) allows effects as WININ says, outside
// them WINOUT rules, so one line has columns of either kind.
TEST_F(RenderTest, EffectsFollowTargetsAndTheWindowsEffectBit) {
  constexpr std::uint16_t kFront = 16 | 8 << 5 | 4 << 10;      // BG0
  constexpr std::uint16_t kBack = 4 | 20 << 5 | 31 << 10;      // BG1
  constexpr std::uint16_t kBlend = 10 | 14 << 5 | 18 << 10;    // (front + back) / 2
  constexpr std::uint16_t kBrighter = 24 | 20 << 5 | 18 << 10; // EVY 8, six-bit green
  constexpr std::uint16_t kDarker = 8 | 4 << 5 | 2 << 10;
  constexpr std::uint16_t kBackOverBackdrop = 2 | 10 << 5 | 16 << 10; // half of BG1 over black
  struct Case {
    std::uint16_t bldcnt, winin, winout;
    std::uint16_t inside, outside; // colours at x 10 and x 200
  };
  const Case cases[] = {
      {0x0241, 0x003F, 0x001F, kBlend, kFront},            // alpha where the window allows it
      {0x0241, 0x001F, 0x003F, kFront, kBlend},            // and only there
      {0x0142, 0x003F, 0x003F, kFront, kFront},            // the front layer is no first target
      {0x0441, 0x003F, 0x003F, kFront, kFront},            // the layer behind is no second target
      {0x2041, 0x003F, 0x003F, kFront, kFront},            // the backdrop is hidden behind BG1
      {0x0081, 0x003F, 0x001F, kBrighter, kFront},         // brighten
      {0x00C1, 0x003F, 0x003F, kDarker, kDarker},          // darken everywhere
      {0x00C2, 0x003F, 0x003F, kFront, kFront},            // darken a layer that is behind
      {0x0241, 0x003E, 0x003E, kBack, kBack},              // BG0 hidden on the whole line
      {0x2242, 0x003E, 0x003F, kBackOverBackdrop, kFront}, // BG1 blends where BG0 is hidden
  };
  reg(0x000, 0x2300); // BG0, BG1, window 0
  solid_tile(32, 1);
  solid_tile(64, 2);
  color(1, kFront);
  color(2, kBack);
  for (std::uint32_t i = 0; i < 32 * 32; ++i) {
    put16(vram, 0x0800 + 2 * i, 1);
    put16(vram, 0x1000 + 2 * i, 2);
  }
  reg(0x008, 0x0100); // BG0 map block 1, priority 0
  reg(0x00A, 0x0201); // BG1 map block 2, priority 1
  reg(0x040, 120);    // window 0: columns 0-119, lines 0-159
  reg(0x044, 160);
  reg(0x052, 0x0808); // EVA = EVB = 8
  reg(0x054, 8);      // EVY = 8
  for (const Case& c : cases) {
    reg(0x050, c.bldcnt);
    reg(0x048, c.winin);
    reg(0x04A, c.winout);
    EXPECT_EQ(pixel(5, 10), rgb(c.inside)) << std::hex << c.bldcnt << " " << c.winin << " " << c.winout;
    EXPECT_EQ(pixel(5, 200), rgb(c.outside)) << std::hex << c.bldcnt << " " << c.winin << " " << c.winout;
    EXPECT_EQ(pixel(5, 239), rgb(c.outside)) << "last column";
  }
}

TEST_F(RenderTest, MarginsExtendLayersButNotWindows) {
  reg(0x000, 0x1100); // BG0 and OBJ
  solid_tile(32, 1);
  color(1, kRed);
  for (std::uint32_t i = 0; i < 32 * 32; ++i) {
    put16(vram, 0x0800 + 2 * i, 1);
  }
  reg(0x008, 0x0100);
  EXPECT_EQ(pixel(0, -4, 256, 8), rgb(kRed)); // the layer continues left of the screen
  color(256 + 1, kGreen);
  solid_tile(0x10000, 1);
  obj(0, 0, 0x1FC, 0); // X = -4
  EXPECT_EQ(pixel(0, -3, 256, 8), rgb(kGreen));
}

// A scroll that is not a multiple of 8 starts the line inside a tile; the
// layer wraps at its width and a 512-wide layer continues in the next map
// block at x = 256.
TEST_F(RenderTest, TextLayerScrollAcrossBlockAndWrapEdges) {
  reg(0x000, 0x0100);
  color(1, kRed);
  color(2, kGreen);
  color(3, kBlue);
  solid_tile(32, 1);
  solid_tile(64, 2);
  solid_tile(96, 3);
  put16(vram, 0x4000, 1);          // block 8, column 0: layer x 0-7
  put16(vram, 0x4000 + 31 * 2, 2); // block 8, column 31: x 248-255
  put16(vram, 0x4800, 3);          // block 9, column 0: x 256-263
  put16(vram, 0x4800 + 31 * 2, 2); // block 9, column 31: x 504-511
  struct Case {
    std::uint16_t cnt, hofs;
    int x;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {0x0800, 253, 2, kGreen}, // 256 wide: layer x 255
      {0x0800, 253, 3, kRed},   // wraps to x 0
      {0x0800, 253, 10, kRed},  // x 7
      {0x0800, 253, 11, 0},     // x 8: empty tile 0, backdrop
      {0x4800, 253, 2, kGreen}, // 512 wide: x 255, block 8
      {0x4800, 253, 3, kBlue},  // x 256, block 9
      {0x4800, 509, 2, kGreen}, // x 511
      {0x4800, 509, 3, kRed},   // wraps to x 0
  };
  for (const Case& c : cases) {
    reg(0x008, c.cnt);
    reg(0x010, c.hofs);
    EXPECT_EQ(pixel(0, c.x), rgb(c.expected)) << "BG0CNT " << c.cnt << " HOFS " << c.hofs << " x " << c.x;
  }
}

TEST_F(RenderTest, TextLayer256ColourTileFlips) {
  reg(0x000, 0x0100);
  reg(0x008, 0x0080 | 0x0800); // 256 colours, map block 8
  for (std::uint32_t index = 1; index < 256; ++index) {
    color(index, static_cast<std::uint16_t>(index)); // a colour per index
  }
  for (std::uint32_t row = 0; row < 8; ++row) {
    for (std::uint32_t col = 0; col < 8; ++col) {
      vram[64 + row * 8 + col] = static_cast<std::uint8_t>(row * 16 + col + 1); // tile 1
    }
  }
  struct Case {
    std::uint16_t flips;
    int line, x;
    std::uint16_t index; // of texel (col, row): row * 16 + col + 1
  };
  const Case cases[] = {
      {0x0000, 0, 0, 0x01}, {0x0000, 0, 7, 0x08}, {0x0400, 0, 0, 0x08}, // horizontal flip
      {0x0800, 0, 0, 0x71},                                             // vertical flip: row 7
      {0x0C00, 2, 1, 0x57},                                             // both: row 5, column 6
  };
  for (const Case& c : cases) {
    put16(vram, 0x4000, static_cast<std::uint16_t>(1 | c.flips));
    EXPECT_EQ(pixel(c.line, c.x), rgb(c.index)) << "flips " << c.flips << " line " << c.line << " x " << c.x;
  }
}

TEST_F(RenderTest, MosaicRepeatsTheFirstPixelOfEachBlock) {
  reg(0x000, 0x0100);
  reg(0x008, 0x0040 | 0x0800); // mosaic, map block 8
  for (std::uint32_t index = 1; index < 16; ++index) {
    color(index, static_cast<std::uint16_t>(index << 10));
  }
  // Tile 1: column c has colour c + 1. Tile 2: colour 15.
  for (std::uint32_t row = 0; row < 8; ++row) {
    put16(vram, 32 + row * 4, 0x4321);
    put16(vram, 32 + row * 4 + 2, 0x8765);
  }
  solid_tile(64, 15);
  put16(vram, 0x4000, 1);          // map (0, 0)
  put16(vram, 0x4002, 1);          // map (1, 0)
  put16(vram, 0x4000 + 32 * 2, 2); // map (0, 1): lines 8-15
  struct Case {
    std::uint16_t mosaic;
    int line, x;
    std::uint16_t index;
  };
  const Case cases[] = {
      {0x0003, 0, 5, 5},  // blocks 4 wide: x 5 shows x 4
      {0x0003, 0, 3, 1},  // x 3 shows x 0
      {0x0003, 0, 9, 1},  // x 9 shows x 8, column 0 of the next tile
      {0x00B0, 9, 0, 1},  // blocks 12 high: line 9 shows line 0
      {0x0000, 9, 0, 15}, // no mosaic: line 9 is in tile 2
  };
  for (const Case& c : cases) {
    reg(0x04C, c.mosaic);
    EXPECT_EQ(pixel(c.line, c.x), rgb(static_cast<std::uint16_t>(c.index << 10)))
        << "MOSAIC " << c.mosaic << " line " << c.line << " x " << c.x;
  }
  reg(0x04C, 0x00B0);
  EXPECT_EQ(pixel(9, 0, 256, 8), rgb(15 << 10)); // with margins mosaic is off
}

TEST_F(RenderTest, ObjectsPartlyLeftOfTheScreen) {
  reg(0x000, 0x1040); // OBJ, 1-D mapping
  for (std::uint32_t index = 1; index < 16; ++index) {
    color(256 + index, static_cast<std::uint16_t>(index << 5));
  }
  // A 16 x 8 OBJ over tiles 0 and 1: texel column c has colour c + 1
  // (tile 1's last column 15 as well).
  for (std::uint32_t row = 0; row < 8; ++row) {
    put16(vram, 0x10000 + row * 4, 0x4321);
    put16(vram, 0x10000 + row * 4 + 2, 0x8765);
    put16(vram, 0x10020 + row * 4, 0xCBA9);
    put16(vram, 0x10020 + row * 4 + 2, 0xFFED);
  }
  struct Case {
    std::uint16_t attr1; // X and flip
    int x;
    std::uint16_t index; // 0: backdrop
  };
  const Case cases[] = {
      {0x01F5, 0, 12},         // X = -11: screen x 0 is texel 11
      {0x01F5, 4, 15},         // texel 15
      {0x01F5, 5, 0},          // past the OBJ
      {0x1000 | 0x01F5, 0, 5}, // flipped: texel 15 - 11 = 4
      {0x1000 | 0x01F5, 4, 1}, // texel 0
      {0x01F0, 0, 0},          // X = -16: wholly off the screen
  };
  for (const Case& c : cases) {
    obj(0, 0x4000, c.attr1, 0); // wide shape, size 0: 16 x 8
    EXPECT_EQ(pixel(0, c.x), rgb(static_cast<std::uint16_t>(c.index << 5)))
        << "attr1 " << c.attr1 << " x " << c.x;
  }
}

// An OBJ is in front of a BG of the same priority; between OBJs the
// priority decides first, then the lower number. The same with a window
// that shows every layer.
TEST_F(RenderTest, ObjectsAndBackgroundsOrderByPriorityThenKind) {
  solid_tile(32, 1);
  color(1, kRed);
  for (std::uint32_t i = 0; i < 32 * 32; ++i) {
    put16(vram, 0x0800 + 2 * i, 1);
  }
  solid_tile(0x10000, 1);
  solid_tile(0x10020, 2);
  color(256 + 1, kGreen);
  color(256 + 2, kBlue);
  reg(0x040, 240);
  reg(0x044, 160);
  reg(0x048, 0x003F);
  struct Case {
    std::uint16_t bg, obj0, obj1; // priorities
    std::uint16_t expected;
  };
  const Case cases[] = {
      {1, 1, 3, kGreen}, // same priority: the OBJ is in front
      {1, 2, 2, kRed},   {2, 3, 1, kBlue},
      {0, 2, 2, kRed},   {3, 1, 1, kGreen}, // same priority: OBJ 0 before OBJ 1
      {3, 2, 1, kBlue},                     // priority before number
  };
  for (const std::uint16_t dispcnt : {0x1140, 0x3140}) { // without and with window 0
    reg(0x000, dispcnt);
    for (const Case& c : cases) {
      reg(0x008, static_cast<std::uint16_t>(0x0100 | c.bg));
      obj(0, 0, 0, static_cast<std::uint16_t>(c.obj0 << 10));
      obj(1, 0, 0, static_cast<std::uint16_t>(c.obj1 << 10 | 1));
      EXPECT_EQ(pixel(0, 0), rgb(c.expected))
          << "DISPCNT " << dispcnt << " BG " << c.bg << " OBJ0 " << c.obj0 << " OBJ1 " << c.obj1;
    }
  }
}

TEST_F(RenderTest, WindowEdgesInsideTiles) {
  reg(0x000, 0x2100); // BG0, window 0
  solid_tile(32, 1);
  color(1, kRed);
  for (std::uint32_t i = 0; i < 32 * 32; ++i) {
    put16(vram, 0x0800 + 2 * i, 1);
  }
  reg(0x008, 0x0100);
  reg(0x010, 5);             // tiles start at x 3, 11, ...
  reg(0x040, (4 << 8) | 13); // x 4-12: edges inside the tiles at 3 and 11
  reg(0x044, 160);
  reg(0x048, 0x0001); // inside: BG0
  reg(0x04A, 0x0000); // outside: nothing
  EXPECT_EQ(pixel(0, 3), rgb(0));
  EXPECT_EQ(pixel(0, 4), rgb(kRed));
  EXPECT_EQ(pixel(0, 12), rgb(kRed));
  EXPECT_EQ(pixel(0, 13), rgb(0));
}

// The picture unit keeps which OBJs cross each line between lines; OAM
// written between two lines must still show on the next one.
TEST_F(RenderTest, OamChangesBetweenLinesShowOnTheNextLine) {
  reg(0x000, 0x1040); // mode 0, OBJs on, one-dimensional tiles
  solid_tile(0x10000, 1);
  color(0, 0x0000);
  color(256 + 1, 0x001F);
  GbaPpu ppu;
  ppu.set_memory(vram.data(), oam.data(), pal.data());
  const auto at = [&](std::uint32_t line, std::uint32_t x) {
    const auto frame = ppu.presented_frame();
    const std::size_t i = (static_cast<std::size_t>(line) * 240 + x) * 3;
    return std::array<std::uint8_t, 3>{frame[i], frame[i + 1], frame[i + 2]};
  };
  obj(0, 0x0000, 0, 0); // 8 x 8 at (0, 0)
  ppu.render_line(0, 0x1040, io.data());
  obj(0, 0x0000, 100, 0); // moved right
  ppu.render_line(1, 0x1040, io.data());
  obj(0, 0x0200, 100, 0); // hidden
  ppu.render_line(2, 0x1040, io.data());
  obj(5, 0x0003, 50, 0); // a new one from line 3
  ppu.render_line(3, 0x1040, io.data());
  ppu.finish_frame();
  EXPECT_EQ(at(0, 0), rgb(0x001F));
  EXPECT_EQ(at(1, 0), rgb(0));
  EXPECT_EQ(at(1, 100), rgb(0x001F));
  EXPECT_EQ(at(2, 100), rgb(0));
  EXPECT_EQ(at(3, 50), rgb(0x001F));
}

TEST(GbaPpuFrames, ObserverSeesEveryLineAndFrame) {
  struct Counting : GbaPpu::PresentationObserver {
    int lines = 0, frames = 0;
    std::uint32_t last_line = 0;
    void on_line(GbaPpu&, std::uint32_t line, std::uint16_t, const std::uint8_t*, const std::uint8_t*,
                 const std::uint8_t*, const std::uint8_t*) override {
      ++lines;
      last_line = line;
    }
    void on_frame() override { ++frames; }
    void on_reset() override {}
  } observer;
  std::vector<std::uint8_t> io(0x400), vram(0x18000), oam(0x400), pal(0x400);
  GbaPpu ppu;
  ppu.set_memory(vram.data(), oam.data(), pal.data());
  ppu.set_observer(&observer);
  ppu.render_enabled = false; // the observer still sees the lines
  for (std::uint32_t line = 0; line < kVisibleLines; ++line) {
    ppu.render_line(line, 0, io.data());
  }
  ppu.finish_frame();
  EXPECT_EQ(observer.lines, 160);
  EXPECT_EQ(observer.last_line, 159u);
  EXPECT_EQ(observer.frames, 1);
  ppu.set_margins(400, 8, 0, 1000);
  EXPECT_EQ(ppu.frame_width(), 240u + 328u + 8u);
  EXPECT_EQ(ppu.frame_height(), 160u + 352u);
  EXPECT_FALSE(ppu.frame_ready()); // a margin change drops the published frame
}

TEST(GbaPpuFrames, AffineReferencePointsAdvanceAndReload) {
  std::vector<std::uint8_t> io(0x400), vram(0x18000), oam(0x400), pal(0x400);
  GbaPpu ppu;
  ppu.set_memory(vram.data(), oam.data(), pal.data());
  auto put32 = [&](std::uint32_t o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      io[o + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
  };
  io[0] = 0x03;
  io[1] = 0x04; // mode 3, BG2
  io[0x20] = 0x00;
  io[0x21] = 0x01; // PA = 1
  io[0x26] = 0x00;
  io[0x27] = 0x01; // PD = 1: one bitmap row per line
  pal[0] = 0;
  // Row 1 of the bitmap is red at column 0.
  vram[240 * 2] = 0x1F;
  ppu.render_line(0, 0x0403, io.data());
  ppu.render_line(1, 0x0403, io.data()); // reference Y advanced to row 1
  ppu.finish_frame();
  EXPECT_EQ(ppu.presented_frame()[240 * 3], 0xFF);
  // A write to BG2Y reloads the point before the next line.
  put32(0x2C, 0);
  ppu.request_affine_reload(2, true);
  ppu.render_line(2, 0x0403, io.data());
  ppu.finish_frame();
  EXPECT_EQ(ppu.presented_frame()[2 * 240 * 3], 0); // row 0 again: black
  EXPECT_TRUE(ppu.frame_ready());

  std::vector<std::uint8_t> section;
  ppu.serialize(section);
  EXPECT_EQ(section.size(), 4u + 4 + 4 + 2 + 8 + 1 + 240 * 160 * 3);
  GbaPpu copy;
  copy.deserialize(section.data(), section.size());
  EXPECT_TRUE(copy.frame_ready());
  EXPECT_EQ(copy.presented_frame()[240 * 3], 0xFF);
}

// An observer drawing the line it is told of with the origins this unit
// will use draws the same row, also across a reload of the point.
TEST(GbaPpuFrames, ObserversDrawTheUpcomingLineWithItsAffineOrigins) {
  struct Drawing : GbaPpu::PresentationObserver {
    std::vector<std::uint8_t> rows = std::vector<std::uint8_t>(240 * 160 * 3);
    void on_line(GbaPpu& ppu, std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                 const std::uint8_t* vram, const std::uint8_t* oam, const std::uint8_t* palette) override {
      std::uint32_t origins[4];
      ppu.upcoming_line_origins(line, io, origins);
      ScanlineSources sources{dispcnt, io, vram, oam, palette};
      sources.affine_origins = origins;
      render_scanline(rows.data() + std::size_t{240} * 3 * line, static_cast<int>(line), sources);
    }
    void on_frame() override {}
    void on_reset() override {}
  } observer;
  std::vector<std::uint8_t> io(0x400), vram(0x18000), oam(0x400), pal(0x400);
  GbaPpu ppu;
  ppu.set_memory(vram.data(), oam.data(), pal.data());
  ppu.set_observer(&observer);
  io[0x21] = 0x01; // PA = 1
  io[0x27] = 0x02; // PD = 2: two bitmap rows per line
  io[0x2C] = 0x00;
  io[0x2D] = 0x05; // BG2Y = 5 rows
  for (std::uint32_t row = 0; row < 160; ++row) {
    vram[row * 240 * 2] = static_cast<std::uint8_t>(row & 31); // each row's first pixel its own red
  }
  for (std::uint32_t line = 0; line < 12; ++line) {
    if (line == 7) {
      io[0x2D] = 0x01; // BG2Y = 1 row, reloaded before line 7
      ppu.request_affine_reload(2, true);
    }
    ppu.render_line(line, 0x0403, io.data());
  }
  ppu.finish_frame();
  for (std::uint32_t line = 0; line < 12; ++line) {
    const std::size_t at = std::size_t{240} * 3 * line;
    EXPECT_TRUE(std::equal(observer.rows.begin() + at, observer.rows.begin() + at + 240 * 3,
                           ppu.presented_frame().begin() + at))
        << "line " << line;
  }
  EXPECT_EQ(ppu.presented_frame()[std::size_t{240} * 3 * 6], widen5(17)); // 5 + 2 x 6
  EXPECT_EQ(ppu.presented_frame()[std::size_t{240} * 3 * 7], widen5(1));  // reloaded
}

} // namespace
} // namespace gba
