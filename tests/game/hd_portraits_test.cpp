// The player's HD portraits: the BMP files the reader takes and refuses,
// where the files are looked for, and that each key's file is read at most
// once however many portraits one present shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bmp_bytes.hpp"
#include "game/hd_portraits.hpp"
#include "game/portrait_bmp.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

using test::bmp_bytes;
using test::BmpShape;

std::uint32_t gradient(int x, int y) {
  return 0x80000000u | static_cast<std::uint32_t>(x << 16 | y << 8 | (x ^ y));
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

TEST(PortraitBmp, TakesSquareUncompressedFilesOfEitherRowOrder) {
  struct Case {
    const char* what;
    BmpShape shape;
  };
  for (const Case& c :
       {Case{"24-bit bottom-up", {5, 5, 24, 40}}, Case{"24-bit top-down", {7, -7, 24, 40}},
        Case{"32-bit bottom-up", {3, 3, 32, 40}}, Case{"32-bit top-down, long header", {6, -6, 32, 124}}}) {
    HdImage image;
    std::string error;
    ASSERT_TRUE(read_portrait_bmp(bmp_bytes(c.shape, gradient), image, error)) << c.what << ": " << error;
    ASSERT_EQ(image.side, c.shape.width) << c.what;
    for (int y = 0; y < image.side; ++y) {
      for (int x = 0; x < image.side; ++x) {
        const std::uint32_t alpha = c.shape.bits == 24 ? 0xFF000000u : 0x80000000u;
        ASSERT_EQ(image.argb[static_cast<std::size_t>(y * image.side + x)],
                  alpha | (gradient(x, y) & 0xFFFFFF))
            << c.what << " at " << x << "," << y;
      }
    }
  }
}

TEST(PortraitBmp, RefusesEverythingElse) {
  struct Case {
    const char* what;
    std::function<std::vector<std::uint8_t>()> make;
  };
  const auto patched = [](BmpShape shape, std::size_t at, std::uint32_t value, int width = 4) {
    return [=] {
      std::vector<std::uint8_t> b = bmp_bytes(shape, gradient);
      for (int i = 0; i < width; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
      }
      return b;
    };
  };
  const Case cases[] = {
      {"256 x 255",
       [] {
         return bmp_bytes({256, 255, 24, 40}, gradient);
       }},
      {"wider than tall, top-down",
       [] {
         return bmp_bytes({4, -3, 24, 40}, gradient);
       }},
      {"2049 a side", patched({4, 4, 24, 40}, 18, 2049)},
      {"16 bits", patched({4, 4, 24, 40}, 28, 16, 2)},
      {"compressed", patched({4, 4, 32, 40}, 30, 3)},
      {"two planes", patched({4, 4, 24, 40}, 26, 2, 2)},
      {"no signature", patched({4, 4, 24, 40}, 0, 'B' | 'A' << 8, 2)},
      {"a core header", patched({4, 4, 24, 40}, 14, 12)},
      {"a header past the end", patched({4, 4, 24, 40}, 14, 4000)},
      {"pixels inside the header", patched({4, 4, 24, 40}, 10, 40)},
      {"pixels past the end", patched({4, 4, 24, 40}, 10, 100000)},
      {"the last row cut short",
       [] {
         std::vector<std::uint8_t> b = bmp_bytes({8, 8, 24, 40}, gradient);
         b.resize(b.size() - 1);
         return b;
       }},
      {"shorter than a header", [] { return std::vector<std::uint8_t>(53, 'B'); }},
  };
  for (const Case& c : cases) {
    HdImage image;
    std::string error;
    EXPECT_FALSE(read_portrait_bmp(c.make(), image, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(PortraitBmp, TheLargestSideFitsTheSizeLimit) {
  // 2048 x 2048 at 32 bits with its headers is 16 MiB and 138 bytes.
  std::vector<std::uint8_t> b(14 + 124 + 2048u * 2048u * 4u, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 10, 14 + 124);
  put32(b, 14, 124);
  put32(b, 18, 2048);
  put32(b, 22, 2048);
  b[26] = 1;
  b[28] = 32;
  b.back() = 0x7F; // the top row's last alpha
  HdImage image;
  std::string error;
  ASSERT_TRUE(read_portrait_bmp(b, image, error)) << error;
  EXPECT_EQ(image.side, 2048);
  EXPECT_EQ(image.argb[2047], 0x7F000000u);
  b.resize(kMostPortraitBmpBytes + 1);
  EXPECT_FALSE(read_portrait_bmp(b, image, error));
}

TEST(PortraitAssetFolders, TheGivenFolderAloneOrAssetsUpFromTheProgramThenTheWorkingFolder) {
  namespace fs = std::filesystem;
  EXPECT_EQ(portrait_asset_folders("/a/b", "/c", "/art"), std::vector<std::string>{"/art"});
  // The folders are made absolute: on Windows the root gains its drive.
  std::string root = fs::absolute("/").generic_string();
  root.pop_back();
  std::vector<std::string> expected;
  for (const char* f :
       {"/a/b/c/d/e/f/g", "/a/b/c/d/e/f", "/a/b/c/d/e", "/a/b/c/d", "/a/b/c", "/a/b", "/w", ""}) {
    expected.push_back(root + f + "/assets");
  }
  std::vector<std::string> folders = portrait_asset_folders("/a/b/c/d/e/f/g", "/w", "");
  for (std::string& f : folders) {
    f = fs::path(f).generic_string();
  }
  EXPECT_EQ(folders, expected);
}

class Library : public ::testing::Test {
protected:
  void art(const std::string& folder, int key, std::vector<std::uint8_t> bytes) {
    dir_.write(folder + "/portraits/" + std::string(portrait_key_text(key)) + ".bmp", bytes);
  }
  std::vector<std::uint8_t> picture(int side, std::uint32_t colour) {
    return bmp_bytes({side, side, 24, 40}, [=](int, int) { return colour; });
  }
  test::TempDir dir_;
};

TEST_F(Library, ReadsEachKeysFileOnceWhateverAPresentShows) {
  for (int key = 0; key < 15; ++key) {
    art("assets", key, picture(4, 0x010101u * static_cast<std::uint32_t>(key)));
  }
  HdPortraitLibrary library({dir_.str("assets")}, false);
  // Twelve portraits found in the picture and the panels' three, present
  // after present: more than eight distinct ones.
  for (int present = 0; present < 5; ++present) {
    for (int key = 0; key < 15; ++key) {
      const auto image = library.hd_portrait(key);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->argb[0], 0xFF000000u | 0x010101u * static_cast<std::uint32_t>(key));
    }
  }
  EXPECT_EQ(library.file_reads(), 15);
}

TEST_F(Library, AMissingOrBrokenFileIsNeverLookedUpAgain) {
  art("assets", 5, {'B', 'M', 0, 0});
  HdPortraitLibrary library({dir_.str("assets")}, false);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(library.hd_portrait(5), nullptr);
    EXPECT_EQ(library.hd_portrait(6), nullptr);
  }
  EXPECT_EQ(library.file_reads(), 1);
  art("assets", 6, picture(2, 0x123456)); // arriving later changes nothing
  EXPECT_EQ(library.hd_portrait(6), nullptr);
  EXPECT_EQ(library.disk_searches(), 2);
}

TEST_F(Library, TheFirstFolderWhoseFileLoadsWins) {
  art("first", kEmblemEvilKey, picture(3, 0x00FF00)); // 3 x 3 is fine
  art("second", kEmblemEvilKey, picture(2, 0x0000FF));
  art("first", kEmblemGoodKey, {'B', 'M'});
  art("second", kEmblemGoodKey, picture(2, 0xFF0000));
  HdPortraitLibrary library({dir_.str("none"), dir_.str("first"), dir_.str("second")}, false);
  ASSERT_NE(library.hd_portrait(kEmblemEvilKey), nullptr);
  EXPECT_EQ(library.hd_portrait(kEmblemEvilKey)->argb[0], 0xFF00FF00u);
  ASSERT_NE(library.hd_portrait(kEmblemGoodKey), nullptr);
  EXPECT_EQ(library.hd_portrait(kEmblemGoodKey)->argb[0], 0xFFFF0000u);
  EXPECT_EQ(portrait_key_text(kEmblemGoodKey), "faction-good");
}

TEST_F(Library, OriginalPortraitsAndUnknownKeysTouchNoFile) {
  art("assets", 1, picture(2, 0xFFFFFF));
  HdPortraitLibrary original({dir_.str("assets")}, true);
  EXPECT_EQ(original.hd_portrait(1), nullptr);
  HdPortraitLibrary library({dir_.str("assets")}, false);
  EXPECT_EQ(library.hd_portrait(70), nullptr);
  EXPECT_EQ(library.hd_portrait(-1), nullptr);
  EXPECT_EQ(original.disk_searches() + library.disk_searches(), 0);
  EXPECT_NE(library.hd_portrait(1), nullptr);
}

} // namespace
} // namespace velmora
