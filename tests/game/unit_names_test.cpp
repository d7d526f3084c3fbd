// Unit names: Huffman-coded text walked down the game's code tree, with
// its limits (32 bits a character, nodes up to 511, 64 characters) and the
// one character the font keeps elsewhere.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/guest_reader.hpp"
#include "game/unit_names.hpp"
#include "panel_memory.hpp"

namespace velmora {
namespace {

constexpr std::uint32_t kTree = 0x02001000;
constexpr std::uint32_t kText = 0x02002000;
constexpr std::uint64_t kTextBits = std::uint64_t{kText} * 8;

// A complete tree of 255 nodes: each character is its 8 bits, most
// significant first; the stream stores each character bit-reversed.
void put_tree(test::PanelMemory& memory) {
  for (std::uint32_t k = 0; k < 255; ++k) {
    for (std::uint32_t b = 0; b < 2; ++b) {
      const std::uint32_t c = 2 * k + 1 + b;
      memory.put(kTree + 4 * k + 2 * b, c < 255 ? 256 + c : c - 255, 2);
    }
  }
}

std::uint8_t reversed(std::uint8_t v) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) {
    r = static_cast<std::uint8_t>(r | (((v >> i) & 1) << (7 - i)));
  }
  return r;
}

void put_text(test::PanelMemory& memory, std::uint32_t at, const std::vector<std::uint8_t>& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    memory.put(at + static_cast<std::uint32_t>(i), reversed(text[i]), 1);
  }
}

struct NameCase {
  const char* what;
  std::vector<std::uint8_t> text;
  bool valid;
  std::string name;
};

class UnitNameText : public ::testing::TestWithParam<NameCase> {};

TEST_P(UnitNameText, DecodesOrRefuses) {
  test::PanelMemory memory;
  put_tree(memory);
  put_text(memory, kText, GetParam().text);
  std::string name = "left over";
  EXPECT_EQ(decode_huffman_text(memory.snapshot(), kTextBits, kTree, name), GetParam().valid);
  EXPECT_EQ(name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UnitNameText,
    ::testing::Values(NameCase{"plain", {'O', 'r', 'e', 'n', 0}, true, "Oren"},
                      NameCase{"slot95",
                               {'A', 179, 'b', 0},
                               true,
                               std::string("A\xFB"
                                           "b")},
                      NameCase{"font251", {251, 0}, true, "\xFB"},
                      NameCase{"space_and_tilde", {' ', '~', 0}, true, " ~"},
                      NameCase{"control", {'A', 10, 'b', 0}, false, ""},
                      NameCase{"del", {'A', 127, 0}, false, ""}, NameCase{"high", {'A', 200, 0}, false, ""},
                      NameCase{"longest", std::vector<std::uint8_t>(70, 'x'), true, std::string(64, 'x')}),
    [](const ::testing::TestParamInfo<NameCase>& p) { return std::string(p.param.what); });

// Node 256 loops to itself on a 0 bit and goes to node 257 on a 1 bit;
// node 257 gives 'A' on 0 and the end on 1. So 'A' costs (zeros + 2) bits.
struct LongCodeCase {
  const char* what;
  std::uint32_t first, second; // the stream's first two words
  bool valid;
  std::string name;
};

class UnitNameLongCode : public ::testing::TestWithParam<LongCodeCase> {};

TEST_P(UnitNameLongCode, ThirtyTwoBitsAtMost) {
  test::PanelMemory memory;
  memory.put(kTree + 0, 256, 2);
  memory.put(kTree + 2, 257, 2);
  memory.put(kTree + 4, 'A', 2);
  memory.put(kTree + 6, 0, 2);
  memory.put(kText, GetParam().first);
  memory.put(kText + 4, GetParam().second);
  std::string name = "left over";
  EXPECT_EQ(decode_huffman_text(memory.snapshot(), kTextBits, kTree, name), GetParam().valid);
  EXPECT_EQ(name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, UnitNameLongCode,
    ::testing::Values(LongCodeCase{"bits32", 0x40000000u, 0x3u, true, "A"},  // 30 zeros, 1, 0; then 1, 1
                      LongCodeCase{"bits33", 0x80000000u, 0x6u, false, ""}), // 31 zeros, 1, 0; then 1, 1
    [](const ::testing::TestParamInfo<LongCodeCase>& p) { return std::string(p.param.what); });

TEST(UnitNameTree, ANodeAbove511EndsDecoding) {
  test::PanelMemory memory;
  put_tree(memory);
  put_text(memory, kText, {'q', 'B', 0});
  std::string name;
  ASSERT_TRUE(decode_huffman_text(memory.snapshot(), kTextBits, kTree, name));
  ASSERT_EQ(name, "qB");
  // 'B' (0x42) starts 0, 1, 0: node 256 -> 257 -> 260, whose 0 branch now
  // goes to node 512 ('q' starts 0, 1, 1).
  memory.put(kTree + 4 * 4, 512, 2);
  EXPECT_FALSE(decode_huffman_text(memory.snapshot(), kTextBits, kTree, name));
  EXPECT_EQ(name, "");
  memory.put(kTree + 4 * 4, 511, 2); // 511 is a node: read on (its children are zeros: the end)
  EXPECT_TRUE(decode_huffman_text(memory.snapshot(), kTextBits, kTree, name));
  EXPECT_EQ(name, "q");
}

// The name's bit address is the sum of two guest words; a sum past 32 bits
// must not wrap around to a valid byte.
TEST(UnitNameAddress, ASumPastThe32BitSpaceDoesNotWrap) {
  test::PanelMemory memory;
  put_tree(memory);
  put_text(memory, 0x02000001, {'O', 'k', 0});
  memory.put(0x03001940, kTree);
  memory.put(0x0300193C, 0x02003000);            // name table
  memory.put(0x02003000 + 1400 + 4, 0x10000000); // kind 6, character 1
  std::string name;
  memory.put(0x03001938, 0x00000008); // 0x10000008: byte 0x02000001
  ASSERT_TRUE(decode_unit_name(memory.snapshot(), 6, 1, name));
  EXPECT_EQ(name, "Ok");
  memory.put(0x03001938, 0xFFFFFFF8u); // wrapped to 32 bits this would be 0x10000000
  memory.put(0x02003000 + 1400 + 4, 0x10000010);
  EXPECT_FALSE(decode_unit_name(memory.snapshot(), 6, 1, name));
  EXPECT_EQ(name, "");
}

TEST(GuestReaderAddress, ReadsPastThe32BitSpaceAreRefused) {
  test::PanelMemory memory;
  memory.put(0x02000010, 0x12345678);
  const GuestReader read(memory.snapshot());
  EXPECT_EQ(read.u32(0x02000010), 0x12345678u);
  EXPECT_THROW(read.u32(0x100000000ull + 0x02000010), ViewUnsupported);
  EXPECT_THROW(read.u8(0xFFFFFFFFull), ViewUnsupported);
}

} // namespace
} // namespace velmora
