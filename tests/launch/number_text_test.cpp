/*
 * Pins down how text becomes numbers in several readers that deliberately disagree. Some demand
 * that the whole text be a number and others stop at the first odd character; on overflow one
 * clamps, one reports failure and one gives zero. Swapping one reader for another therefore
 * changes what users' input means.
 */
#include <gtest/gtest.h>

#include <limits>

#include "launch/number_text.hpp"

namespace velmora {
namespace {

struct IntCase {
  const char* text;
  bool ok;
  std::int32_t value;
};

// The prefix picks the base: "017" is octal 15 and "0x64" is 100. Leading spaces pass, but
// anything left over fails, so "12 " and "08" (8 is no octal digit) are refused. Numbers beyond 32
// bits succeed with the nearest limit.
TEST(ReadInt, FollowsTheIntegerGrammar) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  const IntCase cases[] = {
      {"42", true, 42},
      {"-7", true, -7},
      {"+7", true, 7},
      {"  15", true, 15},
      {"0x64", true, 100},
      {"0X1f", true, 31},
      {"-0x10", true, -16},
      {"017", true, 15},
      {"0", true, 0},
      {"99999999999", true, kMax},
      {"-99999999999", true, kMin},
      {"0xFFFFFFFFFFFFFFFFFF", true, kMax},
      {"", false, 0},
      {" ", false, 0},
      {"12 ", false, 0},
      {"08", false, 0},
      {"0x", false, 0},
      {"0xg", false, 0},
      {"1.5", false, 0},
      {"abc", false, 0},
      {"-", false, 0},
  };
  for (const IntCase& c : cases) {
    const IntResult r = read_int(c.text);
    EXPECT_EQ(r.ok, c.ok) << '"' << c.text << '"';
    // On failure the value is left unchecked; callers should look at ok first.
    if (c.ok) {
      EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
    }
  }
}

// Leading zeros do not count against the length, so ten digits can pass, while "123456789" needs
// more than 32 bits. A result of zero cannot be told from a real CRC of zero.
TEST(ReadCrc32Hex, AcceptsHexAndStoresZeroForAnythingElse) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"CBF43926", 0xCBF43926u},
      {"0xcbf43926", 0xCBF43926u},
      {"0X1", 1u},
      {"0000000001", 1u},
      {"", 0u},
      {"0x", 0u},
      {"xyz", 0u},
      {"12G4", 0u},
      {"123456789", 0u},
      {" 12", 0u},
      {"FFFFFFFF", 0xFFFFFFFFu},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(read_crc32_hex(text), value) << '"' << text << '"';
  }
}

TEST(ReadWholeU64, AcceptsOnlyWholeUnsignedNumbers) {
  EXPECT_EQ(read_whole_u64("8192"), 8192u);
  EXPECT_EQ(read_whole_u64("0x2000"), 8192u);
  EXPECT_EQ(read_whole_u64("020000"), 8192u);
  // The largest 64-bit value. One more is refused below and not clamped as read_int does, and "-1"
  // does not wrap round.
  EXPECT_EQ(read_whole_u64("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_FALSE(read_whole_u64("18446744073709551616"));
  EXPECT_FALSE(read_whole_u64("-1"));
  EXPECT_FALSE(read_whole_u64("512k"));
  EXPECT_FALSE(read_whole_u64(""));
}

// Zero stands both for "0" and for unreadable text, so callers that must tell them apart need one
// of the strict readers.
TEST(LeadingNumbers, IgnoreTrailingTextAndGiveZeroWhenUnreadable) {
  EXPECT_EQ(read_leading_u64("0x02000000junk"), 0x02000000u);
  EXPECT_EQ(read_leading_u64("nope"), 0u);
  EXPECT_EQ(read_leading_decimal("5000abc"), 5000);
  EXPECT_EQ(read_leading_decimal("x5000"), 0);
  EXPECT_DOUBLE_EQ(read_leading_float("1.5x"), 1.5);
  EXPECT_DOUBLE_EQ(read_leading_float("zoom"), 0.0);
}

} // namespace
} // namespace velmora
