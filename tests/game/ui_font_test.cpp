// Choosing the UI font: the candidates in order, the reason each rejected
// one gets, TESSALY_FONT as the only candidate, and the program's own font
// beside it only when it is a plain file.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "captured_output.hpp"
#include "game/ui_font.hpp"
#include "support/utf8_path.hpp"
#include "temp_dir.hpp"
#include "tiny_font.hpp"

namespace velmora {
namespace {

// The range constructor does not stop at a zero byte, so the string holds the font's bytes in
// full.
std::string write_bytes(const test::TempDir& dir, const std::string& name,
                        const std::vector<std::uint8_t>& bytes) {
  return dir.write_text(name, std::string(bytes.begin(), bytes.end()));
}

// The candidates fail at different points: two cannot be read, 11 bytes are too few for the
// 12-byte header, and 40 bytes of 7 do not start with the 0x00010000 that TinyFont::build()
// writes. The good font stands last, so it is reached only if each rejection moves on to the next
// path.
TEST(UiFont, TakesTheFirstCandidateThatLoadsAndSaysWhyOthersFailed) {
  test::TempDir dir;
  test::TinyFont tiny;
  tiny.add('A', test::tiny_box(0, 0, 100, 100));
  const std::string good = write_bytes(dir, "good.ttf", tiny.build());
  const std::string small = write_bytes(dir, "small.ttf", std::vector<std::uint8_t>(11, 1));
  const std::string junk = write_bytes(dir, "junk.ttf", std::vector<std::uint8_t>(40, 7));
  const std::string missing = dir.str("missing.ttf");
  const auto captured = test::capture_output([&] {
    const UiFont font = load_first_font({missing, dir.str(""), small, junk, good}, false);
    return font.path == good ? 0 : 1;
  });
  EXPECT_EQ(captured.result, 0);
  // Compares the whole output, so an extra line, another order or a line for the good font fails
  // too.
  EXPECT_EQ(captured.err, "Font candidate rejected: " + missing + " (not readable)\n" +
                              "Font candidate rejected: " + dir.str("") + " (not readable)\n" +
                              "Font candidate rejected: " + small + " (invalid size)\n" +
                              "Font candidate rejected: " + junk + " (Expected bounded TrueType font)\n");
}

TEST(UiFont, TessalyFontIsTheOnlyCandidate) {
  test::TempDir dir;
  const std::string junk = write_bytes(dir, "junk.ttf", std::vector<std::uint8_t>(40, 7));
  UiFontSwitches forced;
  forced.forced_path = junk;
  std::string error;
  // If nothing is thrown, error stays empty and the comparison below fails.
  const auto captured = test::capture_output([&] {
    try {
      find_ui_font("", forced);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    return 0;
  });
  // A single path and reason in the message shows that no system font was tried beside the forced
  // one.
  EXPECT_EQ(error, "No supported system TrueType font. Set TESSALY_FONT to a local TTF. " + junk +
                       ": Expected bounded TrueType font; ");
  EXPECT_EQ(captured.err, ""); // no candidate lines with TESSALY_FONT
}

TEST(UiFont, TheProgramsOwnFontComesFirstWhenItIsAPlainFile) {
  test::TempDir dir;
  const std::string program = dir.write_text("tessaly", "");
  const std::filesystem::path fonts = path_from_utf8("D:/Win") / "Fonts";
  const std::string arial = path_to_utf8(fonts / "arial.ttf"), segoe = path_to_utf8(fonts / "segoeui.ttf");
  EXPECT_EQ(ui_font_candidates(program, "D:/Win").at(0), arial); // no font beside it yet
  EXPECT_EQ(ui_font_candidates(program, "").at(0),
            path_to_utf8(path_from_utf8("C:/Windows") / "Fonts" / "arial.ttf")); // the usual folder
  std::filesystem::create_directories(dir.path() / "assets" / "fonts");
  // The content is no font: a candidate is listed without its bytes being checked, which is left
  // to loading.
  const std::string own = dir.write_text("assets/fonts/quillmark.ttf", "x");
  const std::vector<std::string> candidates = ui_font_candidates(program, "D:/Win");
  ASSERT_GE(candidates.size(), 3u);
  // The own font goes in front and moves arial from place 0 to 1.
  EXPECT_EQ(candidates[0], path_to_utf8(std::filesystem::absolute(path_from_utf8(program)).parent_path() /
                                        "assets" / "fonts" / "quillmark.ttf"));
  EXPECT_EQ(candidates[1], arial);
  EXPECT_EQ(candidates[2], segoe);
#ifndef _WIN32
  // The old file has to go first, as create_symlink fails on an existing name. The link points to
  // a plain file, so only being a link can keep it off the list.
  std::filesystem::remove(own);
  std::filesystem::create_symlink(dir.str("tessaly"), own); // a link is not taken
  EXPECT_NE(ui_font_candidates(program).at(0), own);
#endif
}

} // namespace
} // namespace velmora
